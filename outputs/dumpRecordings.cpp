/*
 * The two steps by which a recording comes from its capture file: take makes the capture and sorts
 * its outcome, and readBack loads the file into a sample.
 */
#include "outputs/dumpRecordings.h"

namespace kelvanorix {

dumpResult dumpRecordings::take(std::size_t index, capturedRecording& captured, bool& skipped) {
    captured = capture(index);
    const renderedNote& rendered = captured.note;
    skipped = rendered.outcome == noteOutcome::skipped;
    if (rendered.outcome == noteOutcome::stopped)
        return dumpResult::stopped;
    // This comes before the test for a missing file, since a skipped recording has none and is no
    // failure.
    if (skipped)
        return dumpResult::written;
    if (rendered.outcome == noteOutcome::sinkFailed || !captured.capture)
        return cannot("write", captured.capture ? captured.capture->path() : "a temporary file",
                      captured.problem);
    return dumpResult::written;
}

// Needs a capture file, as after a take that answered written with skipped false.
dumpResult dumpRecordings::readBack(const capturedRecording& captured, h8v2_sample& sample) {
    if (readCapture(captured.capture->stream(), sample))
        return dumpResult::written;
    observer.message("Cannot read back the recording of " + inProgress() + " from \"" +
                     captured.capture->path() + "\".");
    return dumpResult::failed;
}

} // namespace kelvanorix
