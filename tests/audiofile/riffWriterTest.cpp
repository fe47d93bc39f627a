/*
 * Writes small and very large RIFF files through one riffWriter and compares the bytes on disk,
 * the chunk depth and the reported failures with what is expected. Chunks nest: beginChunk opens
 * one inside the current one, and endChunk closes the innermost and settles its size. The tests
 * read a file back only after close(). A failure stays on the writer past close(), and the next
 * successful open() clears it.
 */
#include "audiofile/riffWriter.h"
#include "tests/support/testSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kelvanorix {
namespace {

using testing::le32;
using testing::le32At;
using testing::readFile;

class RiffWriter : public ::testing::Test {
protected:
    // The order of these members matters: path is built from folder, so folder must come first.
    // Members are destroyed in reverse, so the writer goes before the folder its file lies in.
    testing::temporaryFolder folder;
    std::string path = folder.file("out.riff");
    riffWriter w;
};

// The outer size counts all that follows it, inner headers included: 4 for "WAVE", 8 + 16 for "fmt
// " and 8 + 8 for "data" make 44.
TEST_F(RiffWriter, WorkedExample) {
    ASSERT_TRUE(w.open(path));
    w.beginChunk("RIFF");
    w.writeFourCC("WAVE");
    w.beginChunk("fmt ");
    w.write(std::string(16, 'f').data(), 16);
    w.endChunk();
    w.beginChunk("data");
    w.write(std::string(8, 'd').data(), 8);
    w.endChunk();
    w.endChunk();
    EXPECT_EQ(w.depth(), 0);
    EXPECT_TRUE(w.close());
    const std::string expected = "RIFF" + le32(44) + "WAVE" + "fmt " + le32(16) +
                                 std::string(16, 'f') + "data" + le32(8) + std::string(8, 'd');
    EXPECT_EQ(readFile(path), expected);
}

TEST_F(RiffWriter, OddBodiesGetNoPadAndCountFully) {
    ASSERT_TRUE(w.open(path));
    w.beginChunk("LIST");
    w.beginChunk("abcd");
    w.write("12345", 5);
    w.endChunk();
    w.beginChunk("empt");
    w.endChunk();
    w.endChunk();
    w.close();
    // The header of "empt" follows the fifth byte of "12345" directly. The list's size is 8 + 5
    // for the first chunk and 8 for the empty one, 21 in all.
    const std::string expected =
        "LIST" + le32(13 + 8) + "abcd" + le32(5) + "12345" + "empt" + le32(0);
    EXPECT_EQ(readFile(path), expected);
}

TEST_F(RiffWriter, IntegerIdsWriteTheSameBytes) {
    ASSERT_TRUE(w.open(path));
    // An integer id goes out lowest byte first, so 0x52, the letter R, leads.
    w.beginChunk(0x46464952u);  // "RIFF"
    w.writeFourCC(0x6B626673u); // "sfbk"
    w.endChunk();
    w.close();
    EXPECT_EQ(readFile(path), "RIFF" + le32(4) + "sfbk");
}

TEST_F(RiffWriter, OpenWhileOpenKeepsTheFileAndItsChunks) {
    ASSERT_TRUE(w.open(path));
    w.beginChunk("RIFF");
    // The second open reports success although it ignores the new name, so a caller has to close
    // first to change files.
    EXPECT_TRUE(w.open(folder.file("other.riff")));
    EXPECT_EQ(w.depth(), 1);
    EXPECT_EQ(w.fileName(), path);
    w.endChunk();
    w.close();
    EXPECT_FALSE(std::filesystem::exists(folder.file("other.riff")));
    EXPECT_EQ(readFile(path), "RIFF" + le32(0));
}

TEST_F(RiffWriter, CloseWithOpenChunksLeavesZeroSizes) {
    ASSERT_TRUE(w.open(path));
    w.beginChunk("RIFF");
    w.writeFourCC("WAVE");
    w.beginChunk("data");
    w.write("abcd", 4);
    w.close();
    const std::string bytes = readFile(path);
    // Offset 4 is the RIFF size and offset 16 the "data" size, after 8 header bytes, "WAVE" and
    // the second id. Both stay zero despite the bytes written, since the real size is filled in by
    // endChunk and not by close.
    EXPECT_EQ(le32At(bytes, 4), 0u);
    EXPECT_EQ(le32At(bytes, 16), 0u);
}

TEST_F(RiffWriter, LargeWritesAndManyChunksRoundTrip) {
    // More than the stream buffer, in one piece and in many small chunks.
    const std::string big(700 * 1024, 'x');
    ASSERT_TRUE(w.open(path));
    w.beginChunk("RIFF");
    w.write(big.data(), big.size());
    for (int i = 0; i < 20000; ++i) {
        w.beginChunk("tiny");
        w.write("ab", 2);
        w.endChunk();
    }
    w.endChunk();
    ASSERT_TRUE(w.close());
    const std::string bytes = readFile(path);
    // Each tiny chunk takes 8 + 2 bytes, so the file has 8 + 716800 + 200000 = 916808 bytes and
    // its RIFF size is 916800. Looking at the first and last tiny chunk shows that sizes are
    // filled in correctly at both ends of the run.
    ASSERT_EQ(bytes.size(), 8 + big.size() + 20000 * 10);
    EXPECT_EQ(le32At(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(bytes.substr(8 + big.size(), 10), "tiny" + le32(2) + "ab");
    EXPECT_EQ(bytes.substr(bytes.size() - 10), "tiny" + le32(2) + "ab");
}

TEST_F(RiffWriter, AFileThatCannotBeCreatedGetsNothing) {
    const std::string missing = folder.file("no/such/folder/out.riff");
    EXPECT_FALSE(w.open(missing));
    // Calls after a failed open must do no harm, and the depth must be back at 0 after the pair.
    w.beginChunk("RIFF");
    w.write("abcd", 4);
    w.endChunk();
    EXPECT_EQ(w.depth(), 0);
    EXPECT_FALSE(std::filesystem::exists(missing));
}

// A full disk, and a file-size limit, are failures, never success.
TEST_F(RiffWriter, FailedWritesAreReported) {
    struct row {
        const char* what;
        bool limited;
    };
    for (const row r : {row{"/dev/full", false}, row{"file-size limit", true}}) {
        const std::string target = r.limited ? path : "/dev/full";
        {
            // The eight blocks make 512 KiB, well past the 100 KiB limit; the other row gets a
            // limit far too high to matter. The limit object ends with this block, before the
            // writer is opened again below.
            testing::fileSizeLimit limit(r.limited ? 100 * 1024 : 1L << 40);
            ASSERT_TRUE(w.open(target)) << r.what;
            w.beginChunk("RIFF");
            const std::string block(64 * 1024, 'z');
            for (int i = 0; i < 8; ++i)
                w.write(block.data(), block.size());
            w.endChunk();
            EXPECT_FALSE(w.close()) << r.what;
            EXPECT_TRUE(w.failed()) << r.what;
            EXPECT_EQ(w.failureText(), r.limited ? "File too large" : "No space left on device");
        }
    }
    // The next file starts afresh.
    ASSERT_TRUE(w.open(path));
    EXPECT_EQ(w.failureText(), "");
    w.beginChunk("RIFF");
    w.endChunk();
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(w.failed());
}

// A chunk cannot grow past what its size field counts: the write that would carry the file past
// 4 GiB fails at once, and nothing more is written, rather than filling a disk to fail at the
// end. (To /dev/null, which takes any amount at no cost.)
TEST_F(RiffWriter, FourGibibytesIsTheEnd) {
    ASSERT_TRUE(w.open("/dev/null"));
    w.beginChunk("RIFF");
    const std::vector<char> block(64 * 1024 * 1024, 'z');
    const auto size = static_cast<long long>(block.size());
    // Whole blocks and then the remainder bring the body to exactly largestChunk, which must still
    // be accepted; the single byte after that is the first one refused.
    for (long long i = 0; i < riffWriter::largestChunk / size; ++i)
        w.write(block.data(), block.size());
    w.write(block.data(), static_cast<std::size_t>(riffWriter::largestChunk % size));
    EXPECT_FALSE(w.failed()); // the RIFF chunk's body is as large as its size field counts
    w.write("z", 1);
    EXPECT_TRUE(w.failed());
    EXPECT_EQ(w.failureText(), "the file would pass 4 GiB, the most a RIFF file can hold");
    EXPECT_FALSE(w.close());
}

} // namespace
} // namespace kelvanorix
