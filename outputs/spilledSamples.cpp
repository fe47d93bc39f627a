/*
 * Appends stereo frames to one temporary file and notes where each sample lies, so that it can be
 * read back later with a gain chosen after it was stored. A sample begins at size, and size moves
 * on only when end succeeds, so one dropped or failed is overwritten by the next. The first
 * failure's text is the one kept.
 */
#include "outputs/spilledSamples.h"

#include "outputs/bankPoints.h"
#include "platform/filePosition.h"
#include "platform/systemError.h"
#include "record/captureFile.h"
#include "soundfont/h8v2_sample.h"

#include <algorithm>
#include <cerrno>

namespace kelvanorix {

namespace {

constexpr std::int64_t frameBytes = 8; // as a capture file holds them: left, right

} // namespace

spilledSamples::spilledSamples() {
    if (!file.isOpen())
        problem = "no temporary file could be made for the bank's samples";
}

frameSink* spilledSamples::begin() {
    if (!file.isOpen())
        return nullptr;
    if (!seekFile(file.stream(), size)) {
        failWith(systemErrorText(errno));
        return nullptr;
    }
    return &coming.emplace(file.stream());
}

bool spilledSamples::end() {
    if (!coming)
        return false;
    // Copied before the reset, which destroys the sink that gives it.
    const std::string failure = coming->failureText();
    coming.reset();
    // A full disk shows when the buffer goes out: before the recording is let go.
    if (!failure.empty() || std::fflush(file.stream()) != 0)
        return failWith(failure.empty() ? systemErrorText(errno) : failure);
    // The position ends the sample, not the file's length, as a longer dropped recording may have
    // left frames beyond it. From size 800 to position 1600 there are 100 frames.
    const std::int64_t end = filePosition(file.stream());
    if (end < size)
        return failWith(systemErrorText(errno));
    samples.push_back({size, (end - size) / frameBytes, 1.0});
    size = end;
    return true;
}

// A mono sample has its one channel written to both sides.
bool spilledSamples::keep(const h8v2_sample& sample) {
    frameSink* const sink = begin();
    return sink &&
           sink->write(sample.channelData[0].data(),
                       sample.channelData[sample.channels > 1 ? 1 : 0].data(), sample.frames) &&
           end();
}

void spilledSamples::setGain(std::size_t sample, double gain) {
    if (sample < samples.size())
        samples[sample].gain = gain;
}

bool spilledSamples::read(std::size_t sample, std::int32_t channel, float* points,
                          std::int32_t frames) {
    if (sample >= samples.size() || frames != samples[sample].frames || channel < 0 || channel > 1)
        return failWith("a sample asked of the bank's temporary file is not in it");
    const spilled& s = samples[sample];
    const auto count = static_cast<std::size_t>(frames);
    // The bank's writer asks for a sample's left channel, then its right: both are read at
    // once, and kept until the next sample is asked for.
    if (held != sample) {
        // Names no kept sample during the read, so that after a failure the half-filled channels
        // are not taken for a sample held.
        held = samples.size();
        for (std::vector<float>& channel : heldChannels)
            if (channel.size() < count)
                channel.resize(count);
        if (!readCaptureFrames(file.stream(), s.offset, frames, heldChannels[0].data(),
                               heldChannels[1].data()))
            return failWith("the bank's samples cannot be read back from \"" + file.path() + "\"");
        held = sample;
    }
    std::copy_n(heldChannels[static_cast<std::size_t>(channel)].begin(), count, points);
    // Works on the copy in points: the held channels stay as stored.
    readyBankPoints(points, frames, s.gain);
    return true;
}

bool spilledSamples::failWith(const std::string& reason) {
    if (problem.empty())
        problem = reason;
    return false;
}

} // namespace kelvanorix
