/*
 * Gathers small writes in one buffer ahead of an unbuffered file and keeps a stack of running
 * sizes, one for each open chunk. Ending a chunk fills in its size in the buffer if the chunk is
 * still there whole, otherwise by seeking back in the file, and passes the total to its parent.
 */
#include "audiofile/riffWriter.h"

#include "platform/assertion.h"
#include "platform/byteOrder.h"
#include "platform/ownFile.h"

#include "platform/systemError.h"

#include <cerrno>

namespace kelvanorix {

namespace {
constexpr std::size_t streamBufferSize = 256 * 1024;
} // namespace

riffWriter::riffWriter() : buffer(streamBufferSize) {}

riffWriter::~riffWriter() {
    close();
}

bool riffWriter::open(const std::string& fileName) {
    if (file)
        return true;
    openChunks = 0;
    chunkSizes[0] = 0;
    failure = false;
    failureReason.clear();
    fileBytes = 0;
    buffered = 0;
    name = fileName;
    file = openOwnFile(fileName, "wb");
    if (!file)
        failureReason = systemErrorText(errno);
    if (file)
        std::setvbuf(file, nullptr, _IONBF, 0); // our own buffer is in front of it
    return file != nullptr;
}

// The first reason is kept, as later failures may merely follow from it.
void riffWriter::fail(const std::string& reason) {
    if (!failure)
        failureReason = reason;
    failure = true;
}

void riffWriter::failWithSystemError() {
    fail(systemErrorText(errno));
}

void riffWriter::flush() {
    if (buffered > 0 && std::fwrite(buffer.data(), 1, buffered, file) != buffered)
        failWithSystemError();
    buffered = 0;
}

// Reached from write when n does not fit behind the buffered bytes. Those go out first to keep the
// order; then a block of at least the buffer's size goes straight to the file, and a smaller one
// starts the buffer afresh.
void riffWriter::writeBytes(const unsigned char* data, std::size_t n) {
    flush();
    if (n >= buffer.size()) {
        if (std::fwrite(data, 1, n, file) != n)
            failWithSystemError();
        return;
    }
    std::memcpy(buffer.data(), data, n);
    buffered = n;
}

void riffWriter::seek(long offset) {
    if (std::fseek(file, offset, SEEK_CUR) != 0)
        failWithSystemError();
}

void riffWriter::beginChunk(const char* id) {
    if (!file)
        return;
    KELVANORIX_ASSERT(openChunks < maxDepth, "depth<127", "riff");
    ++openChunks;
    chunkSizes[openChunks] = 0;
    const unsigned char placeholder[4] = {0, 0, 0, 0};
    // Both go through write, so the chunk's running size includes its 8-byte header.
    write(id, 4);
    write(placeholder, 4);
}

void riffWriter::beginChunk(std::uint32_t id) {
    unsigned char bytes[5] = {};
    putLittleEndian32(bytes, id);
    beginChunk(reinterpret_cast<const char*>(bytes));
}

void riffWriter::writeFourCC(const char* code) {
    write(code, 4);
}

void riffWriter::writeFourCC(std::uint32_t code) {
    unsigned char bytes[4];
    putLittleEndian32(bytes, code);
    write(bytes, 4);
}

void riffWriter::endChunk() {
    if (!file)
        return;
    KELVANORIX_ASSERT(openChunks > 0, "depth>0", "riff");
    const std::int64_t size = chunkSizes[openChunks];
    unsigned char field[4];
    // The stored size leaves out the header: a 10-byte body has a running size of 18 and stores
    // 10.
    putLittleEndian32(field, static_cast<std::uint32_t>(size - 8));
    if (size <= static_cast<std::int64_t>(buffered)) {
        // The whole chunk is still in the buffer: patch it there.
        std::memcpy(buffer.data() + buffered - static_cast<std::size_t>(size) + 4, field, 4);
    } else {
        // The flush puts the file position at the chunk's end. For a running size of 18, going
        // back 14 reaches the size field, the write moves on 4, and going forward 10 returns to
        // the end.
        flush();
        seek(-static_cast<long>(size - 4));
        if (std::fwrite(field, 1, 4, file) != 4)
            failWithSystemError();
        seek(static_cast<long>(size - 8));
    }
    chunkSizes[openChunks - 1] += size;
    --openChunks;
}

bool riffWriter::close() {
    if (!file)
        return !failure;
    flush();
    if (std::fclose(file) != 0)
        failWithSystemError();
    // Cleared so that a second close, such as the destructor's, just repeats the answer.
    file = nullptr;
    return !failure;
}

} // namespace kelvanorix
