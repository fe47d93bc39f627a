#include "record/noteRenderer.h"

#include "analysis/releaseTime.h"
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
// The blocks whose power a note keeps, at most: past some hours the release is not measured.
constexpr long long mostMeasuredBlocks = 1LL << 23;
// A note held on is judged this often: about a tenth of a second.
constexpr long long blocksBetweenJudgements = 64;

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
      longestHoldBlock(settings.holdsForLoops()
                           ? std::max(noteOffBlock, firstBlockPast(framesOf(settings.maxKeyDownMs,
                                                                            settings.sampleRate)))
                           : noteOffBlock),
      threshold(static_cast<float>(std::pow(10.0, settings.endThresholdDb / 20.0))),
      judge(blockFrames, settings.sampleRate,
            static_cast<std::size_t>(std::min(longestHoldBlock, mostMeasuredBlocks))) {
    const long long longest =
        (settings.detectNoteEnd ? maximumBlock : lastBlock) + longestHoldBlock - noteOffBlock;
    power.reserve(static_cast<std::size_t>(std::min(longest, mostMeasuredBlocks)));
}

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
    long long offBlock = noteOffBlock; // moves on while a sustained note is held on
    long long last = lastBlock;
    long long maximum = maximumBlock;
    long long releasedAfter = 0; // the block the note-off followed; 0 while the key is down
    bool sustained = false;
    power.clear();
    judge.reset();
    const auto ended = [&](noteOutcome outcome, long long blocks) {
        renderedNote note{outcome, peak, blocks * blockFrames, replaced};
        note.noteOffFrame = releasedAfter > 0 ? releasedAfter * blockFrames : note.frames;
        note.sustained = releasedAfter > 0 ? sustained : judge.sustained();
        if (releasedAfter > 0 && static_cast<std::size_t>(releasedAfter) < power.size())
            note.releaseSeconds =
                releaseSeconds(power.data(), power.size(), static_cast<std::size_t>(releasedAfter),
                               blockFrames, settings.sampleRate);
        return note;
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
        measure(left, right);
        if (releasedAfter == 0 && block >= offBlock) {
            if (block < longestHoldBlock && !judge.mayLetGo()) {
                const long long more = std::min(blocksBetweenJudgements, longestHoldBlock - block);
                offBlock = block + more;
                last += more;
                maximum += more;
            } else {
                sustained = judge.sustained();
                machine.noteOff(0);
                releasedAfter = block;
            }
        }
        if (!settings.detectNoteEnd) {
            if (block >= last)
                return ended(noteOutcome::finished, block);
        } else {
            const float silence = settings.relativeEnd ? threshold * peak : threshold;
            silentBlocks = blockPeak > silence ? 0 : silentBlocks + 1;
            if (silentBlocks > silentBlocksToEnd)
                return ended(noteOutcome::finished, block);
            if (block >= maximum)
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

void noteRenderer::measure(const float* left, const float* right) {
    double sum = 0.0;
    for (int i = 0; i < blockFrames; ++i)
        sum += static_cast<double>(left[i]) * left[i] + static_cast<double>(right[i]) * right[i];
    const auto mean = static_cast<float>(sum / (2 * blockFrames));
    if (power.size() < power.capacity())
        power.push_back(mean);
    judge.add(mean);
}

} // namespace kelvanorix
