#include "worker/workerSession.h"

#include "worker/liveParts.h"
#include "worker/messageReading.h"

#include "platform/systemError.h"
#include "record/flush.h"
#include "record/frameSink.h"
#include "record/noteRenderer.h"
#include "record/pluginMachines.h"
#include "record/soundFile.h"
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
    progressReporter(std::FILE* out, long long index) : out(out), index(index) {}
    void progress(const dumpProgress& p) override {
        std::fprintf(out, "progress %lld %lld\n", index, p.frames);
        std::fflush(out);
    }
    void message(const std::string&) override {}

private:
    std::FILE* out;
    long long index;
};

} // namespace

workerSession::workerSession(std::FILE* in, std::FILE* out)
    : in(in), out(out), host(pluginMachines()) {}

workerSession::~workerSession() = default;

int workerSession::run() {
    std::string text;
    bool tooLong = false;
    while (readLine(in, text, tooLong)) {
        if (tooLong) {
            refuse("a message longer than " + std::to_string(workerProtocol::longestLine) +
                   " bytes");
            return exitCode;
        }
        const auto fields = workerProtocol::decode(text);
        const step next = fields ? handle(*fields) : refuse("a message that is not well encoded");
        if (next == step::live)
            return runLive();
        if (next != step::next)
            return exitCode;
    }
    if (tooLong) {
        refuse("a message cut short by the end of the input");
        return exitCode;
    }
    return exitDone;
}

void workerSession::send(const std::vector<std::string>& fields) {
    const std::string text = workerProtocol::line(fields);
    std::fwrite(text.data(), 1, text.size(), out);
    std::fflush(out);
}

workerSession::step workerSession::refuse(const std::string& why) {
    send({"error", "the worker cannot read " + why});
    exitCode = exitBadMessage;
    return step::failed;
}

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
    if (kind == "names" && fields.size() == 1)
        return names();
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

workerSession::step workerSession::load(const std::vector<std::string>& fields) {
    if (fields.size() != 2 || host.machineAt(machineHost::masterSlot))
        return refuse("this load message");
    if (!host.loadMachine(machineHost::masterSlot, fields[1].c_str())) {
        send({"failed", host.lastLoadFailure()});
        exitCode = exitLoadFailed;
        return step::failed;
    }
    const machineBody& machine = *host.machineAt(machineHost::masterSlot);
    send({"loaded", std::to_string(machine.kind), std::to_string(machine.nParams),
          std::to_string(machine.nPrograms), machine.name, std::to_string(machine.audioOutputs),
          std::to_string(machine.uniqueId)});
    return step::next;
}

workerSession::step workerSession::names() {
    machineBody* const machine = host.machineAt(machineHost::masterSlot);
    if (!machine)
        return refuse("a names message before a plugin was loaded");
    for (int i = 0; i < machine->nPrograms; ++i)
        send(
            {"name", std::to_string(i), machine->programNames[static_cast<std::size_t>(i)].data()});
    for (int i = 0; i < machine->nParams; ++i) {
        const parameter& p = machine->params[static_cast<std::size_t>(i)];
        char value[32];
        std::snprintf(value, sizeof value, "%.9g", static_cast<double>(machine->getParameter(i)));
        char display[512] = {};
        machine->getParameterDisplay(i, display);
        send({"parameter", std::to_string(i), p.name, p.label, value, display});
    }
    send({"names-end"});
    return step::next;
}

workerSession::step workerSession::set(const std::vector<std::string>& fields) {
    if (fields.size() != 3)
        return refuse("this set message");
    const std::string& name = fields[1];
    const std::string& text = fields[2];
    long long whole = 0;
    double real = 0.0;
    constexpr long long longest = 1LL << 40;
    if (name == "keydown-ms" && number(text, 0, longest, whole))
        settings.keyDownMs = static_cast<long>(whole);
    else if (name == "note-ms" && number(text, 0, longest, whole))
        settings.noteTimeMs = static_cast<long>(whole);
    else if (name == "max-note-ms" && number(text, 1, longest, whole))
        settings.maxNoteMs = static_cast<long>(whole);
    else if (name == "detect-end" && number(text, 0, 1, whole))
        settings.detectNoteEnd = whole != 0;
    else if (name == "relative" && number(text, 0, 1, whole))
        settings.relativeEnd = whole != 0;
    else if (name == "silent-gap" && number(text, 0, 1, whole))
        settings.silentGap = whole != 0;
    else if (name == "flush-after" && number(text, 0, 1, whole))
        flushAfter = whole != 0;
    else if (name == "end-threshold" && decimal(text, real) && real <= 0.0 && real >= -200.0)
        settings.endThresholdDb = real;
    else if (name == "rate" && number(text, 8000, 384000, whole)) {
        settings.sampleRate = static_cast<int>(whole);
        if (machineBody* machine = host.machineAt(machineHost::masterSlot))
            machine->setSampleRate(settings.sampleRate);
    } else
        return refuse("the setting \"" + name + "\" = \"" + text + "\"");
    return step::next;
}

// The preparation of a recording in one process: the program set as the window does it, with
// the dump's sound, and a flush before the first note of a program after the first.
void workerSession::selectProgram(machineBody& machine, int number) {
    if (number < 0 || number == program)
        return;
    machine.setProgram(number);
    chosen.applyAfterProgramChange(machine); // the plugin took the whole sound before
    if (recordedBefore)
        flushMachine(host, settings.silentGap);
    program = number;
}

workerSession::step workerSession::chooseProgram(const std::vector<std::string>& fields) {
    machineBody* const machine = host.machineAt(machineHost::masterSlot);
    long long chosenProgram = 0;
    if (fields.size() != 2 || !machine || !number(fields[1], 0, 1LL << 20, chosenProgram))
        return refuse("this program message");
    selectProgram(*machine, static_cast<int>(chosenProgram));
    return step::next;
}

workerSession::step workerSession::sound(const std::vector<std::string>& fields) {
    machineBody* const machine = host.machineAt(machineHost::masterSlot);
    if (fields.size() != 2 || !machine)
        return refuse("this sound message");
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
    long long index = 0;
    double value = 0.0;
    if (fields.size() != 3 || !machine || !number(fields[1], 0, machine->nParams - 1, index) ||
        !decimal(fields[2], value) || !(value >= 0.0 && value <= 1.0))
        return refuse("this param message");
    const parameterValue set{static_cast<int>(index), static_cast<float>(value)};
    chosen.setValue(set);
    machine->setParameter(set.index, set.value);
    return step::next;
}

workerSession::step workerSession::save(const std::vector<std::string>& fields) {
    machineBody* const machine = host.machineAt(machineHost::masterSlot);
    long long programNumber = 0;
    long long bank = 0;
    if (fields.size() != 4 || !machine || !number(fields[1], -1, 1LL << 20, programNumber) ||
        !number(fields[2], 0, 1, bank) || fields[3].empty())
        return refuse("this save message");
    selectProgram(*machine, static_cast<int>(programNumber));
    const std::string unsaved = writeSound(*machine, bank == 1, fields[3]);
    if (unsaved.empty())
        send({"saved"});
    else
        send({"unsaved", unsaved});
    return step::next;
}

workerSession::step workerSession::record(const std::vector<std::string>& fields) {
    long long index = 0;
    long long programNumber = 0;
    long long note = 0;
    long long velocity = 0;
    if (fields.size() != 6 || !number(fields[1], 0, 1LL << 40, index) ||
        !number(fields[2], -1, 1LL << 20, programNumber) || !number(fields[3], 0, 127, note) ||
        !number(fields[4], 0, 127, velocity) || fields[5].empty())
        return refuse("this record message");
    machineBody* const machine = host.machineAt(machineHost::masterSlot);
    if (!machine)
        return refuse("a record message before a plugin was loaded");
    selectProgram(*machine, static_cast<int>(programNumber));
    std::FILE* const capture = std::fopen(fields[5].c_str(), "wb");
    if (!capture) {
        send({"done", fields[1], "failed", "0", "0", "0", systemErrorText(errno)});
        return step::next;
    }
    captureSink sink(capture);
    progressReporter reporter(out, index);
    noteRenderer renderer(*machine, settings, reporter);
    dumpProgress place;
    const renderedNote rendered =
        renderer.render(static_cast<int>(note), static_cast<int>(velocity), sink, place);
    std::string problem = sink.failureText();
    const bool closed = std::fclose(capture) == 0;
    if (!closed && problem.empty())
        problem = systemErrorText(errno);
    recordedBefore = true;
    if (flushAfter)
        flushMachine(host, settings.silentGap);
    const char* outcome = rendered.outcome == noteOutcome::cutAtMaximum ? "cut" : "finished";
    if (rendered.outcome == noteOutcome::sinkFailed || !closed)
        outcome = "failed";
    char peak[32];
    std::snprintf(peak, sizeof peak, "%.9g", static_cast<double>(rendered.peak));
    std::vector<std::string> done = {"done",
                                     fields[1],
                                     outcome,
                                     peak,
                                     std::to_string(rendered.frames),
                                     std::to_string(rendered.replaced)};
    if (!problem.empty())
        done.push_back(problem);
    send(done);
    return step::next;
}

} // namespace kelvanorix
