#pragma once

#include "platform/temporaryFile.h"
#include "record/noteRenderer.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace kelvanorix {

class frameSink;
class h8v2_sample;

// A recording in its capture file (8 bytes a frame, see captureSink), as a dump's outputs read
// it; no file when the recording was skipped or stopped.
struct capturedRecording {
    renderedNote note;
    std::unique_ptr<temporaryFile> capture;
    std::string problem; // why the capture could not be written (sinkFailed), in the system's
                         // words
};

// Reads a capture file (8 bytes a frame: left, right, little-endian floats; see captureSink)
// back into a two-channel sample, from its start. False when it cannot be read whole.
bool readCapture(std::FILE* file, h8v2_sample& sample);
// The same for frames frames from byte offset on, of a file that holds several recordings.
bool readCapture(std::FILE* file, std::int64_t offset, long long frames, h8v2_sample& sample);
// frames frames from byte offset on, into left and right.
bool readCaptureFrames(std::FILE* file, std::int64_t offset, std::int32_t frames, float* left,
                       float* right);
// Passes a capture file, from its start, to sink a block at a time: nothing of it is held
// whole. False when it cannot be read, or the sink fails.
bool copyCapture(std::FILE* file, frameSink& sink);

} // namespace kelvanorix
