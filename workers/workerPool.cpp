#include "workers/workerPool.h"

#include "platform/childProcess.h"
#include "platform/temporaryFile.h"
#include "platform/wine.h"
#include "workers/workerProtocol.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace kelvanorix {

namespace {

using clock = std::chrono::steady_clock;

constexpr int pollMilliseconds = 20;

long long wholeNumber(const std::string& text) {
    long long value = -1;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// A number as the worker writes it, in the C locale's notation whatever this process's locale
// is (the window's is the user's, where "0.5" may read as 0); 0 when it is none.
float decimalNumber(const std::string& text) {
    float value = 0.0f;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

} // namespace

workerPool::ending howItEnded(int status) {
    if (status < 0)
        return {"crashed", "(signal " + std::to_string(-status) + ")"};
    return {"ended without finishing", "(exit code " + std::to_string(status) + ")"};
}

std::string workerSidePath(const dumpSettings& settings, const std::string& path) {
    return settings.workerUnderWine ? wine::windowsPath(path) : path;
}

std::string soundMessages(const dumpSettings& settings) {
    // Always sent: a kept worker may hold the sound of an earlier save, which this replaces.
    std::string lines = workerProtocol::line(
        {"sound", settings.soundFile.empty() ? std::string()
                                             : workerSidePath(settings, settings.soundFile)});
    for (const parameterValue& v : settings.parameterValues) {
        char value[32];
        std::snprintf(value, sizeof value, "%.9g", static_cast<double>(v.value));
        lines += workerProtocol::line({"param", std::to_string(v.index), value});
    }
    return lines;
}

struct workerPool::worker {
    std::unique_ptr<childProcess> process;
    long long busyWith = -1; // the recording it is making, or -1
    std::unique_ptr<temporaryFile> capture;
    clock::time_point lastHeard;
    std::deque<std::string> unread;  // lines received after the answer awaited
    std::vector<std::string> loaded; // its "loaded" message
    std::string crash;               // what its "crashed" message said
};

workerPool::workerPool(const dumpSettings& settings, const dumpPlan& plan, dumpObserver& observer,
                       int currentProgram, spareWorkers* spares)
    : settings(settings), plan(plan), observer(observer), currentProgram(currentProgram),
      spares(spares) {}

workerPool::~workerPool() = default;

std::string workerPool::workerPath(const std::string& path) const {
    return workerSidePath(settings, path);
}

workerPool::ending workerPool::endingOf(worker& w) {
    const int status = w.process->wait();
    return w.crash.empty() ? howItEnded(status) : ending{"crashed", "(" + w.crash + ")"};
}

workerPool::ending workerPool::timedOut() const {
    return {"stopped answering", "(" + std::to_string(settings.pluginTimeoutSeconds) + " s)"};
}

bool workerPool::await(worker& w, std::initializer_list<std::string_view> answers,
                       std::vector<std::string>& reply, ending& whyNot) {
    const auto deadline = clock::now() + std::chrono::seconds(settings.pluginTimeoutSeconds);
    std::vector<std::string> lines;
    for (;;) {
        while (!w.unread.empty()) {
            const auto fields = workerProtocol::decode(w.unread.front());
            w.unread.pop_front();
            if (!fields || fields->empty())
                continue;
            if (std::find(answers.begin(), answers.end(), (*fields)[0]) != answers.end()) {
                reply = *fields;
                return true;
            }
            if ((*fields)[0] == "crashed" && fields->size() == 2)
                w.crash = (*fields)[1];
            if ((*fields)[0] == "failed" || (*fields)[0] == "error") {
                whyNot = {"", fields->size() > 1 ? (*fields)[1] : std::string("failed")};
                return false;
            }
        }
        if (clock::now() >= deadline)
            break;
        if (observer.stopRequested()) { // a worker still loading must not hold up a stop
            stopped = true;
            w.process->kill();
            whyNot = {"was stopped", ""};
            return false;
        }
        lines.clear();
        const bool open = w.process->receive(lines, pollMilliseconds);
        w.unread.insert(w.unread.end(), lines.begin(), lines.end());
        if (!open && w.unread.empty()) {
            whyNot = endingOf(w);
            return false;
        }
    }
    w.process->kill();
    whyNot = timedOut();
    return false;
}

std::unique_ptr<workerPool::worker> workerPool::launch(std::string& whyNot) {
    auto w = std::make_unique<worker>();
    w->process = std::make_unique<childProcess>(settings.workerProgram, settings.workerArguments,
                                                settings.workerEnvironment);
    if (!w->process->started()) {
        whyNot = settings.workerUnderWine
                     ? "Wine (\"" + settings.workerProgram + "\") could not be started."
                     : "The worker \"" + settings.workerProgram + "\" could not be started.";
        return nullptr;
    }
    // The load goes with the greeting, so that workers started together load together. A worker
    // that refuses the greeting ends; the load it never reads is lost with it.
    w->process->send(
        workerProtocol::line({workerProtocol::greeting, std::to_string(workerProtocol::version)}) +
        workerProtocol::line({"load", workerPath(settings.pluginPath)}));
    return w;
}

bool workerPool::settle(worker& w, std::string& whyNot) {
    std::vector<std::string> reply;
    ending problem;
    if (!await(w, {"ready"}, reply, problem)) {
        const std::string how = problem.what + " " + problem.detail + ".";
        whyNot = settings.workerUnderWine ? "Wine (\"" + settings.workerProgram +
                                                "\") could not start the Windows worker: it " + how
                                          : "The worker \"" + settings.workerProgram + "\" " + how;
        return false;
    }
    if (!await(w, {"loaded"}, reply, problem)) {
        // A reason of the host's own, or the way the worker went.
        whyNot = problem.what.empty()
                     ? "Error while loading VST plugin.\n" + problem.detail
                     : "The plugin " + problem.what + " while loading " + problem.detail + ".";
        return false;
    }
    w.loaded = reply;
    return true;
}

bool workerPool::describe(worker& w, pluginDescription& description, std::string& whyNot) {
    const std::vector<std::string>& loaded = w.loaded;
    if (loaded.size() != 7) {
        whyNot = "The worker did not say what it loaded.";
        return false;
    }
    description.kind = static_cast<int>(wholeNumber(loaded[1]));
    description.parameters = static_cast<int>(wholeNumber(loaded[2]));
    description.name = loaded[4];
    description.audioOutputs = static_cast<int>(wholeNumber(loaded[5]));
    description.uniqueId = static_cast<std::int32_t>(wholeNumber(loaded[6]));
    description.parameterList.clear();
    description.programNames.clear();
    const long long programs = wholeNumber(loaded[3]);
    if (!w.process->send(workerProtocol::line({"names"}))) {
        whyNot = "The worker ended before it named the plugin's programs.";
        return false;
    }
    std::vector<std::string> reply;
    ending problem;
    while (await(w, {"name", "parameter", "names-end"}, reply, problem)) {
        if (reply[0] == "names-end")
            return true;
        if (reply[0] == "parameter") {
            if (reply.size() != 6 ||
                wholeNumber(reply[1]) != static_cast<long long>(description.parameterList.size()))
                break;
            description.parameterList.push_back(
                {reply[2], reply[3], decimalNumber(reply[4]), reply[5]});
            continue;
        }
        // The names come in order; one out of place means a worker of another version.
        if (reply.size() != 3 ||
            wholeNumber(reply[1]) != static_cast<long long>(description.programNames.size()) ||
            wholeNumber(reply[1]) >= programs)
            break;
        description.programNames.push_back(reply[2]);
    }
    whyNot = "The worker did not name the plugin's programs" +
             (problem.what.empty() ? std::string(".")
                                   : ": it " + problem.what + " " + problem.detail + ".");
    return false;
}

bool workerPool::configure(worker& w, std::string& whyNot) {
    const bool flushAfter = flushesAfterEachNote(settings);
    char threshold[32];
    std::snprintf(threshold, sizeof threshold, "%.17g", settings.endThresholdDb);
    const std::vector<std::pair<const char*, std::string>> values = {
        {"keydown-ms", std::to_string(std::max(0L, settings.keyDownMs))},
        {"note-ms", std::to_string(std::max(0L, settings.noteTimeMs))},
        {"max-note-ms", std::to_string(std::max(1L, settings.maxNoteMs))},
        {"detect-end", settings.detectNoteEnd ? "1" : "0"},
        {"relative", settings.relativeEnd ? "1" : "0"},
        {"silent-gap", settings.silentGap ? "1" : "0"},
        {"flush-after", flushAfter ? "1" : "0"},
        {"end-threshold", threshold},
        {"rate", std::to_string(settings.sampleRate)},
    };
    std::string lines;
    for (const auto& [name, value] : values)
        lines += workerProtocol::line({"set", name, value});
    lines += soundMessages(settings);
    if (!w.process->send(lines)) {
        whyNot = "The worker ended while it was being set up.";
        return false;
    }
    w.lastHeard = clock::now();
    return true;
}

std::unique_ptr<workerPool::worker> workerPool::startWorker(std::string& whyNot) {
    std::unique_ptr<worker> w = launch(whyNot);
    if (!w || !settle(*w, whyNot) || !configure(*w, whyNot))
        return nullptr;
    return w;
}

bool workerPool::start() {
    const int jobs = std::max(1, settings.jobs);
    for (int i = 0; i < jobs && static_cast<std::size_t>(i) < plan.recordings.size(); ++i) {
        std::unique_ptr<worker> w = spares ? spares->take(settings) : nullptr;
        if (!w) {
            if (!(w = launch(firstFailure)))
                return false;
            // The first worker has loaded the plugin before the dump goes on, so that a plugin
            // that does not load is said at once; the others load while it records, their
            // settings and first recording waiting in their input.
            if (workers.empty() && !settle(*w, firstFailure))
                return false;
        }
        workers.push_back(std::move(w));
    }
    for (std::unique_ptr<worker>& w : workers)
        if (!configure(*w, firstFailure)) { // a spare may have ended while it waited
            firstFailure.clear();
            if (!(w = startWorker(firstFailure)))
                return false;
        }
    return true;
}

void workerPool::dispatch(std::size_t upTo) {
    for (const std::unique_ptr<worker>& w : workers) {
        if (!w->process || w->busyWith >= 0)
            continue;
        std::size_t index = 0;
        if (!waiting.empty()) {
            index = waiting.front();
            waiting.pop_front();
        } else if (nextToGive < std::min(upTo, plan.recordings.size())) {
            index = nextToGive++;
        } else {
            return;
        }
        const plannedRecording& r = plan.recordings[index];
        w->capture = std::make_unique<temporaryFile>();
        const int planned = plan.programs[static_cast<std::size_t>(r.programIndex)].number;
        const int program = planned >= 0 ? planned : currentProgram;
        if (!w->capture->isOpen()) { // as in one process: the recording cannot be kept
            finished[index] = {
                {noteOutcome::sinkFailed, 0.0f, 0}, nullptr, "no temporary file could be made"};
            w->capture.reset();
            continue;
        }
        w->busyWith = static_cast<long long>(index);
        w->lastHeard = clock::now();
        if (!w->process->send(workerProtocol::line(
                {"record", std::to_string(index), std::to_string(program), std::to_string(r.note),
                 std::to_string(r.velocity), workerPath(w->capture->path())})))
            fail(*w, endingOf(*w));
    }
}

void workerPool::fail(worker& w, const ending& how) {
    const auto index = static_cast<std::size_t>(w.busyWith);
    w.process->kill();
    w.process->wait();
    w.busyWith = -1;
    w.capture.reset();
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
    std::unique_ptr<worker> fresh = stopped ? nullptr : startWorker(whyNot);
    if (fresh)
        w = std::move(*fresh);
    else
        w.process.reset(); // no worker in this place any more
}

void workerPool::listen(worker& w) {
    std::vector<std::string> lines(w.unread.begin(), w.unread.end());
    w.unread.clear();
    // Asked first: a worker that has ended has written all it will. Its output may stay open
    // in a process the plugin started, so the end of the output alone does not tell.
    const bool ended = w.process->hasEnded();
    const bool open = w.process->receive(lines, 0) && !ended;
    for (const std::string& text : lines) {
        const auto fields = workerProtocol::decode(text);
        if (!fields || fields->empty())
            continue;
        w.lastHeard = clock::now();
        const std::vector<std::string>& f = *fields;
        if (f[0] == "crashed" && f.size() == 2)
            w.crash = f[1];
        if (f[0] == "progress" && f.size() == 3 && wholeNumber(f[1]) == awaited.index &&
            w.busyWith == awaited.index) {
            awaited.frames = wholeNumber(f[2]);
            observer.progress(awaited);
        }
        if (f[0] == "done" && f.size() >= 6 && wholeNumber(f[1]) == w.busyWith) {
            renderedNote note;
            note.outcome = f[2] == "cut"      ? noteOutcome::cutAtMaximum
                           : f[2] == "failed" ? noteOutcome::sinkFailed
                                              : noteOutcome::finished;
            note.peak = decimalNumber(f[3]);
            note.frames = wholeNumber(f[4]);
            note.replaced = wholeNumber(f[5]);
            finished[static_cast<std::size_t>(w.busyWith)] = {
                note, std::move(w.capture),
                note.outcome == noteOutcome::sinkFailed
                    ? (f.size() > 6 ? f[6] : std::string("the worker could not write it"))
                    : ""};
            w.busyWith = -1;
        }
    }
    if (w.busyWith < 0) {
        if (!open) { // it ended between recordings: none is lost, a fresh one takes its place
            w.process->wait();
            replace(w);
        }
        return;
    }
    if (!open)
        fail(w, endingOf(w));
    else if (clock::now() - w.lastHeard > std::chrono::seconds(settings.pluginTimeoutSeconds))
        fail(w, timedOut());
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
    const std::size_t ahead = 2 * static_cast<std::size_t>(std::max(1, settings.jobs));
    const auto dropEnded = [this] {
        workers.erase(std::remove_if(workers.begin(), workers.end(),
                                     [](const std::unique_ptr<worker>& w) { return !w->process; }),
                      workers.end());
    };
    while (!stopped) {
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
        for (const std::unique_ptr<worker>& w : workers)
            processes.push_back(w->process.get());
        childProcess::waitForAny(processes, pollMilliseconds);
        for (const std::unique_ptr<worker>& w : workers)
            if (w->process && !stopped)
                listen(*w);
        if (stopped || observer.stopRequested()) {
            stopped = true;
            for (const std::unique_ptr<worker>& w : workers)
                if (w->process)
                    w->process->kill();
        }
    }
    return {{noteOutcome::stopped, 0.0f, 0}, nullptr, ""};
}

spareWorkers::spareWorkers() = default;

spareWorkers::~spareWorkers() {
    for (const std::unique_ptr<workerPool::worker>& w : workers)
        w->process->send(workerProtocol::line({"quit"}));
}

namespace {

// Hears nothing, and asks stopRequested whether to stop.
class stopAsker : public dumpObserver {
public:
    explicit stopAsker(const std::function<bool()>& asked) : asked(asked) {}
    void message(const std::string&) override {}
    bool stopRequested() override { return asked && asked(); }

private:
    const std::function<bool()>& asked;
};

} // namespace

std::string spareWorkers::checkLoad(const dumpSettings& settings, pluginDescription* description,
                                    const std::function<bool()>& stopRequested) {
    workers.clear();
    const dumpPlan none(settings, {});
    stopAsker quiet(stopRequested);
    workerPool pool(settings, none, quiet, -1);
    std::string whyNot;
    std::unique_ptr<workerPool::worker> w = pool.launch(whyNot);
    if (!w || !pool.settle(*w, whyNot) || (description && !pool.describe(*w, *description, whyNot)))
        return whyNot;
    program = settings.workerProgram;
    plugin = settings.pluginPath;
    workers.push_back(std::move(w));
    return {};
}

std::string spareWorkers::saveSound(const dumpSettings& settings, int programNumber, bool bank,
                                    const std::string& path) {
    // A dump took the worker that checked the load: another loads the plugin.
    if (workers.empty() || settings.workerProgram != program || settings.pluginPath != plugin)
        if (std::string whyNot = checkLoad(settings); !whyNot.empty())
            return whyNot;
    const dumpPlan none(settings, {});
    const std::function<bool()> never;
    stopAsker quiet(never);
    workerPool pool(settings, none, quiet, -1);
    workerPool::worker& w = *workers.back();
    std::vector<std::string> reply;
    workerPool::ending problem;
    if (w.process->send(soundMessages(settings) +
                        workerProtocol::line({"save", std::to_string(programNumber),
                                              bank ? "1" : "0", pool.workerPath(path)})) &&
        pool.await(w, {"saved", "unsaved"}, reply, problem))
        return reply[0] == "saved" ? std::string()
               : reply.size() > 1  ? reply[1]
                                   : "the worker did not say why";
    workers.pop_back();
    return problem.what.empty() ? problem.detail
                                : "the plugin " + problem.what + " " + problem.detail;
}

std::unique_ptr<workerPool::worker> spareWorkers::take(const dumpSettings& settings) {
    if (workers.empty() || settings.workerProgram != program || settings.pluginPath != plugin)
        return nullptr;
    std::unique_ptr<workerPool::worker> w = std::move(workers.back());
    workers.pop_back();
    return w;
}

} // namespace kelvanorix
