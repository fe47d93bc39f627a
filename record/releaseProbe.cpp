/*
 * Plays a note a second time with a short key-down to measure how it falls, and picks the release
 * a zone gets. probesRelease decides whether a recording needs this, probeRelease renders the
 * short note from altered copies of the settings, and zoneReleaseSeconds later chooses between the
 * figures.
 */
#include "record/releaseProbe.h"

#include "analysis/releaseTime.h"
#include "record/frameSink.h"

#include <string>

namespace kelvanorix {

namespace {

// The dump's observer, with the probe's frames counted on from the recording's.
class continuingObserver : public dumpObserver {
public:
    continuingObserver(dumpObserver& dump, long long framesBefore)
        : dump(dump), framesBefore(framesBefore) {}
    void message(const std::string& text) override { dump.message(text); }
    void remark(const std::string& text) override { dump.remark(text); }
    void progress(const dumpProgress& p) override {
        dumpProgress on = p;
        // With 96000 frames before it, a probe report of 4800 goes on as 100800.
        on.frames += framesBefore;
        on.plannedFrames = 0;
        dump.progress(on);
    }
    bool stopRequested() override { return dump.stopRequested(); }

private:
    dumpObserver& dump;
    long long framesBefore;
};

dumpSettings probeSettings(const dumpSettings& settings) {
    dumpSettings probe = settings;
    probe.keyDownMs = releaseProbeMilliseconds;
    probe.findLoops = false;
    probe.detectNoteEnd = true;
    probe.relativeEnd = true;
    probe.endThresholdDb = releaseProbeEndDb;
    // The limit covers the key-down too: 300 + 20000 = 20300 ms.
    probe.maxNoteMs = releaseProbeMilliseconds + releaseProbeLongestMs;
    return probe;
}

} // namespace

bool probesRelease(const dumpSettings& settings, int take, const renderedNote& note) {
    return settings.probeRelease && take == 0 && !note.sustained &&
           settings.keyDownMs > releaseProbeMilliseconds &&
           (note.outcome == noteOutcome::finished || note.outcome == noteOutcome::cutAtMaximum);
}

double zoneReleaseSeconds(const renderedNote& note, bool looped, int rate) {
    if (!note.sustained && !looped && note.probedReleaseSeconds > 0.0)
        return note.probedReleaseSeconds;
    // With no measured release, the length of the tail stands in: 96000 frames with the key-up at
    // 48000 leave 48000 to tailRelease.
    return note.releaseSeconds > 0.0 ? note.releaseSeconds
                                     : tailRelease(note.frames - note.noteOffFrame, rate);
}

probedRelease probeRelease(machineBody& machine, const dumpSettings& settings,
                           dumpObserver& observer, int note, int velocity, dumpProgress place,
                           frameSink* keep) {
    const dumpSettings probe = probeSettings(settings);
    continuingObserver continuing(observer, place.frames);
    noteRenderer renderer(machine, probe, continuing);
    // Held until it ends: where its key went up is known only then (an instrument may take it
    // late).
    heldSink held;
    if (keep)
        held.reserve(longestRecordingFrames(probe));
    // Without keep the frames are dropped, as the release comes from the renderedNote and not from
    // the sink.
    teeSink nowhere({});
    frameSink& into = keep ? static_cast<frameSink&>(held) : nowhere;
    const renderedNote probed = renderer.render(note, velocity, into, place);
    probedRelease found;
    // A stop leaves keep untouched and keptWhole true, so it does not read as a sink failure.
    if (probed.outcome == noteOutcome::stopped)
        return found;
    found.seconds = probed.releaseSeconds;
    // A key-up at or past the last frame leaves nothing to write; the seconds found still count.
    if (!keep || probed.noteOffFrame >= probed.frames)
        return found;
    const auto from = static_cast<std::size_t>(probed.noteOffFrame);
    const long long frames = probed.frames - probed.noteOffFrame;
    found.keptWhole = keep->write(held.channels[0].data() + from, held.channels[1].data() + from,
                                  static_cast<int>(frames));
    // A failed write counts as no frames, even if the sink took some of them.
    found.frames = found.keptWhole ? frames : 0;
    return found;
}

} // namespace kelvanorix
