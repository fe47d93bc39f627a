#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace kelvanorix {

// Writes a RIFF file as a stream. beginChunk writes a chunk's id and a zero placeholder for its
// size; endChunk goes back, writes the real size and returns to the end. Chunks nest; ending one
// adds its full size to the chunk around it. Nothing of the file is kept in memory but one
// fixed stream buffer, allocated when the writer is made.
//
// Order of calls: open, then beginChunk / write / endChunk in pairs, then close; then the next
// file. One file at a time, one thread at a time; write allocates nothing.
//
// A write, seek or close that fails makes the writer fail for good: failed() turns true, nothing
// more is written, and close() answers false, so the caller can remove the unfinished file.
// So does a write that would carry the file past what a RIFF size field can count (4 GiB): it
// fails at once rather than when the sizes are written.
class riffWriter {
public:
    static constexpr int maxDepth = 127;
    // The largest size a chunk's 32-bit size field holds.
    static constexpr std::int64_t largestChunk = 0xFFFFFFFF;

    riffWriter();
    ~riffWriter();
    riffWriter(const riffWriter&) = delete;
    riffWriter& operator=(const riffWriter&) = delete;

    // Creates or empties fileName. With a file already open nothing changes. Answers whether a
    // file is open afterwards.
    bool open(const std::string& fileName);
    // id: four characters, or an integer whose little-endian bytes are the four characters.
    void beginChunk(const char* id);
    void beginChunk(std::uint32_t id);
    void writeFourCC(const char* code);
    void writeFourCC(std::uint32_t code);
    void write(const void* data, std::size_t n);
    void endChunk();
    // Closes the file without ending open chunks. False when anything written since open failed.
    bool close();

    bool isOpen() const { return file != nullptr; }
    bool failed() const { return failure; }
    // Why the writer failed, in the system's words; empty while it has not.
    const std::string& failureText() const { return failureReason; }
    int depth() const { return openChunks; }
    // Makes the writer fail for good for a reason of the caller's: what it was to write could
    // not be had.
    void fail(const std::string& reason);
    const std::string& fileName() const { return name; }

private:
    void writeBytes(const unsigned char* data, std::size_t n);
    void flush();
    void seek(long offset);
    void failWithSystemError();

    std::FILE* file = nullptr;
    std::string name;
    int openChunks = 0;
    // Running sizes of the open chunks; entry 0 is the root.
    std::int64_t chunkSizes[maxDepth + 1] = {};
    bool failure = false;
    std::string failureReason;
    // Every byte handed to the writer since open.
    std::int64_t fileBytes = 0;
    std::vector<unsigned char> buffer;
    std::size_t buffered = 0;
};

inline void riffWriter::write(const void* data, std::size_t n) {
    if (!file || failure)
        return;
    fileBytes += static_cast<std::int64_t>(n);
    if (fileBytes - 8 > largestChunk) {
        fail("the file would pass 4 GiB, the most a RIFF file can hold");
        return;
    }
    chunkSizes[openChunks] += static_cast<std::int64_t>(n);
    if (n <= buffer.size() - buffered) {
        std::memcpy(buffer.data() + buffered, data, n);
        buffered += n;
    } else {
        writeBytes(static_cast<const unsigned char*>(data), n);
    }
}

} // namespace kelvanorix
