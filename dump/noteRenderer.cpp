/*
 * Plays one note on the machine and passes its audio to a sink block by block. The constructor
 * turns the times of the settings into block numbers once, so that the loop in record only
 * compares integers. render puts a note-on before that loop and a note-off after it, whatever the
 * outcome. Within the loop a block is computed and written first; then come the note-off, the end
 * of the note and the stop request, in that order.
 */
#include "dump/noteRenderer.h"

#include "dump/frameSink.h"
#include "kernel/machineBody.h"
#include "kernel/sampleRoutines.h"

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
    // An exact multiple goes one block further: 64 frames give block 2, and 44100 frames give
    // floor 689 and block 690.
    const double blocks = std::floor(static_cast<double>(frames) / noteRenderer::blockFrames);
    // The limit is applied before the cast, because converting a double beyond the range of long
    // long is undefined.
    return blocks < 0.0 ? 1 : static_cast<long long>(std::min(blocks, endlessBlocks)) + 1;
}

// The first block k after which 64 * k >= frames.
long long firstBlockReaching(float frames) {
    // Here an exact multiple is enough: 64 frames give block 1, 65 give block 2.
    const double blocks = std::ceil(static_cast<double>(frames) / noteRenderer::blockFrames);
    return blocks < 1.0 ? 1 : static_cast<long long>(std::min(blocks, endlessBlocks));
}

} // namespace

float framesOf(long milliseconds) {
    return static_cast<float>(static_cast<long double>(milliseconds) * 44100 * 0.001L);
}

noteRenderer::noteRenderer(machineBody& machine, const dumpSettings& settings,
                           dumpObserver& observer)
    : machine(machine), settings(settings), observer(observer),
      noteOffBlock(firstBlockPast(framesOf(settings.keyDownMs))),
      lastBlock(firstBlockPast(framesOf(settings.noteTimeMs))),
      maximumBlock(firstBlockReaching(
          framesOf(settings.maxNoteMs > 0 ? settings.maxNoteMs : defaultMaxNoteMs))) {}

long long noteRenderer::plannedFrames() const {
    return settings.detectNoteEnd ? 0 : lastBlock * blockFrames;
}

noteOutcome noteRenderer::render(int note, int velocity, frameSink& sink, dumpProgress progress) {
    progress.frames = 0;
    progress.plannedFrames = plannedFrames();
    observer.progress(progress);
    machine.noteOn(0, static_cast<std::int8_t>(note), velocity);
    const noteOutcome outcome = record(sink, progress);
    // Does nothing when the note-off has gone already.
    machine.noteOff(0);
    return outcome;
}

noteOutcome noteRenderer::record(frameSink& sink, dumpProgress& progress) {
    int silentBlocks = 0;
    for (long long block = 1;; ++block) {
        machine.work(&machine.signal, blockFrames);
        const float* const left = machine.signal.channel[0];
        if (!sink.write(left, machine.signal.channel[1], blockFrames))
            return noteOutcome::sinkFailed;
        // The block that passes the key-down time is already written, so the release can be heard
        // from the next block on.
        if (block >= noteOffBlock)
            machine.noteOff(0);
        if (!settings.detectNoteEnd) {
            if (block >= lastBlock)
                return noteOutcome::finished;
        } else {
            // Silence is counted from the first block, whether the key is down or not; 101 quiet
            // blocks are 6464 frames. One loud block starts the count again.
            const bool loud = peakLevel(left, blockFrames) > silenceThreshold;
            silentBlocks = loud ? 0 : silentBlocks + 1;
            if (silentBlocks > silentBlocksToEnd)
                return noteOutcome::finished;
            // Tested after the silence, so a note that falls quiet for long enough just at the
            // maximum counts as finished.
            if (block >= maximumBlock)
                return noteOutcome::cutAtMaximum;
        }
        // Asked only once the note is known to go on: a stop that arrives during the last block
        // leaves the outcome as it was.
        if (observer.stopRequested())
            return noteOutcome::stopped;
        if (block % blocksBetweenReports == 0) {
            progress.frames = block * blockFrames;
            observer.progress(progress);
        }
    }
}

} // namespace kelvanorix
