#include "dump/dumpEngine.h"

#include "dump/dumpContext.h"
#include "dump/finishedRecordings.h"
#include "dump/recordingPass.h"
#include "dump/writerRecord.h"
#include "kernel/machineHost.h"
#include "outputs/formatLimits.h"
#include "outputs/outputSinks.h"
#include "platform/temporaryFile.h"
#include "record/dumpPlan.h"
#include "record/normalizing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>

namespace kelvanorix {

dumpEngine::dumpEngine(machineHost& host, wavWriter& wavOut, dumpObserver& observer,
                       spareWorkers* spares)
    : host(host), wavOut(wavOut), observer(observer), spares(spares) {}

dumpPlan planOf(const dumpSettings& settings, const machineBody& machine) {
    std::vector<std::string> programNames;
    for (const int number : settings.programs)
        programNames.push_back(number >= 0 && number < machine.nPrograms
                                   ? machine.programNames[static_cast<std::size_t>(number)].data()
                                   : "");
    return dumpPlan(settings, programNames);
}

dumpResult dumpEngine::run(const dumpSettings& settings) {
    // Capture files and staged output files of processes that were killed outright are of no
    // use to anyone: in the temporary folder, the output folder and the folders of samples.
    removeAbandonedTemporaryFiles();
    removeAbandonedTemporaryFiles(settings.outDirectory.empty() ? "." : settings.outDirectory);
    for (const dumpSettings& own : recordingFolderSettings(settings))
        if (own.outDirectory != recordingFolder(own))
            removeAbandonedTemporaryFiles(recordingFolder(own));
    machineBody* const machine = host.machineAt(machineHost::masterSlot);
    if (!machine) {
        observer.message("VSTi not loaded!");
        return dumpResult::noPlugin;
    }
    const bool reversed = settings.startNote() > settings.endNote();
    if (reversed)
        observer.message("Incorrect notes!");
    // After that warning a range dump writes nothing, rather than an empty bank over a file.
    if (settings.outBaseName.empty() || (reversed && !settings.singleNote))
        return dumpResult::nothingToWrite;
    if (const std::string problem = baseNameProblem(settings.outBaseName, formatsOf(settings));
        !problem.empty()) {
        observer.message(problem);
        return dumpResult::failed;
    }
    // Better said before the plugin plays than after hours of recording: what a format cannot
    // hold (a note too long for a WAV file, layers an MPC keygroup does not have). A note that
    // ends by itself is held to what a file can take, and named if it is cut there.
    if (const std::string problem = refusalOf(settings); !problem.empty()) {
        observer.message(problem);
        return dumpResult::failed;
    }
    if (const long fitting = longestWavNoteMs(settings);
        settings.detectNoteEnd && settings.maxNoteMs > fitting) {
        dumpSettings held = settings;
        held.maxNoteMs = fitting;
        return run(held);
    }
    const dumpPlan plan = planOf(settings, *machine);
    // Two recordings into one file would lose one of them without a word.
    if (const std::string shared = plan.sharedOutputFile(settings); !shared.empty()) {
        observer.message("Two recordings of the dump would both be written to \"" + shared +
                         "\"; nothing was recorded.");
        return dumpResult::failed;
    }
    for (const outputFormat format : formatsOf(settings)) {
        const outputFormatFacts& facts = factsOf(format);
        if (settings.roundRobins > 1 && !facts.roundRobins)
            observer.remark((format == outputFormat::soundFont
                                 ? std::string("A SoundFont bank")
                                 : std::string("The format ") + facts.name) +
                            " has no round robins, so it keeps one take of each note.");
        if (settings.keyswitchFirst >= 0 && settings.programs.size() > 1 &&
            facts.switchesPrograms && !facts.keySwitches)
            observer.remark(std::string("The format ") + facts.name +
                            " has no key switches, so each program is an instrument of its own.");
        if (settings.releaseSamples && !facts.releaseTriggers)
            observer.remark(std::string("The format ") + facts.name +
                            " has no release triggers, so no release samples are written" +
                            (writesReleaseSamples(settings) ? " for it." : "."));
        else if (settings.releaseSamples && settings.probeRelease && !facts.releaseDecay)
            observer.remark(std::string("The format ") + facts.name +
                            " cannot make a release sample quieter the longer its key was held, "
                            "so a decaying note's release sample plays as loud as at a key-up "
                            "after 0.3 s, however long the key was held.");
    }
    dumpContext dump(settings, plan, host, *machine, observer, spares);
    // An instrument written from recordings made before plays nothing, and needs no worker.
    if (settings.resume != resumption::writeMade && !dump.start())
        return dump.stoppedEarly() ? dumpResult::stopped : dumpResult::failed;
    // Plugins are other people's code: whatever they throw ends this dump, not the program.
    std::string error;
    try {
        const dumpResult result = runOutput(dump, *machine);
        useRate(*machine, settings, defaultRate);
        return result;
    } catch (const std::exception& thrown) {
        error = thrown.what();
    } catch (...) {
        error = "an exception of unknown type";
    }
    const std::string& recording = dump.inProgress();
    observer.message("The dump failed" +
                     (recording.empty() ? "" : " while recording " + recording) + ": " + error);
    try {
        useRate(*machine, settings, defaultRate);
    } catch (...) {
        // The plugin has failed once already; the dump is reported failed either way.
    }
    return dumpResult::failed;
}

// Another rate is the plugin's for one dump only: the next starts where the window does.
void dumpEngine::useRate(machineBody& machine, const dumpSettings& settings, int rate) {
    if (const int own = machine.fixedRate(); own > 0) {
        if (settings.sampleRate != own)
            throw std::runtime_error("the instrument runs at " + std::to_string(own) +
                                     " Hz, its audio system's rate, not at " +
                                     std::to_string(settings.sampleRate) + " Hz");
        return;
    }
    if (settings.sampleRate != defaultRate && !machine.setSampleRate(rate))
        throw std::runtime_error("the plugin would not run at " + std::to_string(rate) + " Hz");
}

dumpResult dumpEngine::runOutput(dumpContext& dump, machineBody& machine) {
    useRate(machine, dump.settings, dump.settings.sampleRate);
    std::vector<std::unique_ptr<outputSink>> outputs =
        outputsOf(dump.settings, dump.plan, observer, wavOut);
    // What is finished is noted where every output can take it again from its files: a dump
    // stopped part-way loses nothing it made.
    std::optional<finishedRecordings> record;
    if (std::ranges::all_of(outputs, [](const auto& output) { return output->adopts(); }))
        record.emplace(dump.settings, dump.plan, writerText(machine, dump.settings));
    const dumpResult result = recordingPass(dump, outputs, record ? &*record : nullptr).run();
    report(dump);
    // Notes skipped after the plugin crashed on them, or that came out silent or undefined where
    // the rest of their program sounds, make an instrument with holes, a program of which none
    // sounded an empty one, and a recording with a gap, or with blocks the plugin failed, is no
    // recording of the instrument: what was written stays, and the dump counts as failed. A dump
    // of which no note sounded made no instrument at all.
    const bool spoiled = !dump.skippedRecordings().empty() || !dump.unsoundRecordings().empty() ||
                         !dump.droppedRecordings().empty() || !dump.failedRecordings().empty() ||
                         !dump.soundlessPrograms().empty();
    if (result != dumpResult::written || !spoiled)
        return result;
    return dump.nothingSounded() ? dumpResult::failed : dumpResult::incomplete;
}

void dumpEngine::report(const dumpContext& dump) {
    if (!dump.cutRecordings().empty()) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%g", dump.settings.maxNoteMs / 1000.0);
        observer.message("These notes did not fall silent within " + std::string(seconds) +
                         " s and were cut there: " + dump.cutRecordings().text() + ".");
    }
    if (!dump.undefinedRecordings().empty())
        observer.message("The plugin gave infinite or undefined values in these notes, recorded "
                         "as silence where they came: " +
                         dump.undefinedRecordings().text() + ".");
    if (!dump.silentRecordings().empty())
        observer.remark("These notes are silent, below -90 dBFS, and no gain was given them: " +
                        dump.silentRecordings().text() + ".");
    if (const recordingList unsound = dump.unsoundRecordings(); !unsound.empty())
        observer.message("These notes came out silent or undefined while the rest of their "
                         "program sounds, so the instrument is not what the plugin plays: " +
                         unsound.text() + ".");
    if (!dump.failedRecordings().empty())
        observer.message("The plugin failed to process these notes, which hold silence where it "
                         "failed: " +
                         dump.failedRecordings().text() + ".");
    if (const recordingList soundless = dump.soundlessPrograms(); !soundless.empty()) {
        if (dump.nothingSounded())
            observer.message("The plugin gave no sound: not one note of the dump sounded, so "
                             "there is no instrument to make.");
        else
            observer.message("These programs gave no sound, every note of them silent or "
                             "undefined, so they make no instrument: " +
                             soundless.text() + ".");
    }
    if (!dump.clippedRecordings().empty())
        observer.message("These notes clipped: " + dump.clippedRecordings().text() + ".");
    if (!dump.inputClippedRecordings().empty())
        observer.message("These notes clipped at the instrument's input (turn its level down): " +
                         dump.inputClippedRecordings().text() + ".");
    if (!dump.droppedRecordings().empty())
        observer.message("The audio system missed a cycle in every take of these notes, so "
                         "their recordings have a gap: " +
                         dump.droppedRecordings().text() + ".");
    if (!dump.cutTails().empty())
        observer.remark("These notes ended while their tails still sounded less than 60 dB "
                        "below their peak: " +
                        dump.cutTails().text() +
                        ". An end threshold of -60 dB relative to each note keeps the tails.");
    if (!dump.unloopedRecordings().empty())
        observer.remark("These notes have no steady sustain to loop and play once: " +
                        dump.unloopedRecordings().text() + ".");
    if (!dump.forcedLoops().empty()) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%g", dump.settings.maxKeyDownMs / 1000.0);
        observer.remark(
            "These notes held no steady sustain within " + std::string(seconds) +
            " s and loop over their longest clean stretch: " + dump.forcedLoops().text() + ".");
    }
    const auto nameFar = [this](const std::vector<std::string>& far, const char* what) {
        recordingList named;
        for (const std::string& text : far)
            named.add(text);
        if (!far.empty())
            observer.remark(std::string("These notes' ") + what +
                            " are far from their neighbours': " + named.text() + ".");
    };
    nameFar(dump.farReleases(), "releases");
    nameFar(dump.farLoops(), "loops");
    if (!dump.offsetRecordings().empty())
        observer.remark("These notes carry a DC offset: " + dump.offsetRecordings().text() +
                        ". Removing DC takes it away.");
    const recordingList skipped = dump.skippedRecordings();
    if (!skipped.empty())
        observer.message(dump.failure() + "; these notes were skipped: " + skipped.text() + ".");
    const auto count = [](const recordingList& list) { return static_cast<int>(list.size()); };
    observer.ended({count(dump.clippedRecordings()) + count(dump.inputClippedRecordings()),
                    count(dump.cutRecordings()), count(dump.cutTails()),
                    count(dump.unloopedRecordings()), count(dump.offsetRecordings()),
                    count(skipped), count(dump.undefinedRecordings()),
                    count(dump.silentRecordings()),
                    20.0 * std::log10(normalizingGain(dump.settings, 0.0f, dump.loudestPeak()))});
}

} // namespace kelvanorix
