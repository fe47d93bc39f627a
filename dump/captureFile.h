#pragma once

#include <cstdint>
#include <cstdio>

namespace kelvanorix {

class frameSink;
class h8v2_sample;

// Reads a capture file (8 bytes a frame: left, right, little-endian floats; see captureSink)
// back into a two-channel sample, from its start. False when it cannot be read whole.
bool readCapture(std::FILE* file, h8v2_sample& sample);
// The same for frames frames from byte offset on, of a file that holds several recordings.
bool readCapture(std::FILE* file, std::int64_t offset, long long frames, h8v2_sample& sample);
// Passes a capture file, from its start, to sink a block at a time: nothing of it is held
// whole. False when it cannot be read, or the sink fails.
bool copyCapture(std::FILE* file, frameSink& sink);

} // namespace kelvanorix
