#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace kelvanorix {

// A thread of its own that runs jobs one at a time, in the order they are given, while the
// caller goes on: post waits for the job before it to end, so at most one runs and none waits.
// What a job touches is the job's until wait answers (or the next post begins).
class backgroundJob {
public:
    backgroundJob();
    // Waits for the job running, then ends the thread.
    ~backgroundJob();
    backgroundJob(const backgroundJob&) = delete;
    backgroundJob& operator=(const backgroundJob&) = delete;

    // Runs job on the thread, once the job before it has ended.
    void post(std::function<void()> job);
    // Returns once no job runs.
    void wait();

private:
    void run();

    std::mutex mutex;
    std::condition_variable changed;
    std::function<void()> next; // given, not yet taken by the thread
    bool running = false;
    bool ending = false;
    std::thread thread; // last: it starts once the rest is made
};

} // namespace kelvanorix
