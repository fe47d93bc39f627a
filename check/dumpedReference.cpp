/*
 * Records the plugin by running the dump engine on one key at a time and reading its WAV files
 * back into memory. takesAt calls record twice for a key, first for the taps at the plan's
 * velocities, then for the hold at the loudest. Both runs share the settings fixed in the
 * constructor, of which record changes just the key, velocities and times. Both use one scratch
 * folder, which record empties first and the destructor removes. A failed run leaves its reason in
 * problem, and a stopped one also sets wasStopped.
 */
#include "check/dumpedReference.h"

#include "audiofile/recordedWavReader.h"
#include "audiofile/wavWriter.h"
#include "check/sampleTake.h"
#include "dump/dumpEngine.h"
#include "kernel/machineHost.h"
#include "platform/temporaryFile.h"
#include "record/noteNames.h"
#include "soundfont/h8v2_sample.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <system_error>
#include <unistd.h>

namespace kelvanorix {

namespace {

// Keeps what the reference dump says: its messages become the failure, each recording's key-up.
// Its progress is the check's step, and the check's caller is asked whether to stop.
class referenceObserver : public dumpObserver {
public:
    referenceObserver(dumpObserver& watcher, const dumpProgress& step)
        : watcher(watcher), step(step) {}
    void message(const std::string& text) override { said += (said.empty() ? "" : " ") + text; }
    void progress(const dumpProgress&) override { watcher.progress(step); }
    bool stopRequested() override { return watcher.stopRequested(); }
    void remark(const std::string&) override {}
    void recorded(const recordingReport& report) override {
        // Keyed by the index that record uses to walk plan.recordings, so that each WAV file meets
        // its own key-up.
        keyUps[report.index] = report.noteOffFrame;
    }
    std::string said;
    std::map<int, long long> keyUps;

private:
    dumpObserver& watcher;
    const dumpProgress& step;
};

// The process id and machineName() keep apart checks that share a temporary folder, and the
// counter keeps apart objects in one process. Only the name is made here; record creates the
// folder.
std::filesystem::path freshFolder() {
    static std::atomic<int> made{0};
    std::error_code ignored;
    return std::filesystem::temp_directory_path(ignored) /
           (".kelvanorix-check-" + std::to_string(::getpid()) + "-" + machineName() + "-" +
            std::to_string(made++));
}

} // namespace

dumpedReference::dumpedReference(machineHost& host, spareWorkers* spares, const dumpSettings& dump,
                                 dumpObserver& watcher, int count)
    : host(host), spares(spares), settings(dump), folder(freshFolder()), watcher(watcher),
      count(count) {
    settings.format = outputFormat::wavSeries;
    settings.alsoFormats.clear();
    settings.multisampleFolder = false;
    settings.previewBank.clear();
    settings.singleNote = true;
    // With one key, one round robin and one program, a run's recordings differ by velocity alone,
    // so record can return them as a plain list.
    settings.noteStep = 1;
    settings.roundRobins = 1;
    if (settings.programs.size() > 1)
        settings.programs.resize(1);
    settings.findLoops = false;
    settings.probeVelocity = false;
    settings.probeRelease = false; // the plugin's own notes make no zone to release
    settings.velocityTrack = velocityTracking::off;
    settings.releaseSamples = false;
    settings.keyswitchFirst = -1;
    settings.samples = sampleFormat::float32;
    settings.normalize = normalization::off;
    settings.detectNoteEnd = true;
    settings.relativeEnd = true;
    settings.endThresholdDb = -90.0;
    settings.resume = resumption::none;
    settings.outDirectory = folder.string();
    settings.outBaseName = "reference";
    settings.texts = {};
    settings.keepWorkers = true;
}

dumpedReference::~dumpedReference() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

// Returns a take for each recording of the run, or none with problem set. velocities must not be
// empty, since its last entry is read without a check.
std::optional<std::vector<noteTake>> dumpedReference::record(const dumpProgress& step,
                                                             const std::vector<int>& velocities,
                                                             double keyDownSeconds) {
    const int key = step.note;
    std::error_code error;
    // Clears the previous run's files so that none can be taken for this run's. The error tested
    // is that of create_directories, which overwrites what remove_all left.
    std::filesystem::remove_all(folder, error);
    std::filesystem::create_directories(folder, error);
    if (error) {
        problem = "cannot make the folder \"" + folder.string() + "\": " + error.message();
        return std::nullopt;
    }
    // Key 61 gives note index 1 and octave index 4, as 61 % 12 is 1 and 61 / 12 - 1 is 4.
    settings.startNoteIndex = key % 12;
    settings.startOctaveIndex = key / 12 - 1;
    settings.endNoteIndex = settings.startNoteIndex;
    settings.endOctaveIndex = settings.startOctaveIndex;
    // A single velocity, as for the hold, goes in velocity with the list left empty; several go in
    // the list.
    settings.velocities = velocities.size() > 1 ? velocities : std::vector<int>{};
    settings.velocity = velocities.back();
    settings.keyDownMs = std::lround(keyDownSeconds * 1000.0);
    settings.noteTimeMs = settings.keyDownMs;
    // A tap of 0.3 s has the key down for 300 ms and a limit of 12300 ms, which leaves 12 s for
    // the release.
    settings.maxNoteMs = settings.keyDownMs + 12000;
    referenceObserver observer(watcher, step);
    wavWriter wavOut;
    watcher.progress(step);
    const dumpResult result = dumpEngine(host, wavOut, observer, spares).run(settings);
    if (result == dumpResult::stopped) {
        wasStopped = true;
        problem = "stopped";
        return std::nullopt;
    }
    if (result != dumpResult::written) {
        problem = observer.said.empty() ? "its dump failed" : observer.said;
        return std::nullopt;
    }
    const dumpPlan plan = planOf(settings, *host.machineAt(machineHost::masterSlot));
    std::vector<noteTake> takes;
    for (std::size_t i = 0; i < plan.recordings.size(); ++i) {
        recordedWavReader reader;
        h8v2_sample sample;
        const std::string path = (folder / plan.wavFileName(i)).string();
        if (!reader.load(path, &sample) || sample.frames <= 0) {
            problem = "cannot read \"" + path + "\": " + reader.errorText;
            return std::nullopt;
        }
        takes.push_back(takeOf(sample, observer.keyUps[static_cast<int>(i)]));
    }
    return takes;
}

std::optional<keyTakes> dumpedReference::takesAt(int key, const checkPlan& plan) {
    dumpProgress step;
    step.index =
        static_cast<int>(std::find(plan.keys.begin(), plan.keys.end(), key) - plan.keys.begin());
    step.count = count;
    step.note = key;
    step.label = std::string("recording ") + noteNames[static_cast<std::size_t>(key & 127)].data();
    // These takes are in memory before the hold's run below empties the folder they came from.
    std::optional<std::vector<noteTake>> taps = record(step, plan.velocities, plan.tapSeconds);
    if (!taps)
        return std::nullopt;
    std::optional<std::vector<noteTake>> hold =
        record(step, {plan.velocities.back()}, plan.holdSeconds);
    if (!hold || hold->empty())
        return std::nullopt;
    return keyTakes{std::move(*taps), std::move(hold->front())};
}

} // namespace kelvanorix
