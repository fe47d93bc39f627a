/*
 * Hands one job at a time from a caller to a worker thread, both sides sleeping on one condition
 * variable over next, running and ending, which the mutex guards.
 */
#include "platform/backgroundJob.h"

#include <utility>

namespace kelvanorix {

backgroundJob::backgroundJob() : thread([this] { run(); }) {}

backgroundJob::~backgroundJob() {
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return !next && !running; });
        ending = true;
    }
    changed.notify_all();
    thread.join();
}

void backgroundJob::post(std::function<void()> job) {
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return !next && !running; });
        next = std::move(job);
    }
    changed.notify_all();
}

void backgroundJob::wait() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return !next && !running; });
}

void backgroundJob::run() {
    std::unique_lock lock(mutex);
    for (;;) {
        changed.wait(lock, [this] { return next || ending; });
        if (!next)
            return;
        std::function<void()> job = std::move(next);
        next = nullptr;
        // Set under the same lock that emptied next, so that no waiter finds both clear before the
        // job has run.
        running = true;
        lock.unlock();
        job();
        lock.lock();
        running = false;
        changed.notify_all();
    }
}

} // namespace kelvanorix
