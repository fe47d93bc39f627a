#include "record/releaseProbe.h"

#include "analysis/releaseTime.h"
#include "record/frameSink.h"

#include <string>

namespace kelvanorix {

namespace {

// The probe makes no sample: its frames are measured as they pass and kept nowhere.
class discardingSink : public frameSink {
public:
    bool write(const float*, const float*, int) override { return true; }
    std::string failureText() const override { return {}; }
};

// The dump's observer, with the probe's frames counted on from the recording's.
class continuingObserver : public dumpObserver {
public:
    continuingObserver(dumpObserver& dump, long long framesBefore)
        : dump(dump), framesBefore(framesBefore) {}
    void message(const std::string& text) override { dump.message(text); }
    void remark(const std::string& text) override { dump.remark(text); }
    void progress(const dumpProgress& p) override {
        dumpProgress on = p;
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
    return note.releaseSeconds > 0.0 ? note.releaseSeconds
                                     : tailRelease(note.frames - note.noteOffFrame, rate);
}

double probeRelease(machineBody& machine, const dumpSettings& settings, dumpObserver& observer,
                    int note, int velocity, dumpProgress place) {
    const dumpSettings probe = probeSettings(settings);
    continuingObserver continuing(observer, place.frames);
    noteRenderer renderer(machine, probe, continuing);
    discardingSink nowhere;
    const renderedNote probed = renderer.render(note, velocity, nowhere, place);
    return probed.outcome == noteOutcome::stopped ? 0.0 : probed.releaseSeconds;
}

} // namespace kelvanorix
