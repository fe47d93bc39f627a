// kelvanorix-cli: the dump engine from the command line.
//   kelvanorix-cli list [--all] [--in-process]
//   kelvanorix-cli info PLUGIN [--params]
//   kelvanorix-cli dump PLUGIN [options]     (kelvanorix-cli dump --help lists them)
//   kelvanorix-cli check PLUGIN [the options of the dump]   (its instruments beside the plugin)
//   kelvanorix-cli save-sound PLUGIN OUT.fxp [--program P] [--sound FILE] [--param NAME=VALUE]
// A Windows plugin (a PE file, whatever its name) is loaded by the Windows worker under Wine.
// Exit codes: 0 done, 1 the dump or the plugin failed (or the check could not check, or with
// --check-strict found a difference), 2 a usage error, 128 + N when signal N stopped the dump.

#include "audiofile/wavWriter.h"
#include "catalogue/catalogueUnits.h"
#include "check/checkReport.h"
#include "check/instrumentCheck.h"
#include "cli/catalogueCommands.h"
#include "cli/checkFiles.h"
#include "cli/cliObserver.h"
#include "cli/dumpManifest.h"
#include "cli/terminalText.h"
#include "dump/dumpEngine.h"
#include "dump/finishedRecordings.h"
#include "dump/pluginFolders.h"
#include "dump/pluginLoading.h"
#include "dump/soundKeeper.h"
#include "dump/writerRecord.h"
#include "externalhost/externalKind.h"
#include "externalhost/externalMachine.h"
#include "kernel/machineHost.h"
#include "outputs/formatLimits.h"
#include "platform/childProcess.h"
#include "platform/diagnostics.h"
#include "platform/floatingPoint.h"
#include "platform/headlessDisplay.h"
#include "platform/paths.h"
#include "platform/stagedFile.h"
#include "platform/standardOutput.h"
#include "platform/temporaryFile.h"
#include "platform/userMessage.h"
#include "platform/version.h"
#include "record/choiceNames.h"
#include "record/parameterChoice.h"
#include "record/pluginKinds.h"
#include "record/pluginMachines.h"
#include "record/programChoice.h"
#include "record/soundFile.h"
#include "record/valueLists.h"
#include "record/velocityLayers.h"
#include "report/checkPageFile.h"
#include "workers/pluginScan.h"
#include "workers/workerPool.h"

#include <CLI/CLI.hpp>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

using namespace kelvanorix;
namespace fs = std::filesystem;

namespace {

const char* const commandName = "kelvanorix-cli";
constexpr int exitFailed = 1;
constexpr int exitUsage = 2;
constexpr int exitSignalBase = 128;
const char* const pluginHelp =
    "the plugin: a VST 2 library, a VST3 bundle, a CLAP file, or an LV2 plugin's URI or bundle "
    "(kelvanorix-cli list names them)";
const char* const idHelp =
    "which plugin of a VST3 bundle or CLAP file holding several: its class ID or plugin id, or "
    "its name";
const char* const wineHelp =
    "the Wine program that runs the Windows worker for a Windows plugin (default: wine64 or wine "
    "on the PATH)";

// Thrown by the checks below for something the user can put right on the command line. It does not
// derive from std::exception, so main catches it by its own name and answers exitUsage, while
// other exceptions answer exitFailed.
struct usageError {
    std::string text;
};

// An external instrument's ports and what it is sent, for PLUGIN "external".
struct externalOptions {
    std::string audioSystem = "jack";
    int rate = 0; // ALSA's, when the dump names one
    std::string midiOut;
    std::string audioIn;
    int channel = 1;
    int settleMs = 500;
    double preRollMs = 5.0;
    std::string send;
    std::vector<std::string> sysex;
    std::string bankSelect; // MSB[,LSB]
    std::string programNames;
};

struct dumpOptions {
    std::string plugin;
    externalOptions external;
    std::string id; // which plugin of a module holding several
    std::string program = "0";
    bool programGiven = false; // a kind that keeps its sound unasked gets no program change
    std::string from = "C3";
    std::optional<std::string> to;
    std::optional<std::string> keyswitch;
    long velocity = 127;
    long keyDownMs = 1000;
    long noteMs = 2000;
    bool detectEnd = true;
    long maxNoteMs = 60000;
    std::string format = "sf2";
    std::string out = ".";
    std::optional<std::string> name;
    int step = 1;
    std::optional<std::string> velocities;
    std::optional<int> velocityLayerCount;
    int roundRobins = 1;
    std::string velocityResponse = "linear";
    std::string velocityRange = "1-127";
    std::optional<std::string> programs;
    std::string loop = "off";
    long maxKeyDownMs = 20000;
    long long maxRecordings = 1000000;
    libraryTexts texts;
    bool releaseSamples = false;
    bool multisampleFolder = false;
    bool removeDc = false;
    std::string velocityTracking = "auto";
    std::string bits = "16";
    int rate = 44100;
    bool rateGiven = false;
    std::string normalize = "off";
    double endThreshold = -40.0;
    bool relative = false;
    std::string gap = "full";
    int jobs = 0; // one per core
    bool inProcess = false;
    int pluginTimeout = 60;
    std::string wine; // empty: look for it
    std::optional<std::string> sound;
    std::vector<std::string> params;
    bool ignorePluginId = false;
    std::optional<std::string> manifest; // where the dump's manifest lines go
    bool dryRun = false;                 // say how many recordings, and record none
    bool overwrite = false;              // replace files another plugin or program wrote
    bool resume = false; // take the recordings a stopped dump of the same settings finished
    // A catalogue's unit: its plan says what the folder's files are, and its shards write into
    // one folder at once, so the folder's record of writers is neither read nor written.
    bool planned = false;
    bool check = false;       // after the dump, play its instruments beside the plugin
    bool checkStrict = false; // a criterion the check fails fails the run
    bool checkOnly = false;   // `check`: the instruments a dump of these options wrote, no dump
    std::string sfizz;        // the SFZ player; empty: sfizz_render on the PATH
};

// Every line of a message to the user, after the program's name, as GNU tools write them. A
// message may name what a plugin named: nothing in it reaches the terminal as a control.
void printMessage(const std::string& text, const std::string&) {
    // Runs once more when from equals the size, so an empty text still prints one line, and "a\n"
    // prints "a" and then an empty line.
    std::size_t from = 0;
    while (from <= text.size()) {
        // find answers npos on the last line; the minimum turns that into the end of the text.
        const std::size_t end = std::min(text.find('\n', from), text.size());
        std::fprintf(stderr, "%s: %s\n", commandName,
                     terminalText(std::string_view(text).substr(from, end - from)).c_str());
        // Past the newline, or past the end after the last line, which ends the loop.
        from = end + 1;
    }
}

// What the command line prints for scripts to read (the files written, what info finds): the
// real standard output, where nothing a plugin prints can mix in.
std::FILE* ownOutput = stdout;

// Prints the message and answers the exit code, so a caller can return its result directly.
// "Unknown" becomes "unknown", while a text that starts with "--step" stays as it is, its second
// character being no lower-case letter.
int usageFailure(std::string text) {
    // CLI11 starts its sentences with a capital; a word in capitals (PLUGIN) stays.
    if (text.size() > 1 && std::islower(static_cast<unsigned char>(text[1])))
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", commandName,
                 text.c_str(), commandName);
    return exitUsage;
}

// Turns a note's text into a MIDI number from 0 to 127, as parseNote marks text it cannot read
// with a negative number.
int noteOrThrow(const std::string& text) {
    const int note = parseNote(text);
    if (note < 0)
        throw usageError{"unknown note \"" + text +
                         "\": use a name and octave such as C3, C#3, Db4 or C--1, or a MIDI "
                         "number from 0 to 127"};
    return note;
}

// What the file system says of a path the user named; a usage error when it cannot say.
fs::file_status statusOf(const std::string& path, const char* what) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    // A path that is not there is no error at this point: it falls through to the check below,
    // which says so in plainer words than the system's.
    if (error && error != std::errc::no_such_file_or_directory)
        throw usageError{std::string("cannot use the ") + what + " \"" + path +
                         "\": " + error.message()};
    if (!fs::exists(status))
        throw usageError{std::string("the ") + what + " \"" + path + "\" does not exist"};
    return status;
}

// The output folder, made when it is missing and the folder it goes in is there, as a user
// naming a new folder for a new instrument expects; a deeper path stays missing, a typing
// mistake more likely than a wish.
void createMissingFolder(const std::string& path) {
    std::error_code error;
    // symlink_status looks at a link itself, so a link whose target is missing counts as there and
    // no folder is made for it. An empty path is left for statusOf to refuse.
    if (path.empty() || fs::exists(fs::symlink_status(path, error)))
        return;
    fs::path folder = fs::absolute(path, error);
    if (!folder.has_filename()) // "new/": the slash names no folder of its own
        folder = folder.parent_path();
    // For "out/new" the folder "out" must be there already; otherwise nothing is made and statusOf
    // reports the whole path as missing.
    if (!error && fs::is_directory(folder.parent_path(), error))
        fs::create_directory(path, error); // a failure is said as the folder's absence below
}

// PLUGIN "external": the text that names the instrument of options' ports, checked.
std::string externalText(const externalOptions& options) {
    if (options.midiOut.empty() || options.audioIn.empty())
        throw usageError{"an external instrument needs --midi-out PORT and --audio-in PORT[,PORT]"};
    externalSetup setup;
    setup.audioSystem = options.audioSystem;
    setup.rate = options.audioSystem == "alsa" ? options.rate : 0;
    setup.midiOut = options.midiOut;
    // An ALSA device's name holds commas of its own ("hw:1,0").
    setup.audioIn = options.audioSystem == "alsa" ? std::vector<std::string>{options.audioIn}
                                                  : splitAt(options.audioIn, ',');
    setup.channel = options.channel - 1;
    setup.settleMs = options.settleMs;
    setup.preRollMs = options.preRollMs;
    setup.send = options.send;
    setup.sysex = options.sysex;
    setup.programNames = options.programNames;
    if (!options.bankSelect.empty()) {
        const std::size_t comma = options.bankSelect.find(',');
        const auto number = [&options](const std::string& text) {
            char* end = nullptr;
            const long value = std::strtol(text.c_str(), &end, 10);
            if (text.empty() || *end != '\0' || value < 0 || value > 127)
                throw usageError{"--bank-select takes MSB[,LSB], each 0 to 127, not \"" +
                                 options.bankSelect + "\""};
            return static_cast<int>(value);
        };
        setup.bankMsb = number(options.bankSelect.substr(0, comma));
        if (comma != std::string::npos)
            setup.bankLsb = number(options.bankSelect.substr(comma + 1));
    }
    for (const std::string& file : setup.sysex)
        if (file.empty())
            throw usageError{"--sysex names no file"};
    std::string why;
    const std::string text = externalKind::prefix + setup.text();
    std::vector<midiMessage> messages;
    if (!externalSetup::read(setup.text(), setup, why) || !setup.startingMessages(messages, why))
        throw usageError{why};
    return text;
}

// A plugin the user named: an installed LV2 plugin's URI, or a file or bundle that is there.
void checkPluginNamed(const std::string& plugin) {
    std::string whyNot;
    const pluginReference named = referenceFor(plugin, whyNot);
    if (!whyNot.empty() && named.format.empty())
        throw usageError{whyNot};
    if (const pluginKind* const kind = kindOf(named); !kind || kind->namesAFile())
        statusOf(named.path.empty() ? plugin : named.path, "plugin file"); // not its "#id"
}

// What names the plugin the user named by text: text itself when it is a plugin's file, bundle
// or URI; else the one installed instrument that list names so (without regard to case). A
// name several instruments have is refused with where each is.
std::string pluginNamed(const std::string& text, bool inProcess) {
    std::error_code error;
    const bool plain = text.find_first_of("/\\:") == std::string::npos;
    if (!plain || fs::exists(text, error)) {
        checkPluginNamed(text);
        return text;
    }
    dumpSettings settings;
    if (!inProcess)
        settings.workerProgram = siblingProgram("kelvanorix-worker");
    std::vector<installedPlugin> found = scanPlugins(settings, pluginFolders());
    std::erase_if(found, [&text](const installedPlugin& p) {
        return p.kind != kindInstrument || foldedName(p.name) != foldedName(text);
    });
    const auto where = [](const installedPlugin& p) { return referenceText(p.plugin); };
    if (found.empty())
        checkPluginNamed(text); // says the file is missing
    if (found.size() > 1) {
        std::string choices =
            "several installed instruments are called \"" + text + "\"; name one:";
        for (const installedPlugin& p : found)
            choices += " " + where(p) + " (" + formatName(p.plugin) + ")";
        throw usageError{choices};
    }
    std::fprintf(stderr, "%s: %s\n", terminalText(found.front().name).c_str(),
                 terminalText(where(found.front())).c_str());
    return where(found.front());
}

// Every plugin installed, a line each: FORMAT KIND NAME WHERE, the kind of a VST library as its
// probe finds it ("?" when it is no plugin), in a worker unless inProcess. Instruments only
// unless all.
int list(bool all, bool inProcess) {
    dumpSettings settings;
    if (!inProcess)
        settings.workerProgram = siblingProgram("kelvanorix-worker");
    for (const installedPlugin& p : scanPlugins(settings, pluginFolders())) {
        if (p.kind != kindInstrument && !all)
            continue;
        const char* const kindText = p.kind == kindInstrument ? "instrument"
                                     : p.kind == kindEffect   ? "effect"
                                                              : "?";
        // A text that names the plugin, and the bundle of one named by its URI alone.
        const std::string named = referenceText(p.plugin);
        const std::string where = named == p.plugin.id ? named + " (" + p.plugin.path + ")" : named;
        std::fprintf(ownOutput, "%s\t%s\t%s\t%s\n", formatName(p.plugin).c_str(), kindText,
                     terminalText(p.name).c_str(), terminalText(where).c_str());
    }
    std::fflush(ownOutput);
    return 0;
}

// Where the dump's plugin computes: in worker processes unless --in-process; id names the plugin
// of a module holding several.
workerSetup workersFor(bool inProcess, const std::string& wine, bool instrumentsOnly,
                       const std::string& id) {
    workerSetup setup;
    setup.pluginId = id;
    if (!inProcess)
        setup.worker = siblingProgram("kelvanorix-worker");
    setup.wine = wine;
    setup.instrumentsOnly = instrumentsOnly;
    setup.showStep = [](const std::string& step) { std::fprintf(stderr, "%s\n", step.c_str()); };
    return setup;
}

// Every parameter: "param 3: Cutoff = 0.5 (1200 Hz)", its value from 0 to 1 and the plugin's
// own text of it.
void listParameters(machineBody& machine) {
    for (int i = 0; i < machine.nParams; ++i) {
        const parameter& p = machine.params[static_cast<std::size_t>(i)];
        // Zeroed first, so a plugin that writes nothing shows an empty text rather than what was
        // on the stack.
        char display[512] = {};
        machine.getParameterDisplay(i, display);
        // Ends the text within the buffer even when the plugin filled it without a terminator.
        display[sizeof display - 1] = '\0';
        std::string shown = display;
        // The unit follows the value after a space, "1200" and "Hz" giving "1200 Hz". When the
        // plugin gave no text the unit stands alone, without a leading space.
        if (*p.label)
            shown += std::string(shown.empty() ? "" : " ") + p.label;
        std::fprintf(ownOutput, "param %d: %s = %g (%s)\n", i, terminalText(p.name).c_str(),
                     static_cast<double>(machine.getParameter(i)), terminalText(shown).c_str());
    }
}

int info(const std::string& named, const std::string& id, bool inProcess, const std::string& wine,
         bool withParams, const externalOptions& external) {
    const bool isExternal = named == "external";
    const std::string plugin = isExternal ? externalText(external) : pluginNamed(named, inProcess);
    dumpSettings settings;
    spareWorkers spares;
    machineHost host{pluginMachines()};
    if (!loadForDumps(host, spares, plugin, workersFor(inProcess, wine, false, id), settings))
        return exitFailed;
    const machineBody& machine = *host.machineAt(machineHost::masterSlot);
    std::fprintf(ownOutput, "name: %s\n", terminalText(machine.name).c_str());
    std::fprintf(ownOutput, "kind: %s\n", machine.kind == kindInstrument ? "instrument" : "effect");
    if (const std::string said = machine.remark(); !said.empty())
        std::fprintf(ownOutput, "%s\n", said.c_str());
    std::fprintf(ownOutput, "parameters: %d\n", machine.nParams);
    std::fprintf(ownOutput, "programs: %d\n", machine.nPrograms);
    for (int i = 0; i < machine.nPrograms; ++i)
        std::fprintf(
            ownOutput, "%d: %s\n", i,
            terminalText(machine.programNames[static_cast<std::size_t>(i)].data()).c_str());
    if (withParams)
        listParameters(*host.machineAt(machineHost::masterSlot));
    std::fflush(ownOutput);
    return 0;
}

// Why the key switches cannot be: one key for each program from --keyswitch on.
constexpr const char* switchesText = "--keyswitch needs a key for each program, from it up to key "
                                     "127 at most, below or above the notes recorded";

// Everything but the base name, checked before the plugin is loaded.
dumpSettings settingsFrom(const dumpOptions& o) {
    dumpSettings s;
    const int start = noteOrThrow(o.from);
    const int end = o.to ? noteOrThrow(*o.to) : start;
    if (o.velocities) {
        const valueList layers = parseVelocities(*o.velocities);
        if (!layers.error.empty())
            throw usageError{layers.error};
        s.velocities = layers.values;
    }
    if (o.velocityLayerCount) {
        const valueList range = parseVelocityRange(o.velocityRange);
        if (!range.error.empty())
            throw usageError{range.error};
        const velocityResponse response =
            o.velocityResponse == "exp"   ? velocityResponse::exponential
            : o.velocityResponse == "log" ? velocityResponse::logarithmic
                                          : velocityResponse::linear;
        const valueList layers =
            velocityLayers(*o.velocityLayerCount, response, range.values[0], range.values[1]);
        if (!layers.error.empty())
            throw usageError{layers.error};
        s.velocities = layers.values;
    }
    s.startNoteIndex = start % 12;
    s.startOctaveIndex = start / 12 - 1;
    s.endNoteIndex = end % 12;
    s.endOctaveIndex = end / 12 - 1;
    s.singleNote = !o.to;
    s.velocity = o.velocity;
    s.noteStep = o.step;
    s.roundRobins = o.roundRobins;
    s.keyDownMs = o.keyDownMs;
    s.noteTimeMs = o.noteMs;
    s.maxNoteMs = o.maxNoteMs;
    s.maxRecordings = o.maxRecordings;
    s.texts = o.texts;
    if (o.keyswitch) {
        if (std::ranges::none_of(formatsNamed(o.format), [](outputFormat format) {
                return factsOf(format).switchesPrograms;
            }))
            throw usageError{"--keyswitch is for SFZ and Decent Sampler files"};
        s.keyswitchFirst = noteOrThrow(*o.keyswitch);
    }
    switch (checkSettings(s)) {
    case settingsFault::startAboveEnd:
        throw usageError{"the start note " + o.from + " lies above the end note " + *o.to};
    case settingsFault::velocityOutOfRange:
        throw usageError{"the velocity must be from 1 to 127"};
    case settingsFault::stepOutOfRange:
        throw usageError{"--step must be from 1 to 12"};
    case settingsFault::negativeKeyDown:
        throw usageError{"--keydown-ms cannot be negative"};
    case settingsFault::negativeNoteTime:
        throw usageError{"--note-ms cannot be negative"};
    case settingsFault::noLongestNote:
        throw usageError{"--max-note-ms must be above 0"};
    case settingsFault::takesOutOfRange:
        throw usageError{"--round-robin must be from 1 to " + std::to_string(mostRoundRobins)};
    case settingsFault::tooManyRecordings:
        throw usageError{tooManyRecordingsText(s, "--max-recordings")};
    case settingsFault::switchesOutOfRange:
        throw usageError{switchesText};
    case settingsFault::none:
        break;
    }
    if (!o.dryRun) // a dry run makes nothing
        createMissingFolder(o.out);
    if (!fs::is_directory(statusOf(o.out, "output folder")))
        throw usageError{"the output folder \"" + o.out + "\" is not a folder"};
    s.detectNoteEnd = o.detectEnd;
    s.outDirectory = o.out;
    // The parser took only lists of the table's names.
    const std::vector<outputFormat> formats = formatsNamed(o.format);
    s.format = formats.front();
    s.alsoFormats.assign(formats.begin() + 1, formats.end());
    s.findLoops = o.loop == "auto";
    if (o.maxKeyDownMs < 0)
        throw usageError{"--max-keydown-ms cannot be negative"};
    s.maxKeyDownMs = o.maxKeyDownMs;
    s.releaseSamples = o.releaseSamples;
    s.multisampleFolder = o.multisampleFolder;
    s.removeDc = o.removeDc;
    s.velocityTrack = choiceNamed(trackingChoices, o.velocityTracking);
    s.samples = choiceNamed(sampleFormatChoices, o.bits);
    if (!samplesFit(s))
        throw usageError{"a bank holds 16 or 24 bits; --bits 32f is for WAV and SFZ files"};
    s.sampleRate = o.rate;
    s.rateChosen = o.rateGiven;
    s.normalize = choiceNamed(normalizationChoices, o.normalize);
    s.endThresholdDb = o.endThreshold;
    s.relativeEnd = o.relative;
    s.silentGap = o.gap == "silent";
    if (o.name) {
        s.outBaseName = *o.name;
        if (s.outBaseName.empty())
            throw usageError{"the base name cannot be empty"};
        if (const std::string problem = baseNameProblem(s.outBaseName, formatsOf(s));
            !problem.empty())
            throw usageError{problem};
    }
    // What a format cannot hold is known from the options: said before the plugin is loaded.
    if (const std::string problem = refusalOf(s); !problem.empty())
        throw usageError{problem};
    return s;
}

// Selects the program --program names, as the window's preset list does; answers its number
// and name.
std::pair<int, std::string> selectProgram(machineBody& machine, const std::string& text) {
    // The text may be a number, a name or the start of one; an error, such as a text that fits no
    // program, becomes a usage error.
    const programChoice choice = findProgram(text, programNamesOf(machine));
    if (!choice.error.empty())
        throw usageError{choice.error};
    // A plugin without programs has nothing to set and goes by its own name. The number 0 is then
    // only a filler: the callers look at nPrograms and use -1 in its place.
    if (machine.nPrograms == 0)
        return {0, machine.name};
    // Changes the loaded plugin itself, not just the settings, so what is read from the machine
    // afterwards reflects this program.
    machine.setProgram(choice.program);
    const std::string name = machine.programNames[static_cast<std::size_t>(choice.program)].data();
    std::fprintf(stderr, "%s\n", terminalText(programLabel(choice.program, name)).c_str());
    return {choice.program, name};
}

// The programs of --programs; the base name of a bank of several is the plugin's.
void choosePrograms(const dumpOptions& options, const machineBody& machine,
                    dumpSettings& settings) {
    const valueList programs = parsePrograms(*options.programs, programNamesOf(machine));
    if (!programs.error.empty())
        throw usageError{programs.error};
    settings.programs = programs.values;
    const int first = programs.values.front();
    // A name from --name is already in the settings and is kept. Otherwise one program gives its
    // own name, and several give a bank's name built from the plugin and the first program.
    if (!options.name)
        settings.outBaseName = programs.values.size() > 1 ? bankBaseName(machine, first)
                                                          : programBaseName(machine, first);
}

// The sound of --sound and --param for machine's plugin. The preset file the dump gives its
// plugin is a copy of its own in copy, read and checked once: a file changed while the dump
// runs changes nothing.
void chooseSound(const dumpOptions& options, const machineBody& machine, dumpSettings& settings,
                 std::unique_ptr<temporaryFile>& copy) {
    // Values are added in the order of the options, and each name is looked up in the loaded
    // plugin, which is why this cannot be checked before it loads.
    for (const std::string& text : options.params) {
        const parameterChoice choice = findParameter(text, machine);
        if (!choice.error.empty())
            throw usageError{choice.error};
        settings.parameterValues.push_back(choice.value);
    }
    if (!options.sound)
        return;
    const std::string& path = *options.sound;
    statusOf(path, "sound file");
    std::optional<soundState> sound;
    // Fills both sound, which says whether the file is a bank, and copy. The hint about
    // --ignore-plugin-id hangs on the words "plugin with ID" in the error, so rewording that
    // message where it is made would lose the hint.
    if (const std::string error = copySoundFile(path, machine, options.ignorePluginId, sound, copy);
        !error.empty())
        throw usageError{"cannot use the sound file \"" + path + "\": " + error +
                         (error.find("plugin with ID") != std::string::npos
                              ? " (--ignore-plugin-id uses it all the same)"
                              : "")};
    // With one program's sound there is nothing for the other programs to take theirs from.
    if (!sound->bank && options.programs)
        throw usageError{"the sound file \"" + path +
                         "\" holds one program's sound: use --program with it, or a bank "
                         "file (.fxb) with --programs"};
    // The settings hold only the copy's path, so the caller has to keep copy alive for as long as
    // it uses them.
    settings.soundFile = copy->path();
}

// The files of a dump but the sound file it was given: keeping the dump's sound beside its
// files writes that file again with what it held.
std::vector<std::string> sansSoundGiven(std::vector<std::string> files,
                                        const std::optional<std::string>& sound) {
    std::error_code error;
    // Compares the files themselves rather than their names, so "out/Lead.fxp" and
    // "./out/Lead.fxp" count as one. A file that does not exist yet matches nothing and stays in
    // the list, as the error is ignored.
    if (sound)
        std::erase_if(files,
                      [&](const std::string& file) { return fs::equivalent(file, *sound, error); });
    return files;
}

// A dump replaces its own earlier files unasked, and no other plugin's or program's without
// --overwrite: two plugins whose programs share a name would otherwise overwrite each other.
void refuseOthersFiles(const std::vector<writerRecord::otherFile>& others) {
    if (others.empty())
        return;
    // Enough names to recognise the files by without filling the screen: of five files three are
    // named, followed by "and 2 more".
    constexpr std::size_t named = 3;
    std::string text = "the output folder holds " + std::to_string(others.size()) +
                       (others.size() == 1 ? " file" : " files") +
                       " of this dump's names that another plugin or program wrote: ";
    for (std::size_t i = 0; i < std::min(named, others.size()); ++i)
        text += (i > 0 ? ", \"" : "\"") + fs::path(others[i].path).filename().string() + "\" (" +
                others[i].writer + ")";
    if (others.size() > named)
        text += " and " + std::to_string(others.size() - named) + " more";
    throw usageError{text + "; give another --name or --out, or --overwrite to replace them"};
}

// A manifest written over one of the dump's own files would lose that file once the dump
// had written it: refused before anything is recorded.
void refuseManifestAmongFiles(const std::string& manifest, const dumpSettings& settings,
                              const dumpPlan& plan) {
    // The plan's files do not include the sound kept beside them, so both names it could have are
    // added, whichever of them this dump would write.
    std::vector<std::string> files = plan.outputFiles(settings);
    for (const char* sound : {".fxp", ".fxb"})
        files.push_back(joinPath(settings.outDirectory, settings.outBaseName + sound));
    std::error_code ignored;
    // Resolves links and dots in the part of the path that exists and takes the rest as written,
    // so "out/../out/a.wav" is found equal to "out/a.wav" before either file is there.
    const fs::path where = fs::weakly_canonical(fs::absolute(manifest), ignored);
    for (const std::string& file : files)
        if (fs::weakly_canonical(fs::absolute(file), ignored) == where)
            throw usageError{"the manifest \"" + manifest +
                             "\" would be written over a file of "
                             "the dump"};
}

// A stopped dump's finished recordings are kept: the user learns how to go on from them.
void sayResumable(const finishedRecordings& record, std::size_t planned) {
    if (const std::size_t finished = record.count(); finished > 0)
        printMessage(std::to_string(finished) + " of the " + std::to_string(planned) +
                         " recordings are finished; the same dump with --resume records only "
                         "the rest",
                     "");
}

// The check of the instruments a dump of settings wrote, against the plugin in slot 0 of host:
// its summary on standard error, its report beside them. A run that could not check exits 1, as
// does a failed criterion with --check-strict.
int checkMade(machineHost& host, spareWorkers& spares, cliObserver& observer,
              const dumpSettings& settings, const dumpOptions& options, int program,
              const std::string& programName) {
    checkResult result;
    std::string error;
    observer.beginStage("check: ");
    const bool checked = checkInstruments(host, &spares, settings,
                                          {options.plugin, program, programName, options.sfizz},
                                          observer, result, error);
    if (result.stopped) {
        printMessage("the check was stopped; no report was written", "");
        return exitSignalBase + observer.stopSignal();
    }
    // A line at a time: the text's own line ends are no controls to escape.
    const std::string summary = checkSummaryText(result);
    for (std::size_t from = 0; from < summary.size();) {
        const std::size_t end = std::min(summary.find('\n', from), summary.size());
        std::fprintf(stderr, "%s\n", terminalText(summary.substr(from, end - from)).c_str());
        from = end + 1;
    }
    if (!checked) {
        printMessage("the check failed: " + error, "");
        return exitFailed;
    }
    const bool passed = result.passed();
    const std::string report =
        joinPath(settings.outDirectory, settings.outBaseName + ".check.json");
    std::fprintf(stderr, "check: %s; the report is in \"%s\"\n",
                 passed ? "the instrument plays like the plugin"
                        : "the instrument differs from the plugin",
                 terminalText(report).c_str());
    if (const std::string why = writeCheckPage(report); !why.empty()) {
        printMessage("the check's page cannot be written: " + why, "");
        return exitFailed;
    }
    if (const std::string page = checkPagePath(report); !page.empty())
        std::fprintf(stderr, "check: its page is \"%s\"\n", terminalText(page).c_str());
    return passed || !options.checkStrict ? 0 : exitFailed;
}

int dump(dumpOptions options) {
    const bool external = options.plugin == "external";
    if (options.rateGiven)
        options.external.rate = options.rate;
    options.plugin =
        external ? externalText(options.external) : pluginNamed(options.plugin, options.inProcess);
    dumpSettings settings = settingsFrom(options);
    if (options.resume)
        settings.resume = resumption::recordRest;
    settings.jobs = options.jobs > 0
                        ? options.jobs
                        : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    settings.pluginTimeoutSeconds = options.pluginTimeout;
    // The check records the plugin again in the dump's workers.
    settings.keepWorkers = options.check || options.checkOnly;
    // Its stop handlers are in place before the plugin loads: a Ctrl+C while a worker loads it
    // stops the dump as cleanly as one while it records.
    cliObserver observer(ownOutput);
    spareWorkers spares;
    machineHost host{pluginMachines()};
    wavWriter wavOut;
    workerSetup setup = workersFor(options.inProcess, options.wine, true, options.id);
    setup.stopRequested = [&observer] { return observer.stopRequested(); };
    // No more than the recordings the options ask for: the programs chosen once it has loaded
    // can only add to them.
    setup.dumpWorkers =
        static_cast<int>(std::min<long long>(settings.jobs, recordingCount(settings)));
    if (!loadForDumps(host, spares, options.plugin, setup, settings)) {
        if (observer.stopSignal() == 0)
            return exitFailed;
        printMessage("stopped while the plugin loaded", "");
        return exitSignalBase + observer.stopSignal();
    }
    machineBody& machine = *host.machineAt(machineHost::masterSlot);
    if (const std::string said = machine.remark(); !said.empty())
        std::fprintf(stderr, "%s\n", said.c_str());
    int program = -1;
    std::string whyNot;
    const pluginKind* const kind = kindOf(referenceFor(options.plugin, whyNot));
    if (options.programs) {
        choosePrograms(options, machine, settings);
    } else if (!options.programGiven && kind && kind->keepsItsSoundUnasked()) {
        if (!options.name)
            settings.outBaseName = programBaseName(machine, -1);
    } else {
        const auto [number, name] = selectProgram(machine, options.program);
        program = machine.nPrograms > 0 ? number : -1;
        if (!options.name)
            settings.outBaseName = machine.nPrograms > 0 ? programBaseName(machine, number)
                                                         : safeBaseName(name, number);
    }
    std::unique_ptr<temporaryFile> soundCopy;
    chooseSound(options, machine, settings, soundCopy);
    // Counted before the plan is made: a plan of every program of a large bank may not fit.
    if (recordingCount(settings) > settings.maxRecordings)
        throw usageError{tooManyRecordingsText(settings, "--max-recordings")};
    if (!switchesFit(settings))
        throw usageError{switchesText};
    // The programs chosen may be more than a format holds (a multisample folder holds one).
    if (const std::string problem = refusalOf(settings); !problem.empty())
        throw usageError{problem};
    const dumpPlan plan = planOf(settings, machine);
    if (options.checkOnly)
        return checkMade(
            host, spares, observer, settings, options, program,
            program >= 0 ? machine.programNames[static_cast<std::size_t>(program)].data() : "");
    if (options.manifest)
        refuseManifestAmongFiles(*options.manifest, settings, plan);
    const std::vector<std::string> files = filesOfDump(settings, plan);
    const dumpWriter writer(writerText(machine, settings), settings, plan);
    writerRecord writers(settings.outDirectory);
    if (!options.overwrite && !options.planned)
        refuseOthersFiles(writers.othersAmong(sansSoundGiven(files, options.sound), writer));
    if (options.dryRun) {
        std::fprintf(ownOutput, "recordings: %zu\ntakes: %d\n", plan.recordings.size(),
                     settings.roundRobins);
        return 0;
    }
    soundKeeper sound(settings, spares, program);
    sound.beforeDump();
    observer.reportLoops = settings.findLoops;
    observer.keepsRecordings = options.manifest.has_value();
    const auto started = std::chrono::steady_clock::now();
    const dumpResult result = dumpEngine(host, wavOut, observer, &spares).run(settings);
    dumpFacts facts{
        options.plugin, program,
        program >= 0 ? machine.programNames[static_cast<std::size_t>(program)].data() : "", ""};
    // A sound that could not be kept fails the dump, which keeps its recordings; an incomplete
    // dump's files are what they are, and the sound beside them is the one they hold.
    const bool made = result == dumpResult::written || result == dumpResult::incomplete;
    bool soundLost = false;
    if (made && sound.keeps()) {
        std::string error;
        if (const std::string path = sound.afterDump(machine, error); error.empty()) {
            observer.fileWritten(path);
            facts.state = path;
        } else {
            printMessage("Cannot write the file \"" + path + "\": " + error + ".", "");
            soundLost = true;
        }
    }
    observer.listFiles();
    // Written last, so a manifest says the files it names are complete (an incomplete dump's
    // too: what it lacks, the manifest lacks).
    if (made && options.manifest) {
        const fs::path where = fs::absolute(*options.manifest);
        if (const std::string error =
                writeStaged(where.parent_path().string(), where.filename().string(),
                            dumpManifestText(settings, plan, observer.recordings,
                                             observer.removedFiles, facts));
            !error.empty()) {
            printMessage("Cannot write the file \"" + *options.manifest + "\": " + error + ".", "");
            return exitFailed;
        }
    }
    if (!observer.written.empty() && !options.planned)
        if (const std::string error = writers.note(observer.written, writer); !error.empty())
            printMessage("Cannot note who wrote the files in \"" + settings.outDirectory +
                             "\": " + error + ".",
                         "");
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    if (made || result == dumpResult::stopped || result == dumpResult::failed)
        std::fprintf(stderr, "%s\n", observer.summary(settings.outDirectory, took.count()).c_str());
    if (result == dumpResult::written && !soundLost && options.check)
        return checkMade(host, spares, observer, settings, options, program, facts.programName);
    switch (result) {
    case dumpResult::written:
        return soundLost ? exitFailed : 0;
    case dumpResult::nothingToWrite:
        return 0;
    case dumpResult::stopped:
        printMessage("stopped; the unfinished file was removed", "");
        sayResumable(finishedRecordings(settings, plan, writerText(machine, settings)),
                     plan.recordings.size());
        return exitSignalBase + observer.stopSignal();
    default:
        return exitFailed;
    }
}

// save-sound: the sound of a program, with --sound and --param, as a preset file at out (a bank
// of every program when out ends in .fxb).
int saveSound(dumpOptions options, const std::string& out) {
    options.plugin = pluginNamed(options.plugin, options.inProcess);
    dumpSettings settings;
    spareWorkers spares;
    machineHost host{pluginMachines()};
    if (!loadForDumps(host, spares, options.plugin,
                      workersFor(options.inProcess, options.wine, false, options.id), settings))
        return exitFailed;
    machineBody& machine = *host.machineAt(machineHost::masterSlot);
    const auto [number, name] = selectProgram(machine, options.program);
    std::unique_ptr<temporaryFile> soundCopy;
    chooseSound(options, machine, settings, soundCopy);
    const bool bank = fs::path(out).extension() == ".fxb";
    const int program = machine.nPrograms > 0 ? number : -1;
    if (const std::string error =
            kelvanorix::saveSound(machine, spares, settings, program, bank, out);
        !error.empty()) {
        printMessage("Cannot write the file \"" + out + "\": " + error + ".", "");
        return exitFailed;
    }
    std::fprintf(ownOutput, "%s\n", out.c_str());
    std::fflush(ownOutput);
    return 0;
}

// The options of PLUGIN "external", on command.
void externalCommandOptions(CLI::App* command, externalOptions& options) {
    command->add_option("--midi-out", options.midiOut,
                        "external: the MIDI input that plays the instrument (JACK's port, or "
                        "ALSA's sequencer port, by its name or a part of it)");
    command->add_option("--audio-in", options.audioIn,
                        "external: the JACK audio output(s) it is recorded from, PORT[,PORT], "
                        "or ALSA's capture device");
    command
        ->add_option("--audio-system", options.audioSystem,
                     "external: jack (ports by JACK's names, default) or alsa (an ALSA sequencer "
                     "port for --midi-out, a capture device for --audio-in)")
        ->check(CLI::IsMember({"jack", "alsa"}));
    command->add_option("--midi-channel", options.channel, "external: 1 to 16 (default 1)")
        ->check(CLI::Range(1, 16));
    command
        ->add_option("--settle-ms", options.settleMs,
                     "external: the wait after a program change (default 500)")
        ->check(CLI::NonNegativeNumber);
    command
        ->add_option("--pre-roll-ms", options.preRollMs,
                     "external: kept before each note's onset (default 5)")
        ->check(CLI::NonNegativeNumber);
    command->add_option("--send", options.send,
                        "external: messages sent first, \"cc 74 20; pc 3\"");
    command->add_option("--sysex", options.sysex,
                        "external: a file of system exclusive messages sent first (repeatable)");
    command->add_option("--bank-select", options.bankSelect,
                        "external: MSB[,LSB] sent before each program change");
    command->add_option("--program-names", options.programNames,
                        "external: a file of the programs' names, one a line, from program 0");
}

} // namespace

int main(int argc, char** argv) {
    // A dump a catalogue's run started ends with that run, however the run ends.
    if (!endWithStarter())
        return exitFailed;
    offerHeadlessDisplay();
    setupFloatingPoint();
    setMessageHandler(printMessage);
#ifdef SIGXFSZ
    // A file-size limit makes the write fail, with a message, instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    CLI::App app{
        "Kelvanorix: samples a VST 2.x, VST3, CLAP or LV2 instrument into WAV files, a SoundFont "
        "bank or an SFZ instrument.",
        commandName};
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string(commandName) + " " + programVersion);
    bool verbose = false;
    app.add_flag("--verbose", verbose, "show the host's diagnostic lines on standard error");

    std::string infoPlugin;
    bool infoInProcess = false;
    CLI::App* infoCommand = app.add_subcommand("info", "show a plugin's name, kind and programs");
    infoCommand->add_option("PLUGIN", infoPlugin, pluginHelp)->required();
    std::string infoId;
    infoCommand->add_option("--id", infoId, idHelp);
    infoCommand->add_flag("--in-process", infoInProcess,
                          "load the plugin only here, not in a worker first");
    std::string infoWine;
    infoCommand->add_option("--wine", infoWine, wineHelp);
    externalOptions infoExternal;
    externalCommandOptions(infoCommand, infoExternal);
    bool infoParams = false;
    infoCommand->add_flag(
        "--params", infoParams,
        "list the parameters, each with its value (0 to 1) and the plugin's text");

    bool listAll = false;
    CLI::App* listCommand = app.add_subcommand(
        "list", "list the instruments installed: VST 2 (in VST_PATH, else ~/.vst, /usr/lib/vst and "
                "/usr/local/lib/vst), VST3 (VST3_PATH, else ~/.vst3, /usr/lib/vst3 and "
                "/usr/local/lib/vst3), CLAP (CLAP_PATH, else ~/.clap, /usr/lib/clap and "
                "/usr/local/lib/clap) and LV2 (in LV2_PATH, else lilv's folders)");
    listCommand->add_flag("--all", listAll, "list effects too");
    bool listInProcess = false;
    listCommand->add_flag("--in-process", listInProcess,
                          "probe the VST, VST3 and CLAP libraries here, not in a worker");

    dumpOptions o;
    CLI::App* dumpCommand = app.add_subcommand("dump", "record notes of a plugin's program");
    dumpCommand->add_option("PLUGIN", o.plugin, pluginHelp)->required();
    dumpCommand->add_option("--id", o.id, idHelp);
    externalCommandOptions(dumpCommand, o.external);
    CLI::Option* program = dumpCommand->add_option(
        "--program", o.program,
        "program number, or name: whole or a start only one program has (default 0; an "
        "external instrument is sent no program change without it)");
    dumpCommand->add_option("--from", o.from, "start note, e.g. C3, F#4, Bb3 or 48 (default C3)");
    dumpCommand->add_option("--to", o.to, "end note; without it a single note is recorded");
    CLI::Option* velocity =
        dumpCommand->add_option("--velocity", o.velocity, "1 to 127 (default 127)");
    dumpCommand->add_option("--keydown-ms", o.keyDownMs, "key-down time (default 1000)");
    CLI::Option* noteMs = dumpCommand->add_option(
        "--note-ms", o.noteMs, "note time, used with --no-detect-end (default 2000)");
    dumpCommand->add_flag("--detect-end,!--no-detect-end", o.detectEnd,
                          "end each note after 101 silent blocks (default), or record each note "
                          "for --note-ms; the last one given counts");
    dumpCommand->add_option("--max-note-ms", o.maxNoteMs,
                            "longest note with detection (default 60000)");
    dumpCommand
        ->add_option("--format", o.format,
                     formatNames() + ", or several with commas, recorded once (default sf2)")
        ->check(CLI::Validator(
            [](const std::string& list) {
                return formatsNamed(list).empty() ? "not " + formatNames() + ": " + list
                                                  : std::string();
            },
            "FORMAT[,FORMAT...]"));
    dumpCommand->add_option("--bits", o.bits, "16, 24 or 32f (default 16; a bank takes 16 or 24)")
        ->check(CLI::IsMember(choiceNames(sampleFormatChoices)));
    dumpCommand
        ->add_option("--rate", o.rate,
                     "44100, 48000, 88200 or 96000 (default 44100; an external instrument's "
                     "default is its audio system's rate)")
        ->check(CLI::IsMember({44100, 48000, 88200, 96000}))
        ->each([&o](const std::string&) { o.rateGiven = true; });
    dumpCommand
        ->add_option("--normalize", o.normalize,
                     "off, bank (one gain: the loudest peaks at -1 dBFS) or note (each to -1 dBFS)")
        ->check(CLI::IsMember(choiceNames(normalizationChoices)));
    dumpCommand
        ->add_option("--end-threshold", o.endThreshold,
                     "note-end detection: silence is at or below DB dBFS (default -40)")
        ->check(CLI::Range(-200.0, 0.0));
    dumpCommand->add_flag("--relative", o.relative,
                          "the end threshold counts below the recording's own peak");
    dumpCommand
        ->add_option("--gap", o.gap,
                     "full: flush 1024 blocks after each note; silent: until 101 blocks are below "
                     "-96 dBFS (default full)")
        ->check(CLI::IsMember({"full", "silent"}));
    dumpCommand->add_option("--out", o.out, "output folder (default: the current folder)");
    dumpCommand->add_option("--name", o.name,
                            "base file name (default: the program's name; with several "
                            "programs the plugin's for a bank, each program's for its WAV files)");
    dumpCommand
        ->add_option("--jobs", o.jobs,
                     "worker processes recording at once (default 0: one per core)")
        ->check(CLI::Range(0, 256));
    dumpCommand->add_flag("--in-process", o.inProcess,
                          "record in this process rather than in workers");
    dumpCommand
        ->add_option("--plugin-timeout", o.pluginTimeout,
                     "seconds a worker may go silent before it is ended (default 60)")
        ->check(CLI::Range(1, 86400));
    dumpCommand->add_option("--wine", o.wine, wineHelp);
    dumpCommand->add_option("--step", o.step,
                            "record every Nth note from --from, and --to (1 to 12, default 1)");
    CLI::Option* layers = dumpCommand->add_option(
        "--velocities", o.velocities,
        "velocity layers, rising, such as 40,80,127 (instead of --velocity)");
    CLI::Option* layerCount = dumpCommand->add_option(
        "--velocity-layers", o.velocityLayerCount,
        "this many velocity layers, 1 to 16, spread over --velocity-range as "
        "--velocity-response says (instead of --velocities)");
    CLI::Option* response =
        dumpCommand
            ->add_option("--velocity-response", o.velocityResponse,
                         "how --velocity-layers spread: evenly (linear, default), more near the "
                         "top (exp) or near the bottom (log)")
            ->check(CLI::IsMember({"linear", "exp", "log"}));
    CLI::Option* range = dumpCommand->add_option(
        "--velocity-range", o.velocityRange,
        "the velocities --velocity-layers spread over, LOW-HIGH (default 1-127)");
    dumpCommand
        ->add_option("--round-robin", o.roundRobins,
                     "record this many takes of every note and layer, 1 to 8, for a player to "
                     "alternate (WAV, SFZ and Decent Sampler; a bank keeps one)")
        ->check(CLI::Range(1, mostRoundRobins));
    CLI::Option* programs = dumpCommand->add_option(
        "--programs", o.programs, "programs to record in turn, such as 0-3,7, or all");
    dumpCommand
        ->add_option("--loop", o.loop,
                     "auto: find a sustain loop in each bank recording (default off)")
        ->check(CLI::IsMember({"auto", "off"}));
    dumpCommand->add_flag("--multisample-folder", o.multisampleFolder,
                          "with --format multisample: a folder BASE.multisample of multisample.xml "
                          "and the WAV files, in place of the archive");
    dumpCommand->add_flag("--release-samples", o.releaseSamples,
                          "SFZ and Decent Sampler: each recording's release also as a sample "
                          "of its own, played when the key is let go");
    dumpCommand->add_option("--max-keydown-ms", o.maxKeyDownMs,
                            "with loops, hold a note still sounding at its key-down time until "
                            "it can be looped or has died below the end threshold, up to this "
                            "long (default 20000)");
    dumpCommand->add_option(
        "--keyswitch", o.keyswitch,
        "SFZ and Decent Sampler: several programs in one file, chosen by keys from this one up "
        "(below or above the notes recorded), in place of a file for each program");
    dumpCommand->add_option("--author", o.texts.author,
                            "who made the library, in every file that says so (the bank's "
                            "engineers, the WAV files' artist, a comment in SFZ and Decent "
                            "Sampler files)");
    dumpCommand->add_option("--copyright", o.texts.copyright,
                            "the library's copyright, in every file that says so");
    dumpCommand->add_option("--comment", o.texts.comment,
                            "a comment on the library, in every file that says so");
    dumpCommand
        ->add_option("--max-recordings", o.maxRecordings,
                     "refuse a dump of more recordings than this (default 1000000)")
        ->check(CLI::PositiveNumber);
    dumpCommand->add_flag("--remove-dc", o.removeDc,
                          "take each recording's DC offset away with a high-pass at 5 Hz");
    dumpCommand
        ->add_option("--velocity-tracking", o.velocityTracking,
                     "on: the player makes softer notes quieter; off: each recording plays at its "
                     "recorded level; auto: as loud as the plugin played each velocity, measured "
                     "(default)")
        ->check(CLI::IsMember(choiceNames(trackingChoices)));
    const auto soundOptions = [&o](CLI::App* command) {
        command->add_option("--sound", o.sound,
                            "a preset file to record: a program (.fxp), or a bank (.fxb) whose "
                            "program --program or --programs chooses");
        command->add_option("--param", o.params,
                            "NAME=VALUE or INDEX=VALUE: a parameter set, from 0 to 1, after the "
                            "program and the sound file (repeatable)");
        command->add_flag("--ignore-plugin-id", o.ignorePluginId,
                          "use a sound file made for another plugin ID");
    };
    soundOptions(dumpCommand);
    dumpCommand->add_option("--manifest", o.manifest,
                            "write FILE last: a JSON line for each recording (its note, velocity, "
                            "take, file, frames, peak, loop and note-off)");
    dumpCommand->add_flag("--resume", o.resume,
                          "record only what a stopped dump of the same settings into the same "
                          "folder did not finish, taking the recordings it finished from their "
                          "files");
    dumpCommand->add_flag("--overwrite", o.overwrite,
                          "replace files of the dump's names that another plugin or program "
                          "wrote (a dump replaces its own earlier files without it)");
    // Given by the catalogue's run to its dumps alone.
    dumpCommand->add_flag("--catalogue-unit", o.planned)->group("");
    dumpCommand->add_flag("--dry-run", o.dryRun,
                          "say how many recordings the dump makes, and record none");
    dumpCommand->add_flag("--check", o.check,
                          "then play the instruments it wrote in a player beside the plugin, note "
                          "by note, and write BASE.check.json (kelvanorix-cli check does this "
                          "alone)");
    dumpCommand->add_flag("--check-strict", o.checkStrict,
                          "with --check or check: exit 1 when a criterion fails");
    dumpCommand->add_option("--sfizz", o.sfizz,
                            "with --check or check: the sfizz_render that plays SFZ files "
                            "(default: sfizz_render on the PATH)");
    dumpCommand->add_flag("--check-only", o.checkOnly)->group("");

    // For the list of commands alone: `check` is parsed as `dump --check-only` (above).
    app.add_subcommand("check", "play the instruments a dump of the same options wrote beside "
                                "the plugin, note by note (the options of dump)");

    std::string jobFile;
    int shardCount = 1;
    CLI::App* planCommand = app.add_subcommand(
        "plan", "say how many recordings a catalogue job makes, and how its shards share them");
    planCommand->add_option("JOB", jobFile, "the job file (JSON)")->required();
    planCommand->add_option("--shards", shardCount, "the shards to share it (default 1)")
        ->check(CLI::Range(1, 100000));
    bool replacePlan = false;
    planCommand->add_flag("--replace", replacePlan,
                          "plan a changed job again: units it changes are recorded again");
    std::string shard = "0/1";
    int runJobs = 0;
    CLI::App* runCommand = app.add_subcommand(
        "run", "record a catalogue job's programs, or one shard of them, each complete");
    runCommand->add_option("JOB", jobFile, "the job file (JSON)")->required();
    runCommand->add_option("--shard", shard, "K/N: the K-th of N shards, from 0 (default 0/1)");
    runCommand
        ->add_option("--jobs", runJobs,
                     "worker processes recording at once (default 0: one per core)")
        ->check(CLI::Range(0, 256));
    CLI::App* mergeCommand = app.add_subcommand(
        "merge", "write a catalogue's manifest once every program of its job is recorded");
    mergeCommand->add_option("JOB", jobFile, "the job file (JSON)")->required();
    bool mergePartial = false;
    mergeCommand->add_flag("--partial", mergePartial,
                           "write the manifest of what is complete, and failures.jsonl of the "
                           "rest, and fail");

    std::string soundOut;
    CLI::App* saveCommand = app.add_subcommand(
        "save-sound", "write a program's sound, with --sound and --param, as a preset file");
    saveCommand->add_option("PLUGIN", o.plugin, pluginHelp)->required();
    saveCommand->add_option("--id", o.id, idHelp);
    saveCommand
        ->add_option("OUT", soundOut,
                     "the preset file: .fxp, or .fxb for every program (.vstpreset for "
                     "a VST3 plugin)")
        ->required();
    saveCommand->add_option("--program", o.program, "program number, or name (default 0)");
    soundOptions(saveCommand);
    saveCommand->add_flag("--in-process", o.inProcess, "load the plugin here, not in a worker");
    saveCommand->add_option("--wine", o.wine, wineHelp);
    std::string checkFolder;
    std::string checkBase;
    CLI::App* checkCommand = app.add_subcommand(
        "check-files", "compare a dump's instrument files with its SFZ, zone by zone");
    checkCommand->add_option("FOLDER", checkFolder, "the dump's output folder")->required();
    checkCommand->add_option("BASE", checkBase,
                             "the base name of the files (default: every instrument file there)");
    for (CLI::App* command : {infoCommand, dumpCommand, saveCommand})
        command->add_flag("--verbose", verbose, "show the host's diagnostic lines");

    // `check PLUGIN [the dump's options]` checks what a dump of those options wrote: the dump's
    // own options, parsed as the dump parses them.
    std::vector<std::string> arguments(argv, argv + argc);
    std::size_t command = 1;
    while (command < arguments.size() && arguments[command] == "--verbose")
        ++command;
    if (command < arguments.size() && arguments[command] == "check") {
        arguments[command] = "dump";
        arguments.insert(arguments.begin() + static_cast<std::ptrdiff_t>(command) + 1,
                         "--check-only");
    }
    try {
        std::vector<const char*> given;
        for (const std::string& a : arguments)
            given.push_back(a.c_str());
        app.parse(static_cast<int>(given.size()), given.data());
    } catch (const CLI::Success& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        return usageFailure(e.what());
    }
    setDiagnosticStream(verbose ? stderr : nullptr);
    ownOutput = claimStandardOutput();
    o.programGiven = program->count() > 0;
    if (program->count() > 0 && programs->count() > 0)
        return usageFailure("give --program or --programs, not both");
    if (velocity->count() > 0 && layers->count() > 0)
        return usageFailure("give --velocity or --velocities, not both");
    if (layerCount->count() > 0 && (velocity->count() > 0 || layers->count() > 0))
        return usageFailure("give --velocity-layers, or --velocity or --velocities, not both");
    if ((response->count() > 0 || range->count() > 0) && layerCount->count() == 0)
        return usageFailure("--velocity-response and --velocity-range go with --velocity-layers");
    try {
        if (*infoCommand)
            return info(infoPlugin, infoId, infoInProcess, infoWine, infoParams, infoExternal);
        if (*listCommand)
            return list(listAll, listInProcess);
        if (*planCommand)
            return planCatalogue(jobFile, shardCount, replacePlan, ownOutput);
        if (*runCommand) {
            int k = 0;
            int n = 1;
            if (!parseShard(shard, k, n))
                return usageFailure("--shard is K/N with K from 0 to N-1, such as 0/4");
            return runCatalogue(jobFile, k, n, runJobs, ownOutput);
        }
        if (*mergeCommand)
            return mergeCatalogue(jobFile, mergePartial, ownOutput);
        if (*saveCommand)
            return saveSound(o, soundOut);
        if (*checkCommand)
            return checkFiles(checkFolder, checkBase, ownOutput);
        if (noteMs->count() > 0 && o.detectEnd)
            printMessage("--note-ms has no effect while note-end detection is on; add "
                         "--no-detect-end to use it",
                         "");
        return dump(o);
    } catch (const usageError& e) {
        return usageFailure(e.text);
    } catch (const std::exception& e) {
        printMessage(e.what(), "");
        return exitFailed;
    }
}
