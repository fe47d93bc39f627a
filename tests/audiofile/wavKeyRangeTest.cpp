/*
 * Builds small RIFF files in memory, writes each to disk, has rewriteKeyRange change the key range
 * in place, and compares the returned problem text and the file's bytes with a table. An empty
 * text means success.
 */
#include "audiofile/wavKeyRange.h"
#include "tests/support/testSupport.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace kelvanorix {
namespace {

using testing::le32;
using testing::riffChunk;

// The RIFF size counts the four bytes of "WAVE" and the chunks, but not the eight bytes before
// them.
std::string wave(const std::string& chunks) {
    return "RIFF" + le32(static_cast<std::uint32_t>(4 + chunks.size())) + "WAVE" + chunks;
}

// The explicit length keeps the zero bytes, at which a C string would end. Bytes 3 and 4 are the
// keys, here 0 and 127.
const std::string inst = riffChunk("inst", std::string("\x3c\0\0\0\x7f\x01\x7f", 7));

// Only the two key bytes of a whole "inst" chunk change; a file without one, or whose chunks
// run past its end, is left as it was.
TEST(WavKeyRange, SetsTheKeysOfAWholeInstrumentChunk) {
    const struct {
        const char* name;
        std::string before;
        std::string after; // empty: refused, unchanged
    } rows[] = {
        {"after data", wave(riffChunk("data", "abcd") + inst),
         wave(riffChunk("data", "abcd") +
              riffChunk("inst", std::string("\x3c\0\0\x30\x40\x01\x7f", 7)))},
        {"after an odd chunk", wave(riffChunk("junk", "abc") + inst),
         wave(riffChunk("junk", "abc") +
              riffChunk("inst", std::string("\x3c\0\0\x30\x40\x01\x7f", 7)))},
        {"no instrument", wave(riffChunk("data", "abcd")), ""},
        {"a chunk past the end", wave("data" + le32(1000) + "ab" + inst), ""},
        {"a short instrument", wave(riffChunk("inst", "\x3c\0")), ""},
        {"not a wave", "RIFX" + le32(4) + "WAVE" + inst, ""},
        {"empty", "", ""},
    };
    testing::temporaryFolder folder;
    for (const auto& row : rows) {
        const std::string path = folder.file("take.wav");
        // The temporary stream is closed as this statement ends, so its bytes are flushed before
        // the rewrite.
        std::ofstream(path, std::ios::binary) << row.before;
        const std::string problem = rewriteKeyRange(path, 0x30, 0x40);
        EXPECT_EQ(problem.empty(), !row.after.empty()) << row.name << ": " << problem;
        EXPECT_EQ(testing::readFile(path), row.after.empty() ? row.before : row.after) << row.name;
    }
    EXPECT_NE(rewriteKeyRange(folder.file("absent.wav"), 0, 127), "");
}

} // namespace
} // namespace kelvanorix
