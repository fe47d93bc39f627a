#include "outputs/spilledSamples.h"

#include "analysis/fadeOut.h"
#include "kernel/sampleRoutines.h"
#include "platform/filePosition.h"
#include "platform/systemError.h"
#include "soundfont/h8v2_sample.h"

#include <cerrno>

namespace kelvanorix {

spilledSamples::spilledSamples() {
    if (!file.isOpen())
        problem = "no temporary file could be made for the bank's samples";
}

bool spilledSamples::keep(h8v2_sample& sample) {
    if (!file.isOpen())
        return false;
    if (!seekFile(file.stream(), end))
        return failWith(systemErrorText(errno));
    const auto frames = static_cast<std::size_t>(sample.frames);
    for (std::int32_t c = 0; c < sample.channels; ++c)
        if (std::fwrite(sample.channelData[c].data(), sizeof(float), frames, file.stream()) !=
            frames)
            return failWith(systemErrorText(errno));
    // A full disk shows when the buffer goes out: before the recording is let go.
    if (std::fflush(file.stream()) != 0)
        return failWith(systemErrorText(errno));
    samples.push_back({end, sample.channels, sample.frames, 1.0});
    end += static_cast<std::int64_t>(sample.channels) * sample.frames *
           static_cast<std::int64_t>(sizeof(float));
    for (std::vector<float>& channel : sample.channelData)
        std::vector<float>().swap(channel);
    return true;
}

void spilledSamples::setGain(std::size_t sample, double gain) {
    if (sample < samples.size())
        samples[sample].gain = gain;
}

bool spilledSamples::read(std::size_t sample, std::int32_t channel, float* points,
                          std::int32_t frames) {
    if (sample >= samples.size() || frames != samples[sample].frames || channel < 0 ||
        channel >= samples[sample].channels)
        return failWith("a sample asked of the bank's temporary file is not in it");
    const spilled& s = samples[sample];
    const std::int64_t at = s.offset + static_cast<std::int64_t>(channel) * s.frames *
                                           static_cast<std::int64_t>(sizeof(float));
    const auto count = static_cast<std::size_t>(frames);
    if (std::fflush(file.stream()) != 0 || !seekFile(file.stream(), at) ||
        std::fread(points, sizeof(float), count, file.stream()) != count)
        return failWith("the bank's samples cannot be read back from \"" + file.path() + "\"");
    if (s.gain != 1.0)
        for (std::int32_t i = 0; i < frames; ++i)
            points[i] = static_cast<float>(points[i] * s.gain);
    if (frames > endFadeFrames)
        fadeOut(points + frames - endFadeFrames, endFadeFrames);
    clampSamples(points, frames);
    return true;
}

bool spilledSamples::failWith(const std::string& reason) {
    if (problem.empty())
        problem = reason;
    return false;
}

} // namespace kelvanorix
