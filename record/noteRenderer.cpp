#include "record/noteRenderer.h"

#include "kernel/machineBody.h"
#include "kernel/sampleRoutines.h"
#include "record/frameSink.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kelvanorix {

namespace {

// Progress is reported this often: about a tenth of a second of audio.
constexpr int blocksBetweenReports = 64;
constexpr long defaultMaxNoteMs = 60000;
// Far beyond any recording a disk could hold, and safe to count to.
constexpr double endlessBlocks = 1e15;

// The first block k after which 64 * k > frames.
long long firstBlockPast(float frames) {
    const double blocks = std::floor(static_cast<double>(frames) / noteRenderer::blockFrames);
    return blocks < 0.0 ? 1 : static_cast<long long>(std::min(blocks, endlessBlocks)) + 1;
}

// The first block k after which 64 * k >= frames.
long long firstBlockReaching(float frames) {
    const double blocks = std::ceil(static_cast<double>(frames) / noteRenderer::blockFrames);
    return blocks < 1.0 ? 1 : static_cast<long long>(std::min(blocks, endlessBlocks));
}

} // namespace

float framesOf(long milliseconds, int rate) {
    return static_cast<float>(static_cast<long double>(milliseconds) * rate * 0.001L);
}

noteRenderer::noteRenderer(machineBody& machine, const dumpSettings& settings,
                           dumpObserver& observer)
    : machine(machine), settings(settings), observer(observer),
      noteOffBlock(firstBlockPast(framesOf(settings.keyDownMs, settings.sampleRate))),
      lastBlock(firstBlockPast(framesOf(settings.noteTimeMs, settings.sampleRate))),
      maximumBlock(firstBlockReaching(framesOf(
          settings.maxNoteMs > 0 ? settings.maxNoteMs : defaultMaxNoteMs, settings.sampleRate))),
      threshold(static_cast<float>(std::pow(10.0, settings.endThresholdDb / 20.0))) {}

long long noteRenderer::plannedFrames() const {
    return settings.detectNoteEnd ? 0 : lastBlock * blockFrames;
}

renderedNote noteRenderer::render(int note, int velocity, frameSink& sink, dumpProgress progress) {
    progress.frames = 0;
    progress.plannedFrames = plannedFrames();
    observer.progress(progress);
    machine.noteOn(0, static_cast<std::int8_t>(note), velocity);
    const renderedNote rendered = record(sink, progress);
    // Does nothing when the note-off has gone already.
    machine.noteOff(0);
    return rendered;
}

renderedNote noteRenderer::record(frameSink& sink, dumpProgress& progress) {
    int silentBlocks = 0;
    float peak = 0.0f;
    long long replaced = 0;
    const auto ended = [&](noteOutcome outcome, long long blocks) {
        return renderedNote{outcome, peak, blocks * blockFrames, replaced};
    };
    for (long long block = 1;; ++block) {
        machine.work(&machine.signal, blockFrames);
        float* const left = machine.signal.channel[0];
        float* const right = machine.signal.channel[1];
        replaced += replaceNonFinite(left, blockFrames) + replaceNonFinite(right, blockFrames);
        if (!sink.write(left, right, blockFrames))
            return ended(noteOutcome::sinkFailed, block - 1);
        const float blockPeak =
            std::max(peakLevel(left, blockFrames), peakLevel(right, blockFrames));
        if (blockPeak > peak)
            peak = blockPeak;
        if (block >= noteOffBlock)
            machine.noteOff(0);
        if (!settings.detectNoteEnd) {
            if (block >= lastBlock)
                return ended(noteOutcome::finished, block);
        } else {
            const float silence = settings.relativeEnd ? threshold * peak : threshold;
            silentBlocks = blockPeak > silence ? 0 : silentBlocks + 1;
            if (silentBlocks > silentBlocksToEnd)
                return ended(noteOutcome::finished, block);
            if (block >= maximumBlock)
                return ended(noteOutcome::cutAtMaximum, block);
        }
        if (observer.stopRequested())
            return ended(noteOutcome::stopped, block);
        if (block % blocksBetweenReports == 0) {
            progress.frames = block * blockFrames;
            observer.progress(progress);
        }
    }
}

} // namespace kelvanorix
