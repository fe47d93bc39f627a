#include "dump/noteRenderer.h"

#include "dump/frameSink.h"
#include "kernel/machineBody.h"
#include "kernel/sampleRoutines.h"

#include <cstdint>

namespace kelvanorix {

namespace {
// Progress is reported this often: about a tenth of a second of audio.
constexpr int blocksBetweenReports = 64;
constexpr long defaultMaxNoteMs = 60000;
} // namespace

float framesOf(long milliseconds) {
    return static_cast<float>(static_cast<long double>(milliseconds) * 44100 * 0.001L);
}

noteRenderer::noteRenderer(machineBody& machine, const dumpSettings& settings,
                           dumpObserver& observer)
    : machine(machine), settings(settings), observer(observer),
      keyDownFrames(framesOf(settings.keyDownMs)), noteFrames(framesOf(settings.noteTimeMs)),
      maxFrames(framesOf(settings.maxNoteMs > 0 ? settings.maxNoteMs : defaultMaxNoteMs)) {}

long long noteRenderer::plannedFrames() const {
    if (settings.detectNoteEnd)
        return 0;
    if (noteFrames < 0.0f)
        return blockFrames;
    if (noteFrames > 1e15f)
        return 0; // too long to say

    return (static_cast<long long>(noteFrames) / blockFrames + 1) * blockFrames;
}

noteOutcome noteRenderer::render(int note, frameSink& sink, dumpProgress progress) {
    progress.frames = 0;
    progress.plannedFrames = plannedFrames();
    observer.progress(progress);
    machine.noteOn(0, static_cast<std::int8_t>(note), static_cast<int>(settings.velocity));
    float counter = 0.0f;
    int silentBlocks = 0;
    for (long long block = 1;; ++block) {
        machine.work(&machine.signal, blockFrames);
        counter += blockFrames;
        const float* const left = machine.signal.channel[0];
        if (!sink.write(left, machine.signal.channel[1], blockFrames))
            return noteOutcome::sinkFailed;
        if (counter > keyDownFrames)
            machine.noteOff(0);
        if (!settings.detectNoteEnd) {
            if (counter > noteFrames)
                return noteOutcome::finished;
        } else {
            const bool loud = peakLevel(left, blockFrames) > silenceThreshold;
            silentBlocks = loud ? 0 : silentBlocks + 1;
            if (silentBlocks > silentBlocksToEnd)
                return noteOutcome::finished;
            if (counter >= maxFrames)
                return noteOutcome::cutAtMaximum;
        }
        if (observer.stopRequested()) {
            machine.noteOff(0);
            return noteOutcome::stopped;
        }
        if (block % blocksBetweenReports == 0) {
            progress.frames = block * blockFrames;
            observer.progress(progress);
        }
    }
}

} // namespace kelvanorix
