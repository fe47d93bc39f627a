/*
 * Turns a dump's settings into the sentence that refuses it, or into an empty text when nothing
 * stands in the way: refusalOf puts each format to formatRefusal, which holds the note time
 * against longestWavNoteMs before it looks at the limits of single formats.
 */
#include "outputs/formatLimits.h"

#include "audiofile/riffWriter.h"
#include "outputs/xpmFile.h"
#include "record/dumpPlan.h"

#include <limits>

namespace kelvanorix {

long longestWavNoteMs(const dumpSettings& settings) {
    if (!writesRecordingFiles(settings))
        return std::numeric_limits<long>::max();
    const int bytes = settings.samples == sampleFormat::pcm16   ? 2
                      : settings.samples == sampleFormat::pcm24 ? 3
                                                                : 4;
    // A frame is two samples of this many bytes, so 16-bit audio takes 4 bytes a frame: 4 GiB is
    // then about 1.07 thousand million frames, a little over 6 hours at 48000 Hz.
    const double frames = (static_cast<double>(riffWriter::largestChunk) - 4096) / (2 * bytes) - 64;
    return static_cast<long>(frames * 1000.0 / settings.sampleRate);
}

std::string formatRefusal(const dumpSettings& settings, outputFormat format) {
    // Judged on the settings narrowed to this format, so that another format of the same dump
    // cannot bring about its refusal.
    const dumpSettings own = withFormat(settings, format);
    // A note that ends by itself is held to what a file can take instead.
    if (!own.detectNoteEnd && own.noteTimeMs > longestWavNoteMs(own))
        return "A note of " + std::to_string(own.noteTimeMs / 1000) +
               " s would not fit in a WAV file, which holds 4 GiB at most: shorten the note "
               "time.";
    if (format == outputFormat::mpcKeygroup)
        return mpcLimitProblem(notesOf(own).size(), own.layers().size());
    if (format == outputFormat::multisample && own.multisampleFolder && instrumentPerProgram(own))
        return "A multisample folder holds one program: without --multisample-folder each "
               "program is an archive of its own.";
    return {};
}

std::string refusalOf(const dumpSettings& settings) {
    for (const outputFormat format : formatsOf(settings))
        if (std::string problem = formatRefusal(settings, format); !problem.empty())
            return problem;
    return {};
}

} // namespace kelvanorix
