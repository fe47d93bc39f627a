/*
 * Runs one worker process and speaks the line protocol with it. launch sends the greeting and the
 * load without waiting, settle then reads both answers, and describe, configure and saveSound rely
 * on a worker that has settled. What the child prints passes through take, which decodes it and
 * notes the time and any crash message. await looks for its answer in the unread queue and leaves
 * what came after it there, and receive empties that queue before it reads more, so messages keep
 * their order whichever of the two is called next.
 */
#include "workers/workerClient.h"

#include "platform/childProcess.h"
#include "platform/wine.h"
#include "record/outputFormats.h"
#include "record/pluginKinds.h"
#include "record/pluginMachines.h"
#include "workers/workerProtocol.h"

#include <algorithm>

namespace kelvanorix {

namespace {

using clock = std::chrono::steady_clock;

// The longest await sleeps before it looks again at its deadline and at stopRequested, so a stop
// is noticed within about 20 ms even when the worker is silent.
constexpr int pollMilliseconds = 20;

} // namespace

// The sign tells the two cases apart: -11 becomes "crashed" with "(signal 11)", while 3 becomes
// "ended without finishing" with "(exit code 3)". Exit code 0 falls in the second case too, since
// this is asked about a worker that went before its answer came.
workerEnding howItEnded(int status) {
    if (status < 0)
        return {"crashed", "(signal " + std::to_string(-status) + ")"};
    return {"ended without finishing", "(exit code " + std::to_string(status) + ")"};
}

// The preset, plugin and save paths all go through here before they enter a message. A Windows
// worker under Wine cannot open a path in the form this process uses.
std::string workerSidePath(const dumpSettings& settings, const std::string& path) {
    return settings.workerUnderWine ? wine::windowsPath(path) : path;
}

std::string soundMessages(const dumpSettings& settings) {
    // Always sent: a kept worker may hold the sound of an earlier save, which this replaces.
    std::string lines = workerProtocol::line(workerProtocol::fields{
        "sound",
        settings.soundFile.empty() ? std::string() : workerSidePath(settings, settings.soundFile)});
    // The values follow the preset in the text, so they are set on top of it; sent first, they
    // could be overwritten when the preset loads.
    for (const parameterValue& v : settings.parameterValues)
        lines += workerProtocol::line(workerProtocol::paramMessage{v.index, v.value});
    return lines;
}

std::unique_ptr<workerClient> workerClient::launch(const dumpSettings& settings,
                                                   std::string& whyNot) {
    // The constructor is private, so std::make_unique cannot reach it and the object is made with
    // new.
    std::unique_ptr<workerClient> w(new workerClient);
    w->program = settings.workerProgram;
    w->format = formatName(settings.plugin);
    w->underWine = settings.workerUnderWine;
    w->timeoutSeconds = settings.pluginTimeoutSeconds;
    w->child = std::make_unique<childProcess>(settings.workerProgram, settings.workerArguments,
                                              settings.workerEnvironment);
    if (!w->child->started()) {
        whyNot = settings.workerUnderWine
                     ? "Wine (\"" + settings.workerProgram + "\") could not be started."
                     : "The worker \"" + settings.workerProgram + "\" could not be started.";
        return nullptr;
    }
    // A worker that refuses the greeting ends; the load it never reads is lost with it.
    pluginReference plugin = settings.plugin;
    plugin.path = workerSidePath(settings, plugin.path);
    // The greeting has to be the first line, because settle waits for "ready" before it waits for
    // "loaded".
    std::string lines = workerProtocol::line(
        workerProtocol::fields{workerProtocol::greeting, std::to_string(workerProtocol::version)});
    // With no plugin named, only the greeting goes out. The plugin scan launches its workers this
    // way and then sends its questions about each library.
    if (!plugin.path.empty() || !plugin.id.empty())
        lines += workerProtocol::line(workerProtocol::loadMessage{plugin});
    w->send(lines);
    w->heard = clock::now();
    return w;
}

// Defined here and not in the header, where childProcess is only declared: unique_ptr needs the
// complete type to delete the child.
workerClient::~workerClient() = default;

bool workerClient::send(const std::string& lines) {
    heard = clock::now(); // its silence counts from what it was last given
    return child->send(lines);
}

void workerClient::kill() {
    child->kill();
}

// Waits for the child's exit status, so call it only once the worker has ended or its output has
// closed. The worker's own "crashed" message wins over the status, as it says more than the code
// the process happened to exit with.
workerEnding workerClient::ending() {
    const int status = child->wait();
    return crash.empty() ? howItEnded(status) : workerEnding{"crashed", "(" + crash + ")"};
}

workerEnding workerClient::timedOut() const {
    return {"stopped answering", "(" + std::to_string(timeoutSeconds) + " s)"};
}

// Lines that do not decode, or decode to no fields, are dropped and do not count as a sign of
// life. Callers may therefore read fields[0] of a message without checking. A "crashed" message is
// remembered for ending and still passed on like the others. The lines are cleared at the end
// because await reuses the same vector, and would otherwise decode them again.
void workerClient::take(std::vector<std::string>& lines,
                        std::vector<workerProtocol::fields>& messages) {
    for (const std::string& text : lines) {
        auto fields = workerProtocol::decode(text);
        if (!fields || fields->empty())
            continue;
        heard = clock::now();
        if ((*fields)[0] == "crashed" && fields->size() == 2)
            crash = (*fields)[1];
        messages.push_back(std::move(*fields));
    }
    lines.clear();
}

bool workerClient::receive(std::vector<workerProtocol::fields>& messages, int milliseconds) {
    messages.insert(messages.end(), std::make_move_iterator(unread.begin()),
                    std::make_move_iterator(unread.end()));
    unread.clear();
    // Asked first: a worker that has ended has written all it will. Its output may stay open
    // in a process the plugin started, so the end of the output alone does not tell.
    const bool ended = child->hasEnded();
    std::vector<std::string> lines;
    // The child is read even when it has already ended, which is why its call stands before the
    // test of ended. The last messages can thus arrive together with false, and a caller must
    // handle them before it acts on the end.
    const bool open = child->receive(lines, milliseconds) && !ended;
    take(lines, messages);
    return open;
}

bool workerClient::await(std::initializer_list<std::string_view> answers,
                         workerProtocol::fields& reply, workerEnding& whyNot) {
    // One deadline covers the whole wait. Progress or other lines that go to aside do not extend
    // it.
    const auto deadline = clock::now() + std::chrono::seconds(timeoutSeconds);
    std::vector<std::string> lines;
    std::vector<workerProtocol::fields> messages;
    for (;;) {
        // The queue is emptied before the deadline is checked, so an answer that came with the
        // last poll still counts. Returning from inside the loop leaves the later messages for the
        // next await or receive.
        while (!unread.empty()) {
            workerProtocol::fields fields = std::move(unread.front());
            unread.pop_front();
            if (std::find(answers.begin(), answers.end(), fields[0]) != answers.end()) {
                reply = std::move(fields);
                return true;
            }
            if (fields[0] == "failed" || fields[0] == "error") {
                // The empty what marks a reason given by the worker itself; settle, describe and
                // saveSound word their messages by it.
                whyNot = {"", fields.size() > 1 ? fields[1] : std::string("failed")};
                return false;
            }
            if (aside)
                aside(fields);
        }
        if (clock::now() >= deadline)
            break;
        if (stopRequested && stopRequested()) { // a worker still loading must not hold up a stop
            stopped = true;
            child->kill();
            whyNot = {"was stopped", ""};
            return false;
        }
        const bool open = child->receive(lines, pollMilliseconds);
        take(lines, messages);
        unread.insert(unread.end(), std::make_move_iterator(messages.begin()),
                      std::make_move_iterator(messages.end()));
        messages.clear();
        // A closed output alone does not end the wait: messages read with it are looked at first,
        // and the next round, finding nothing more, asks how the worker went.
        if (!open && unread.empty()) {
            whyNot = ending();
            return false;
        }
    }
    // Reached only when the deadline has passed. The worker is killed because it may hang inside
    // plugin code and would never read a request to quit.
    child->kill();
    whyNot = timedOut();
    return false;
}

// Each of the two waits has its own timeout, so with 60 seconds this can take up to about 120. A
// failure before "ready" is put down to the worker or Wine, one after it to the plugin.
bool workerClient::settle(std::string& whyNot) {
    workerProtocol::fields reply;
    workerEnding problem;
    if (!await({"ready"}, reply, problem)) {
        const std::string how = problem.what + " " + problem.detail + ".";
        whyNot = underWine
                     ? "Wine (\"" + program + "\") could not start the Windows worker: it " + how
                     : "The worker \"" + program + "\" " + how;
        return false;
    }
    if (!await({"loaded"}, reply, problem)) {
        // A reason of the host's own, or the way the worker went.
        whyNot = problem.what.empty()
                     ? "Error while loading " + format + " plugin.\n" + problem.detail
                     : "The plugin " + problem.what + " while loading " + problem.detail + ".";
        return false;
    }
    if (!workerProtocol::read(reply, plugin)) {
        whyNot = "The worker did not say what it loaded.";
        return false;
    }
    return true;
}

// The facts from the "loaded" message are copied first, so they are filled in even when naming
// fails. The lists may then hold only the names that came before the failure.
bool workerClient::describe(pluginDescription& description, std::string& whyNot) {
    description.kind = plugin.kind;
    description.parameters = plugin.parameters;
    description.name = plugin.name;
    description.audioOutputs = plugin.outputs;
    description.uniqueId = plugin.uniqueId;
    description.parameterList.clear();
    description.programNames.clear();
    if (!send(workerProtocol::line(workerProtocol::fields{"names"}))) {
        whyNot = "The worker ended before it named the plugin's programs.";
        return false;
    }
    workerProtocol::fields reply;
    workerEnding problem;
    while (await({"name", "parameter", "names-end"}, reply, problem)) {
        if (reply[0] == "names-end")
            return true;
        // The names come in order; one out of place means a worker of another version.
        workerProtocol::parameterFacts p;
        workerProtocol::programName n;
        // The index must equal the number already stored: 0 first, then 1, and so on. Parameters
        // and programs are counted separately, so their lines may be mixed. A parameter out of
        // order falls through to the program test, fails there on its kind, and ends the loop.
        if (workerProtocol::read(reply, p) &&
            p.index == static_cast<int>(description.parameterList.size())) {
            description.parameterList.push_back({p.name, p.label, p.value, p.display});
            continue;
        }
        if (!workerProtocol::read(reply, n) ||
            n.index != static_cast<int>(description.programNames.size()) ||
            n.index >= plugin.programs)
            break;
        description.programNames.push_back(n.name);
    }
    whyNot = "The worker did not name the plugin's programs" +
             (problem.what.empty() ? std::string(".")
                                   : ": it " + problem.what + " " + problem.detail + ".");
    return false;
}

workerProtocol::recordingSetup recordingSetupOf(const dumpSettings& settings) {
    // The limits match those the reader of the "set" lines enforces: a negative time becomes 0 and
    // the longest note at least 1 ms. Without them the reader would refuse the line.
    workerProtocol::recordingSetup setup;
    setup.keyDownMs = std::max(0L, settings.keyDownMs);
    setup.noteMs = std::max(0L, settings.noteTimeMs);
    setup.maxNoteMs = std::max(1L, settings.maxNoteMs);
    setup.warmUp = settings.warmUp;
    setup.holdForLoops = settings.findLoops;
    setup.maxKeyDownMs = std::max(0L, settings.maxKeyDownMs);
    setup.detectEnd = settings.detectNoteEnd;
    setup.relative = settings.relativeEnd;
    setup.silentGap = settings.silentGap;
    setup.flushAfter = flushesAfterEachNote(settings);
    setup.endThresholdDb = settings.endThresholdDb;
    setup.rate = settings.sampleRate;
    setup.probeRelease = settings.probeRelease;
    setup.keepProbedRelease = writesReleaseSamples(settings);
    return setup;
}

bool workerClient::configure(const dumpSettings& settings, std::string& whyNot) {
    // A kept worker may serve settings other than those it was launched with, so the timeout is
    // taken anew. No answer is awaited here: true means the lines were sent, not that the worker
    // accepted them.
    timeoutSeconds = settings.pluginTimeoutSeconds;
    if (!send(workerProtocol::line(recordingSetupOf(settings)) + soundMessages(settings))) {
        whyNot = "The worker ended while it was being set up.";
        return false;
    }
    heard = clock::now();
    return true;
}

std::string workerClient::saveSound(const dumpSettings& settings, int programNumber, bool bank,
                                    const std::string& path, bool& ended) {
    workerProtocol::fields reply;
    workerEnding problem;
    ended = false;
    // The sound goes in the same text ahead of the save, so the file holds the sound of these
    // settings and not of an earlier dump. "unsaved" comes from a worker that is still running, so
    // ended stays false for it.
    if (send(soundMessages(settings) + workerProtocol::line(workerProtocol::saveMessage{
                                           programNumber, bank, workerSidePath(settings, path)})) &&
        await({"saved", "unsaved"}, reply, problem))
        return reply[0] == "saved" ? std::string()
               : reply.size() > 1  ? reply[1]
                                   : "the worker did not say why";
    ended = true;
    return problem.what.empty() ? problem.detail
                                : "the plugin " + problem.what + " " + problem.detail;
}

} // namespace kelvanorix
