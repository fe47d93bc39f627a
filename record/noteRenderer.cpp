#include "record/noteRenderer.h"

#include "analysis/releaseTime.h"
#include "kernel/machineBody.h"
#include "kernel/sampleRoutines.h"
#include "record/frameSink.h"

#include <algorithm>
#include <bit>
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

// The blocks of a note of settings: after which the note-off goes, after which it ends (note
// time, or the longest note with note-end detection), and the latest note-off when it is held on.
long long noteOffBlockOf(const dumpSettings& s) {
    return firstBlockPast(framesOf(s.keyDownMs, s.sampleRate));
}

long long lastBlockOf(const dumpSettings& s) {
    return firstBlockPast(framesOf(s.noteTimeMs, s.sampleRate));
}

long long maximumBlockOf(const dumpSettings& s) {
    return firstBlockReaching(
        framesOf(s.maxNoteMs > 0 ? s.maxNoteMs : defaultMaxNoteMs, s.sampleRate));
}

long long longestHoldBlockOf(const dumpSettings& s) {
    return s.holdsForLoops()
               ? std::max(noteOffBlockOf(s), firstBlockPast(framesOf(s.maxKeyDownMs, s.sampleRate)))
               : noteOffBlockOf(s);
}

long long longestBlocksOf(const dumpSettings& s) {
    return (s.detectNoteEnd ? maximumBlockOf(s) : lastBlockOf(s)) + longestHoldBlockOf(s) -
           noteOffBlockOf(s);
}

// What a block holds: the values that were not finite (now 0), the block's peak and its mean
// power, both channels.
struct blockLevels {
    int replaced = 0;
    float peak = 0.0f;
    float power = 0.0f;
};

// The bits of a finite value's magnitude, which order as the magnitudes do.
std::uint32_t magnitudeBits(float value) {
    return std::bit_cast<std::uint32_t>(value) & 0x7FFFFFFFu;
}

// Loops written to vectorise: the peak as an integer maximum, the power as four sums side by
// side.
blockLevels levelsOf(float* left, float* right) {
    constexpr int n = noteRenderer::blockFrames;
    static_assert(n % 4 == 0);
    blockLevels levels;
    levels.replaced = replaceNonFinite(left, n) + replaceNonFinite(right, n);
    std::uint32_t peak = 0;
    for (int i = 0; i < n; ++i)
        peak = std::max({peak, magnitudeBits(left[i]), magnitudeBits(right[i])});
    levels.peak = std::bit_cast<float>(peak);
    double sums[4] = {};
    for (int i = 0; i < n; i += 4)
        for (int k = 0; k < 4; ++k)
            sums[k] += static_cast<double>(left[i + k]) * left[i + k] +
                       static_cast<double>(right[i + k]) * right[i + k];
    levels.power = static_cast<float>(((sums[0] + sums[1]) + (sums[2] + sums[3])) / (2 * n));
    return levels;
}

} // namespace

float framesOf(long milliseconds, int rate) {
    return static_cast<float>(static_cast<long double>(milliseconds) * rate * 0.001L);
}

noteRenderer::noteRenderer(machineBody& machine, const dumpSettings& settings,
                           dumpObserver& observer)
    : machine(machine), settings(settings), observer(observer),
      noteOffBlock(noteOffBlockOf(settings)), lastBlock(lastBlockOf(settings)),
      maximumBlock(maximumBlockOf(settings)), longestHoldBlock(longestHoldBlockOf(settings)),
      silence(settings.endThresholdDb, settings.relativeEnd),
      judge(blockFrames, settings.sampleRate,
            static_cast<std::size_t>(std::min(longestHoldBlock, mostMeasuredBlocks)), silence) {
    power.reserve(
        static_cast<std::size_t>(std::min(longestBlocksOf(settings), mostMeasuredBlocks)));
}

long long longestRecordingFrames(const dumpSettings& settings) {
    return longestBlocksOf(settings) * noteRenderer::blockFrames;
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
    const long long dropoutsBefore = machine.dropouts();
    const long long failedBefore = machine.failedBlocks();
    power.clear();
    judge.reset();
    const auto ended = [&](noteOutcome outcome, long long blocks) {
        renderedNote note{outcome, peak, blocks * blockFrames, replaced};
        note.dropouts = machine.dropouts() - dropoutsBefore;
        note.failedBlocks = machine.failedBlocks() - failedBefore;
        note.inputClipped = peak >= machine.clipLevel();
        // Where the key went up in what was recorded: an instrument may take it late.
        const long long lag = releasedAfter > 0 ? std::max(machine.keyUpLagFrames(), 0LL) : 0;
        const long long keyUp = std::min(releasedAfter * blockFrames + lag, note.frames);
        const long long keyUpBlock = keyUp / blockFrames;
        note.noteOffFrame = releasedAfter > 0 ? keyUp : note.frames;
        note.sustained = releasedAfter > 0 ? sustained : judge.sustained();
        if (releasedAfter > 0 && static_cast<std::size_t>(keyUpBlock) < power.size())
            note.releaseSeconds =
                releaseSeconds(power.data(), power.size(), static_cast<std::size_t>(keyUpBlock),
                               blockFrames, settings.sampleRate);
        return note;
    };
    for (long long block = 1;; ++block) {
        machine.work(&machine.signal, blockFrames);
        float* const left = machine.signal.channel[0];
        float* const right = machine.signal.channel[1];
        const blockLevels levels = levelsOf(left, right);
        replaced += levels.replaced;
        if (!sink.write(left, right, blockFrames))
            return ended(noteOutcome::sinkFailed, block - 1);
        const float blockPeak = levels.peak;
        if (blockPeak > peak)
            peak = blockPeak;
        measure(levels.power, levels.peak);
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
            silentBlocks = silence.silent(blockPeak, peak) ? silentBlocks + 1 : 0;
            if (silentBlocks > silentBlocksToEnd)
                return ended(noteOutcome::finished, block);
            if (block >= maximum)
                return ended(noteOutcome::cutAtMaximum, block);
        }
        if (observer.stopRequested()) {
            // Let go, so that the note does not sound on under whatever the plugin plays next.
            if (releasedAfter == 0)
                machine.noteOff(0);
            return ended(noteOutcome::stopped, block);
        }
        if (block % blocksBetweenReports == 0) {
            progress.frames = block * blockFrames;
            observer.progress(progress);
        }
    }
}

void noteRenderer::measure(float mean, float peak) {
    if (power.size() < power.capacity())
        power.push_back(mean);
    judge.add(mean, peak);
}

} // namespace kelvanorix
