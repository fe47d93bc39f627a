/*
 * Carries out the requests that arrive as lines on in, on one plugin in the host's master slot,
 * and answers on out. run reads and decodes each line, handle picks a handler by its first field,
 * and the step that comes back tells run to read on, to end with exitCode, or to hand the input to
 * runLive. A greeting has to come first, and a load before any request that needs the plugin. The
 * set, sound and param lines leave their results in settings, setup and chosen, which the later
 * program changes and recordings draw on.
 */
#include "worker/workerSession.h"

#include "worker/liveParts.h"
#include "worker/messageReading.h"

#include "platform/systemError.h"
#include "platform/temporaryFile.h"
#include "record/flush.h"
#include "record/frameSink.h"
#include "record/noteRenderer.h"
#include "record/pluginMachines.h"
#include "record/releaseProbe.h"
#include "record/soundFile.h"
#include "record/soundProbe.h"
#include "record/velocityProbe.h"
#include "record/warmUp.h"
#include "workers/workerProtocol.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <string_view>

namespace kelvanorix {

namespace {

// Tells the parent how far a recording is, every 64 blocks.
class progressReporter : public dumpObserver {
public:
    progressReporter(workerSession& session, long long index) : session(session), index(index) {}
    void progress(const dumpProgress& p) override {
        session.say(workerProtocol::progressMessage{index, p.frames});
    }
    // Text meant for a person is dropped here: out carries protocol lines only.
    void message(const std::string&) override {}

private:
    workerSession& session;
    long long index;
};

} // namespace

workerSession::workerSession(std::FILE* in, std::FILE* out)
    : in(in), out(out), host(pluginMachines()) {}

// Defined here, where liveParts is a complete type; the unique_ptr to it could not be destroyed
// from the header's forward declaration.
workerSession::~workerSession() = default;

int workerSession::run() {
    std::string text;
    bool tooLong = false;
    // readLine also answers true for a line that is too long, so tooLong is checked before the
    // text is decoded.
    while (readLine(in, text, tooLong)) {
        if (tooLong) {
            refuse("a message longer than " + std::to_string(workerProtocol::longestLine) +
                   " bytes");
            return exitCode;
        }
        const auto fields = workerProtocol::decode(text);
        const step next = fields ? handle(*fields) : refuse("a message that is not well encoded");
        // From here on runLive's own thread reads in, so this loop must not touch it again.
        if (next == step::live)
            return runLive();
        // quit and failed both end here: exitCode is still exitDone after "quit", as only the
        // failing paths change it.
        if (next != step::next)
            return exitCode;
    }
    // The input ended inside a line. The fragment is not carried out: "quit" without its '\n' ends
    // with exitBadMessage, while an input that ends right after a '\n' gives exitDone.
    if (tooLong) {
        refuse("a message cut short by the end of the input");
        return exitCode;
    }
    return exitDone;
}

void workerSession::send(const std::vector<std::string>& fields) {
    write(workerProtocol::line(fields));
}

// Flushes every time, since the parent may be waiting for this very line and a buffered one would
// leave both sides waiting.
void workerSession::write(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), out);
    std::fflush(out);
}

// Sends the "error" line and sets the exit code, and returns failed so that a handler can end with
// "return refuse(...)". runLive ignores the step and ends the session itself.
workerSession::step workerSession::refuse(const std::string& why) {
    send({"error", "the worker cannot read " + why});
    exitCode = exitBadMessage;
    return step::failed;
}

// fields must hold at least the kind. When runLive calls this, it already holds pluginLock for
// every kind but "key" and "meter", so a handler must not lock it again: the mutex is not
// recursive.
workerSession::step workerSession::handle(const std::vector<std::string>& fields) {
    const std::string& kind = fields[0];
    if (!greeted) {
        if (fields.size() != 2 || kind != workerProtocol::greeting ||
            fields[1] != std::to_string(workerProtocol::version))
            return refuse("a greeting other than \"kelvanorix-worker " +
                          std::to_string(workerProtocol::version) + "\"");
        greeted = true;
        send({"ready", std::to_string(workerProtocol::version)});
        return step::next;
    }
    if (kind == "load")
        return load(fields);
    if (kind == "set")
        return set(fields);
    if (kind == "record")
        return record(fields);
    // A kind with the wrong number of fields matches no branch and falls through to the refusal at
    // the end, like an unknown kind.
    if (kind == "names" && fields.size() == 1)
        return names();
    // Neither this nor "listen" uses the machine in host, so both are answered before a load too.
    if (kind == "probe" && fields.size() == 2 && !fields[1].empty()) {
        const libraryProbe probed = probeLibrary(fields[1]);
        say(workerProtocol::probedMessage{probed.kind, probed.plugins});
        return step::next;
    }
    if (kind == "listen" && fields.size() == 2 && !fields[1].empty()) {
        std::string whyNot;
        say(workerProtocol::heardMessage{soundsOnProbe(referenceFor(fields[1], whyNot))});
        return step::next;
    }
    if (kind == "sound")
        return sound(fields);
    if (kind == "param")
        return param(fields);
    if (kind == "save")
        return save(fields);
    if (kind == "program")
        return chooseProgram(fields);
    if (kind == "edit" && fields.size() == 1)
        return edit();
    if (kind == "play" && fields.size() == 1)
        return play();
    if (kind == "key")
        return key(fields);
    if (kind == "stop" && fields.size() == 1)
        return stopPlaying();
    if (kind == "meter" && fields.size() == 1)
        return meter();
    if (kind == "quit" && fields.size() == 1)
        return step::quit;
    return refuse("a message of kind \"" + kind + "\"");
}

// One plugin per session: a second load is refused as a bad message. A plugin that fails to load
// is answered with "failed" and exitLoadFailed instead, so the parent can tell the two apart.
workerSession::step workerSession::load(const std::vector<std::string>& fields) {
    workerProtocol::loadMessage m;
    if (!workerProtocol::read(fields, m) || host.machineAt(machineHost::masterSlot))
        return refuse("this load message");
    if (const std::string failure = loadReferenced(host, machineHost::masterSlot, m.plugin);
        !failure.empty()) {
        send({"failed", failure});
        exitCode = exitLoadFailed;
        return step::failed;
    }
    const machineBody& machine = *host.machineAt(machineHost::masterSlot);
    say(workerProtocol::loadedMessage{machine.kind, machine.nParams, machine.nPrograms,
                                      machine.name, machine.audioOutputs, machine.uniqueId});
    return step::next;
}

// Sends one line per program, then one per parameter, then "names-end" so that the reader knows
// where the list stops: 2 programs and 3 parameters make 6 lines, and a plugin with neither sends
// just the last.
workerSession::step workerSession::names() {
    machineBody* const machine = host.machineAt(machineHost::masterSlot);
    if (!machine)
        return refuse("a names message before a plugin was loaded");
    for (int i = 0; i < machine->nPrograms; ++i)
        say(workerProtocol::programName{i,
                                        machine->programNames[static_cast<std::size_t>(i)].data()});
    for (int i = 0; i < machine->nParams; ++i) {
        const parameter& p = machine->params[static_cast<std::size_t>(i)];
        // Zeroed anew for each parameter, so a plugin that writes nothing yields an empty text and
        // not the previous parameter's.
        char display[512] = {};
        machine->getParameterDisplay(i, display);
        say(workerProtocol::parameterFacts{i, p.name, p.label, machine->getParameter(i), display});
    }
    send({"names-end"});
    return step::next;
}

workerSession::step workerSession::set(const std::vector<std::string>& fields) {
    if (!workerProtocol::read(fields, setup))
        return refuse("the setting \"" + (fields.size() > 1 ? fields[1] : std::string()) +
                      "\" = \"" + (fields.size() > 2 ? fields[2] : std::string()) + "\"");
    // One message changes one setting, but all are copied from setup again, which leaves the
    // others as they were. flushAfter and keepProbedRelease are not copied: record reads them from
    // setup.
    settings.keyDownMs = setup.keyDownMs;
    settings.noteTimeMs = setup.noteMs;
    settings.maxNoteMs = setup.maxNoteMs;
    settings.warmUp = setup.warmUp;
    settings.findLoops = setup.holdForLoops;
    settings.maxKeyDownMs = setup.maxKeyDownMs;
    settings.detectNoteEnd = setup.detectEnd;
    settings.relativeEnd = setup.relative;
    settings.silentGap = setup.silentGap;
    settings.endThresholdDb = setup.endThresholdDb;
    settings.sampleRate = setup.rate;
    settings.probeRelease = setup.probeRelease;
    machineBody* const machine = host.machineAt(machineHost::masterSlot);
    // Only a "rate" line reaches into the plugin; before a load the rate is just kept in settings.
    // A plugin that rejects the rate ends the session.
    if (machine && fields[1] == "rate" && !machine->setSampleRate(setup.rate)) {
        send({"failed", "the plugin would not run at " + std::to_string(setup.rate) + " Hz"});
        exitCode = exitLoadFailed;
        return step::failed;
    }
    return step::next;
}

// The preparation of a recording in one process: the program set as the window does it, with
// the dump's sound, and a flush before the first note of a program after the first.
void workerSession::selectProgram(machineBody& machine, int number) {
    // program starts at -1, so the first request for program 0 does set it. A negative number
    // keeps the current program, and asking for the same one again does nothing, so the plugin's
    // state is not reset between notes.
    if (number < 0 || number == program)
        return;
    machine.setProgram(number);
    chosen.applyAfterProgramChange(machine); // the plugin took the whole sound before
    // Before the first recording there is no earlier note whose sound could run into the new
    // program's.
    if (recordedBefore)
        flushMachine(host, settings.silentGap);
    program = number;
}

workerSession::step workerSession::chooseProgram(const std::vector<std::string>& fields) {
    machineBody* const machine = host.machineAt(machineHost::masterSlot);
    workerProtocol::programMessage m;
    if (!machine || !workerProtocol::read(fields, m))
        return refuse("this program message");
    selectProgram(*machine, m.program);
    return step::next;
}

workerSession::step workerSession::sound(const std::vector<std::string>& fields) {
    machineBody* const machine = host.machineAt(machineHost::masterSlot);
    if (fields.size() != 2 || !machine)
        return refuse("this sound message");
    // Starting from an empty choice also drops the values that earlier param messages stored, so
    // those have to be sent after the sound.
    chosen = soundChoice();
    if (fields[1].empty())
        return step::next; // the program's own sound from now on
    std::string refused = chosen.readFile(fields[1]);
    if (refused.empty())
        refused = chosen.applyAtStart(*machine);
    if (refused.empty())
        return step::next;
    send({"failed", refused});
    exitCode = exitLoadFailed;
    return step::failed;
}

workerSession::step workerSession::param(const std::vector<std::string>& fields) {
    machineBody* const machine = host.machineAt(machineHost::masterSlot);
    workerProtocol::paramMessage m;
    // The upper bound depends on the loaded plugin: with 10 parameters, index 9 passes and 10 is
    // refused.
    if (!machine || !workerProtocol::read(fields, m) || m.index >= machine->nParams)
        return refuse("this param message");
    const parameterValue set{m.index, m.value};
    // Stored as well as set, so that selectProgram can apply it again after a program change.
    chosen.setValue(set);
    machine->setParameter(set.index, set.value);
    return step::next;
}

// A file that cannot be written is answered with "unsaved" and the session goes on. The program is
// selected first, so the file holds the sound of the program asked for.
workerSession::step workerSession::save(const std::vector<std::string>& fields) {
    machineBody* const machine = host.machineAt(machineHost::masterSlot);
    workerProtocol::saveMessage m;
    if (!machine || !workerProtocol::read(fields, m))
        return refuse("this save message");
    selectProgram(*machine, m.program);
    const std::string unsaved = writeSound(*machine, m.bank, m.path);
    if (unsaved.empty())
        send({"saved"});
    else
        send({"unsaved", unsaved});
    return step::next;
}

// Prepares the plugin, renders the note into the capture file, runs the probes that are asked for,
// and answers with a single "done" line. Trouble with the capture fails this recording alone: the
// step is still next.
workerSession::step workerSession::record(const std::vector<std::string>& fields) {
    workerProtocol::recordMessage m;
    if (!workerProtocol::read(fields, m))
        return refuse("this record message");
    machineBody* const machine = host.machineAt(machineHost::masterSlot);
    if (!machine)
        return refuse("a record message before a plugin was loaded");
    selectProgram(*machine, m.program);
    // Done once per session, with the note of the first recording that has warmUp set, and after
    // the program is selected.
    if (!warmedUp && settings.warmUp) {
        warmUp(host, m.note, m.velocity, settings.silentGap);
        warmedUp = true;
    }
    // Take 0 goes straight to the recording; later takes pass their number on.
    if (m.take > 0)
        preRoll(host, m.note, m.velocity, m.take, settings.silentGap);
    workerProtocol::doneMessage done;
    done.index = m.index;
    std::FILE* const capture = std::fopen(m.capture.c_str(), "wb");
    if (!capture) {
        done.how = workerProtocol::doneMessage::outcome::failed;
        done.reason = systemErrorText(errno);
        say(done);
        return step::next;
    }
    // A recording passes through by the megabyte: as the front end's temporary files do.
    captureBuffer.resize(temporaryFile::streamBufferBytes);
    // setvbuf must come before any other use of the stream, and the buffer must last until fclose.
    // As a member, captureBuffer does, and resizing it to the same size for the next recording
    // leaves it in place.
    std::setvbuf(capture, captureBuffer.data(), _IOFBF, captureBuffer.size());
    captureSink sink(capture);
    progressReporter reporter(*this, m.index);
    noteRenderer renderer(*machine, settings, reporter);
    dumpProgress place;
    const renderedNote rendered = renderer.render(m.note, m.velocity, sink, place);
    bool probeKept = true;
    // The flush keeps the recorded note's tail out of the probe, and place continues from the
    // recording's frame count. The probe gets the sink only when its release is to be kept; its
    // frames are reported apart from done.frames.
    if (probesRelease(settings, m.take, rendered)) {
        flushMachine(host, settings.silentGap);
        place.frames = rendered.frames;
        const probedRelease probed = probeRelease(*machine, settings, reporter, m.note, m.velocity,
                                                  place, setup.keepProbedRelease ? &sink : nullptr);
        done.probedReleaseSeconds = probed.seconds;
        done.probedReleaseFrames = probed.frames;
        probeKept = probed.keptWhole;
    }
    // Skipped when the sink has failed, since the recording is reported as failed anyway.
    if (!m.probes.empty() && rendered.outcome != noteOutcome::sinkFailed) {
        flushMachine(host, settings.silentGap);
        probeVelocities(host, m.note, m.probes, settings.keyDownMs, settings.sampleRate,
                        done.levels);
    }
    done.reason = sink.failureText();
    // fclose writes out what is still buffered, so a full disk may show only here. The sink's own
    // reason, being the earlier one, is kept over this one.
    const bool closed = std::fclose(capture) == 0;
    if (!closed && done.reason.empty())
        done.reason = systemErrorText(errno);
    recordedBefore = true;
    if (setup.flushAfter)
        flushMachine(host, settings.silentGap);
    using how = workerProtocol::doneMessage::outcome;
    done.how = rendered.outcome == noteOutcome::cutAtMaximum ? how::cut : how::finished;
    // Failure overrides the outcome chosen above: a note cut at the maximum whose file does not
    // close is reported as failed, not cut.
    if (rendered.outcome == noteOutcome::sinkFailed || !closed || !probeKept)
        done.how = how::failed;
    done.peak = rendered.peak;
    done.frames = rendered.frames;
    done.replaced = rendered.replaced;
    done.noteOffFrame = rendered.noteOffFrame;
    done.releaseSeconds = rendered.releaseSeconds;
    done.sustained = rendered.sustained;
    done.failedBlocks = rendered.failedBlocks;
    // Sent after the file is closed and any flush is over, so the parent can read the whole
    // capture as soon as this line arrives.
    say(done);
    return step::next;
}

} // namespace kelvanorix
