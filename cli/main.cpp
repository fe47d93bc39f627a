// kelvanorix-cli: the dump engine from the command line.
//   kelvanorix-cli info PLUGIN
//   kelvanorix-cli dump PLUGIN [options]
// Exit codes: 0 done, 1 the dump or the plugin failed, 2 a usage error.

#include "audiofile/wavWriter.h"
#include "cli/cliObserver.h"
#include "dump/dumpEngine.h"
#include "kernel/machineHost.h"
#include "platform/diagnostics.h"
#include "platform/floatingPoint.h"
#include "platform/userMessage.h"
#include "vsthost/vstMachine.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

using namespace kelvanorix;

namespace {

constexpr int exitFailed = 1;
constexpr int exitUsage = 2;

struct usageError {
    std::string text;
};

struct dumpOptions {
    std::string plugin;
    int program = 0;
    std::string from = "C3";
    std::optional<std::string> to;
    long velocity = 127;
    long keyDownMs = 1000;
    long noteMs = 2000;
    bool detectEnd = true;
    bool noDetectEnd = false;
    long maxNoteMs = 60000;
    std::string format = "sf2";
    std::string out = ".";
    std::optional<std::string> name;
};

int noteOrThrow(const std::string& text) {
    const int note = parseNote(text);
    if (note < 0)
        throw usageError{"unknown note \"" + text +
                         "\": use a name and octave such as C3, C#3 or F#4, or a MIDI number "
                         "from 12 to 119"};
    return note;
}

void checkTime(long value, const char* option) {
    if (value < 0)
        throw usageError{std::string(option) + " cannot be negative"};
}

// Loads the plugin into slot 0; false (with the message shown) when it is no instrument.
bool loadInstrument(machineHost& host, const std::string& plugin) {
    if (!host.loadMachine(machineHost::masterSlot, plugin.c_str())) {
        userMessage("Error while loading VST plugin.", "Kelvanorix");
        return false;
    }
    if (host.machineAt(machineHost::masterSlot)->kind != kindInstrument) {
        userMessage("Not a VSTi plugin!", "Kelvanorix");
        host.deleteMachine(machineHost::masterSlot);
        return false;
    }
    return true;
}

void checkPluginFile(const std::string& plugin) {
    if (!std::filesystem::exists(plugin))
        throw usageError{"the plugin file \"" + plugin + "\" does not exist"};
}

int info(const std::string& plugin) {
    checkPluginFile(plugin);
    machineHost host;
    if (!host.loadMachine(machineHost::masterSlot, plugin.c_str())) {
        userMessage("Error while loading VST plugin.", "Kelvanorix");
        return exitFailed;
    }
    const machineBody& machine = *host.machineAt(machineHost::masterSlot);
    std::printf("name: %s\n", machine.name);
    std::printf("kind: %s\n", machine.kind == kindInstrument ? "instrument" : "effect");
    std::printf("parameters: %d\n", machine.nParams);
    std::printf("programs: %d\n", machine.nPrograms);
    for (int i = 0; i < machine.nPrograms; ++i)
        std::printf("%d: %s\n", i, machine.programNames[static_cast<std::size_t>(i)].data());
    return 0;
}

dumpSettings settingsFrom(const dumpOptions& o, const std::string& presetName) {
    dumpSettings s;
    const int start = noteOrThrow(o.from);
    const int end = o.to ? noteOrThrow(*o.to) : start;
    if (start > end)
        throw usageError{"the start note " + o.from + " lies above the end note " + *o.to};
    if (o.velocity < 1 || o.velocity > 127)
        throw usageError{"the velocity must be from 1 to 127"};
    checkTime(o.keyDownMs, "--keydown-ms");
    checkTime(o.noteMs, "--note-ms");
    if (o.maxNoteMs <= 0)
        throw usageError{"--max-note-ms must be above 0"};
    if (!std::filesystem::is_directory(o.out))
        throw usageError{"the output folder \"" + o.out + "\" does not exist"};
    s.startNoteIndex = (start - lowestNote) % 12;
    s.startOctaveIndex = (start - lowestNote) / 12;
    s.endNoteIndex = (end - lowestNote) % 12;
    s.endOctaveIndex = (end - lowestNote) / 12;
    s.singleNote = !o.to;
    s.detectNoteEnd = o.detectEnd && !o.noDetectEnd;
    s.keyDownMs = o.keyDownMs;
    s.noteTimeMs = o.noteMs;
    s.velocity = o.velocity;
    s.maxNoteMs = o.maxNoteMs;
    s.outDirectory = o.out;
    s.outSoundFont = o.format == "sf2";
    s.outBaseName = o.name ? *o.name : safeBaseName(presetName);
    if (s.outBaseName.empty())
        throw usageError{"the base name cannot be empty"};
    if (const std::string problem = baseNameProblem(s.outBaseName); !problem.empty())
        throw usageError{problem};
    return s;
}

int dump(const dumpOptions& options) {
    checkPluginFile(options.plugin);
    machineHost host;
    wavWriter wavOut;
    if (!loadInstrument(host, options.plugin))
        return exitFailed;
    machineBody& machine = *host.machineAt(machineHost::masterSlot);
    if (options.program < 0 || (options.program > 0 && options.program >= machine.nPrograms))
        throw usageError{"program " + std::to_string(options.program) +
                         " does not exist: the plugin has " + std::to_string(machine.nPrograms) +
                         " programs"};
    std::string presetName = machine.name;
    if (machine.nPrograms > 0) {
        machine.command(vstMachine::commandSetProgram, options.program);
        presetName = machine.programNames[static_cast<std::size_t>(options.program)].data();
    }
    const dumpSettings settings = settingsFrom(options, presetName);
    cliObserver observer;
    switch (dumpEngine(host, wavOut, observer).run(settings)) {
    case dumpResult::written:
    case dumpResult::nothingToWrite:
        return 0;
    case dumpResult::stopped:
        std::fprintf(stderr, "stopped; unfinished files were removed\n");
        return exitFailed;
    default:
        return exitFailed;
    }
}

} // namespace

int main(int argc, char** argv) {
    setupFloatingPoint();
    CLI::App app{"Kelvanorix: samples a VST 2.x instrument into WAV files or a SoundFont bank."};
    app.require_subcommand(1);
    bool verbose = false;
    app.add_flag("--verbose", verbose, "show the host's diagnostic lines on standard error");

    std::string infoPlugin;
    CLI::App* infoCommand = app.add_subcommand("info", "show a plugin's name, kind and programs");
    infoCommand->add_option("PLUGIN", infoPlugin, "the plugin library")->required();

    dumpOptions o;
    CLI::App* dumpCommand = app.add_subcommand("dump", "record notes of a plugin's program");
    dumpCommand->add_option("PLUGIN", o.plugin, "the plugin library")->required();
    dumpCommand->add_option("--program", o.program, "program number (default 0)");
    dumpCommand->add_option("--from", o.from, "start note, e.g. C3, F#4 or 48 (default C3)");
    dumpCommand->add_option("--to", o.to, "end note; without it a single note is recorded");
    dumpCommand->add_option("--velocity", o.velocity, "1 to 127 (default 127)");
    dumpCommand->add_option("--keydown-ms", o.keyDownMs, "key-down time (default 1000)");
    dumpCommand->add_option("--note-ms", o.noteMs, "note time without detection (default 2000)");
    auto* detect = dumpCommand->add_flag("--detect-end", o.detectEnd,
                                         "end each note after 101 silent blocks (default)");
    dumpCommand->add_flag("--no-detect-end", o.noDetectEnd, "record each note for --note-ms")
        ->excludes(detect);
    dumpCommand->add_option("--max-note-ms", o.maxNoteMs,
                            "longest note with detection (default 60000)");
    dumpCommand->add_option("--format", o.format, "sf2 or wav (default sf2)")
        ->check(CLI::IsMember({"sf2", "wav"}));
    dumpCommand->add_option("--out", o.out, "output folder (default: the current folder)");
    dumpCommand->add_option("--name", o.name, "base file name (default: the program's name)");
    for (CLI::App* command : {infoCommand, dumpCommand})
        command->add_flag("--verbose", verbose, "show the host's diagnostic lines");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return exitUsage;
    }
    setDiagnosticStream(verbose ? stderr : nullptr);
    try {
        if (*infoCommand)
            return info(infoPlugin);
        return dump(o);
    } catch (const usageError& e) {
        std::fprintf(stderr, "kelvanorix-cli: %s\n", e.text.c_str());
        return exitUsage;
    }
}
