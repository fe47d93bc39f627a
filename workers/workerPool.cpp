#include "workers/workerPool.h"

#include "platform/childProcess.h"
#include "platform/temporaryFile.h"
#include "workers/workerProtocol.h"

#include <algorithm>
#include <stdexcept>

namespace kelvanorix {

namespace {

using clock = std::chrono::steady_clock;

constexpr int pollMilliseconds = 20;

} // namespace

workerPool::workerPool(const dumpSettings& settings, const dumpPlan& plan, dumpObserver& observer,
                       int currentProgram, spareWorkers* spares)
    : settings(settings), plan(plan), observer(observer), currentProgram(currentProgram),
      spares(spares) {}

workerPool::~workerPool() {
    if (!settings.keepWorkers || !spares || stopped || !refusal.empty())
        return;
    for (worker& w : workers)
        if (w.client && w.current.index < 0 && w.next.index < 0 && !w.client->wasStopped())
            spares->keep(settings, std::move(w.client));
}

void workerPool::watch(workerClient& client) {
    client.stopRequested = [this] { return observer.stopRequested(); };
}

std::unique_ptr<workerClient> workerPool::startWorker(std::string& whyNot) {
    std::unique_ptr<workerClient> w = workerClient::launch(settings, whyNot);
    if (!w)
        return nullptr;
    watch(*w);
    if (!w->settle(whyNot) || !w->configure(settings, whyNot)) {
        stopped = stopped || w->wasStopped();
        return nullptr;
    }
    return w;
}

bool workerPool::start() {
    const int jobs = std::max(1, settings.jobs);
    for (int i = 0; i < jobs && static_cast<std::size_t>(i) < plan.recordings.size(); ++i) {
        std::unique_ptr<workerClient> w = spares ? spares->take(settings) : nullptr;
        if (!w) {
            if (!(w = workerClient::launch(settings, firstFailure)))
                return false;
            watch(*w);
            // The first worker has loaded the plugin before the dump goes on, so that a plugin
            // that does not load is said at once; the others load while it records, their
            // settings and first recording waiting in their input.
            if (workers.empty() && !w->settle(firstFailure)) {
                stopped = w->wasStopped();
                return false;
            }
        }
        watch(*w);                                 // a spare's too
        workers.push_back({std::move(w), {}, {}}); // making nothing yet
    }
    for (worker& w : workers)
        if (!w.client->configure(settings, firstFailure)) { // a spare may have ended
            firstFailure.clear();
            if (!(w.client = startWorker(firstFailure)))
                return false;
        }
    return true;
}

void workerPool::dispatch(std::size_t upTo) {
    const auto nextIndex = [&](std::size_t& index) {
        if (!waiting.empty()) {
            index = waiting.front();
            waiting.pop_front();
            return true;
        }
        while (nextToGive < madeAlready.size() && madeAlready[nextToGive])
            ++nextToGive;
        if (nextToGive >= std::min(upTo, plan.recordings.size()))
            return false;
        index = nextToGive++;
        return true;
    };
    // Each worker records one and holds the next, so that it goes on while the dump writes
    // what it made; near the end, what is left goes to idle workers first.
    for (const bool queueing : {false, true})
        for (worker& w : workers) {
            job& slot = queueing ? w.next : w.current;
            if (!w.client || slot.index >= 0 || (queueing && w.current.index < 0))
                continue;
            const std::size_t left = waiting.size() + plan.recordings.size() - nextToGive;
            if (queueing && left <= workers.size())
                return;
            std::size_t index = 0;
            if (!nextIndex(index))
                return;
            if (!give(w, slot, index))
                return;
        }
}

bool workerPool::give(worker& w, job& slot, std::size_t index) {
    const plannedRecording& r = plan.recordings[index];
    auto capture = std::make_unique<temporaryFile>();
    if (!capture->isOpen()) { // as in one process: the recording cannot be kept
        finished[index] = {
            {noteOutcome::sinkFailed, 0.0f, 0}, nullptr, "no temporary file could be made"};
        return true;
    }
    const int planned = plan.programs[static_cast<std::size_t>(r.programIndex)].number;
    const workerProtocol::recordMessage record{static_cast<long long>(index),
                                               planned >= 0 ? planned : currentProgram,
                                               r.note,
                                               r.velocity,
                                               r.take,
                                               workerSidePath(settings, capture->path()),
                                               r.probes ? plan.probedVelocities
                                                        : std::vector<int>()};
    slot = {static_cast<long long>(index), std::move(capture)};
    if (w.client->send(workerProtocol::line(record)))
        return true;
    fail(w, w.client->ending());
    return false;
}

void workerPool::fail(worker& w, const workerEnding& how) {
    // The one it held is given again, as it was never begun.
    if (w.next.index >= 0)
        waiting.push_front(static_cast<std::size_t>(w.next.index));
    w.next = {};
    if (w.current.index < 0) { // it failed as the one it holds was sent
        replace(w);
        return;
    }
    const auto index = static_cast<std::size_t>(w.current.index);
    w.client->kill();
    w.client->process().wait();
    // A worker that refused the sound has said so and ended, maybe before its recording was
    // even sent: what it said is still in its output.
    std::vector<workerProtocol::fields> last;
    w.client->receive(last, 0);
    for (const workerProtocol::fields& f : last)
        noteRefusal(f);
    w.current = {};
    if (++attempts[index] < 2) {
        waiting.push_front(index); // once more, in a fresh worker
    } else {
        const std::string label = plan.describe(plan.recordings[index]);
        skipped[index] = label;
        if (firstFailure.empty())
            firstFailure =
                "The plugin " + how.what + " while recording " + label + " " + how.detail;
        finished[index] = {{noteOutcome::skipped, 0.0f, 0}, nullptr, ""};
    }
    replace(w);
}

std::vector<std::string> workerPool::skippedRecordings() const {
    std::vector<std::string> labels;
    for (const auto& [index, label] : skipped)
        labels.push_back(label);
    return labels;
}

void workerPool::replace(worker& w) {
    std::string whyNot;
    w.client = stopped ? nullptr : startWorker(whyNot); // none: no worker in this place any more
}

void workerPool::noteRefusal(const workerProtocol::fields& f) {
    // The plugin refused the dump's sound: every worker would, every note.
    if (f[0] == "failed" && refusal.empty())
        refusal = f.size() > 1 ? f[1] : std::string("The plugin refused the dump's sound.");
}

void workerPool::listen(worker& w) {
    std::vector<workerProtocol::fields> messages;
    const bool open = w.client->receive(messages, 0);
    for (const workerProtocol::fields& f : messages) {
        noteRefusal(f);
        workerProtocol::progressMessage progress;
        workerProtocol::doneMessage done;
        if (workerProtocol::read(f, progress) && progress.index == awaited.index &&
            w.current.index == awaited.index) {
            awaited.frames = progress.frames;
            observer.progress(awaited);
        }
        const bool readable = workerProtocol::read(f, done);
        if (!readable && !f.empty() && f[0] == "done") {
            // An answer it cannot have meant: the recording is as good as lost, and waiting
            // for a readable one would wait for ever.
            std::string said;
            for (const std::string& field : f)
                said += (said.empty() ? "" : " ") + field;
            fail(w,
                 {"gave an answer this program cannot read", "(\"" + said.substr(0, 80) + "\")"});
            return;
        }
        if (readable && done.index == w.current.index) {
            using how = workerProtocol::doneMessage::outcome;
            renderedNote note;
            note.outcome = done.how == how::cut      ? noteOutcome::cutAtMaximum
                           : done.how == how::failed ? noteOutcome::sinkFailed
                                                     : noteOutcome::finished;
            note.peak = done.peak;
            note.frames = done.frames;
            note.replaced = done.replaced;
            note.noteOffFrame = done.noteOffFrame;
            note.releaseSeconds = done.releaseSeconds;
            note.sustained = done.sustained;
            note.velocityLevels = done.levels;
            note.failedBlocks = done.failedBlocks;
            note.probedReleaseSeconds = done.probedReleaseSeconds;
            note.probedReleaseFrames = done.probedReleaseFrames;
            const bool noReason = note.outcome == noteOutcome::sinkFailed && done.reason.empty();
            finished[static_cast<std::size_t>(w.current.index)] = {
                note, std::move(w.current.capture),
                noReason ? std::string("the worker could not write it") : done.reason};
            w.current = std::move(w.next); // the worker has begun it
            w.next = {};
        }
    }
    if (w.current.index < 0) {
        if (!open) { // it ended between recordings: none is lost, a fresh one takes its place
            w.client->process().wait();
            replace(w);
        }
        return;
    }
    if (!open)
        fail(w, w.client->ending());
    else if (clock::now() - w.client->lastHeard() >
             std::chrono::seconds(settings.pluginTimeoutSeconds))
        fail(w, w.client->timedOut());
}

capturedRecording workerPool::take(std::size_t index) {
    const plannedRecording& r = plan.recordings[index];
    dumpProgress& place = awaited;
    place.index = static_cast<int>(index);
    place.count = static_cast<int>(plan.recordings.size());
    place.note = r.note;
    place.frames = 0;
    place.label = plan.describe(r);
    place.program = plan.programLabel(r.programIndex);
    observer.progress(place);
    const std::size_t ahead = 3 * static_cast<std::size_t>(std::max(1, settings.jobs));
    const auto dropEnded = [this] {
        std::erase_if(workers, [](const worker& w) { return !w.client; });
    };
    while (!stopped) {
        if (!refusal.empty())
            throw std::runtime_error(refusal);
        dropEnded();
        // A worker that has just finished gets its next recording before this one is handed
        // on, so that it records while the dump writes. A worker that fails there and cannot
        // be replaced leaves its place empty.
        dispatch(index + ahead);
        dropEnded();
        if (const auto it = finished.find(index); it != finished.end()) {
            capturedRecording result = std::move(it->second);
            finished.erase(it);
            return result;
        }
        if (workers.empty()) { // nothing left to record with
            skipped[index] = place.label;
            return {{noteOutcome::skipped, 0.0f, 0}, nullptr, ""};
        }
        std::vector<childProcess*> processes;
        for (worker& w : workers)
            processes.push_back(&w.client->process());
        childProcess::waitForAny(processes, pollMilliseconds);
        for (worker& w : workers)
            if (w.client && !stopped)
                listen(w);
        if (stopped || observer.stopRequested()) {
            stopped = true;
            for (worker& w : workers)
                if (w.client)
                    w.client->kill();
        }
    }
    return {{noteOutcome::stopped, 0.0f, 0}, nullptr, ""};
}

spareWorkers::spareWorkers() = default;

spareWorkers::~spareWorkers() {
    for (const std::unique_ptr<workerClient>& w : workers)
        w->send(workerProtocol::line(workerProtocol::fields{"quit"}));
}

std::string spareWorkers::checkLoad(const dumpSettings& settings, pluginDescription* description,
                                    const std::function<bool()>& stopRequested, int others) {
    workers.clear();
    std::string whyNot;
    std::unique_ptr<workerClient> w = workerClient::launch(settings, whyNot);
    if (!w)
        return whyNot;
    // The others load while the first does; one that fails shows when a dump gives it work,
    // as a worker the dump started would.
    std::vector<std::unique_ptr<workerClient>> alongside;
    for (int i = 0; i < others; ++i)
        if (std::string ignored; auto other = workerClient::launch(settings, ignored))
            alongside.push_back(std::move(other));
    w->stopRequested = stopRequested;
    if (!w->settle(whyNot) || (description && !w->describe(*description, whyNot)))
        return whyNot;
    w->stopRequested = nullptr;
    program = settings.workerProgram;
    plugin = settings.plugin;
    workers.push_back(std::move(w)); // first: the one saveSound uses
    for (std::unique_ptr<workerClient>& other : alongside)
        workers.push_back(std::move(other));
    return {};
}

std::string spareWorkers::saveSound(const dumpSettings& settings, int programNumber, bool bank,
                                    const std::string& path) {
    // A dump took the worker that checked the load: another loads the plugin.
    if (workers.empty() || settings.workerProgram != program || settings.plugin != plugin)
        if (std::string whyNot = checkLoad(settings); !whyNot.empty())
            return whyNot;
    bool ended = false;
    std::string whyNot = workers.front()->saveSound(settings, programNumber, bank, path, ended);
    if (ended)
        workers.erase(workers.begin());
    return whyNot;
}

void spareWorkers::keep(const dumpSettings& settings, std::unique_ptr<workerClient> worker) {
    if (workers.empty()) {
        program = settings.workerProgram;
        plugin = settings.plugin;
    } else if (settings.workerProgram != program || settings.plugin != plugin) {
        return;
    }
    workers.push_back(std::move(worker));
}

std::unique_ptr<workerClient> spareWorkers::take(const dumpSettings& settings) {
    if (workers.empty() || settings.workerProgram != program || settings.plugin != plugin)
        return nullptr;
    std::unique_ptr<workerClient> w = std::move(workers.back());
    workers.pop_back();
    return w;
}

} // namespace kelvanorix
