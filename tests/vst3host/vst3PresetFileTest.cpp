// The VST3 preset file: what it writes reads back, as the published layout has it, and a file
// whose lengths or offsets lie is refused without reading past its end. And the IDs of the
// interface, laid out as this system's plugins lay them out. And the memory stream a plugin
// writes its state into, which holds no more than the largest sound.

#include "vst3host/vst3PresetFile.h"
#include "tests/support/testSupport.h"
#include "vst3host/vst3Interface.h"
#include "vst3host/vst3Module.h"
#include "vst3host/vst3Objects.h"

#include <gtest/gtest.h>
#include <limits>

namespace kelvanorix {
namespace {

using testing::le32;

std::string le64(std::uint64_t value) {
    return le32(static_cast<std::uint32_t>(value)) + le32(static_cast<std::uint32_t>(value >> 32));
}

const std::string classId = "2046504473616C636B654E4400000000";

// A file laid out by hand from the published description: header, the two chunks, the list.
std::string presetBytes(const std::string& component, const std::string& controller) {
    const std::uint64_t listAt = 48 + component.size() + controller.size();
    return "VST3" + le32(1) + classId + le64(listAt) + component + controller + "List" + le32(2) +
           "Comp" + le64(48) + le64(component.size()) + "Cont" + le64(48 + component.size()) +
           le64(controller.size());
}

TEST(Vst3PresetFile, WritesThePublishedLayoutAndReadsItBack) {
    soundState sound;
    sound.opaque = true;
    sound.classId = classId;
    sound.chunk = {'c', 'o', 'm', 'p', 0, 1};
    sound.controllerChunk = {'c', 't', 'l'};
    const std::vector<unsigned char> written = vst3PresetFile::write(sound);
    EXPECT_EQ(std::string(written.begin(), written.end()),
              presetBytes(std::string("comp\0\1", 6), "ctl"));
    std::string error;
    const auto read = vst3PresetFile::read(presetBytes("state", ""), error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->classId, classId);
    EXPECT_EQ(std::string(read->chunk.begin(), read->chunk.end()), "state");
    EXPECT_TRUE(read->controllerChunk.empty());
    EXPECT_TRUE(read->opaque);
}

TEST(Vst3PresetFile, RefusesAFileWhoseLengthsLie) {
    const std::string good = presetBytes("state", "ctl");
    std::string badOffset = good;
    badOffset.replace(40, 8, le64(good.size()));
    std::string chunkPastEnd = good;
    chunkPastEnd.replace(good.size() - 40 + 12, 8, le64(1u << 30));
    std::string manyEntries = good;
    manyEntries.replace(good.size() - 44, 4, le32(0x7FFFFFFF));
    std::string noComponent = good;
    noComponent.replace(good.size() - 40, 4, "Prog");
    std::string badId = good;
    badId[10] = 'x';
    const struct {
        std::string bytes;
        const char* error;
    } rows[] = {
        {good.substr(0, 47), "it is not a VST3 preset file"},
        {"VST2" + good.substr(4), "it is not a VST3 preset file"},
        {badId, "its class ID is not 32 hexadecimal digits"},
        {badOffset, "its chunk list is not where its header says"},
        {good.substr(0, good.size() - 1), "its chunk list is cut short"},
        {manyEntries, "its chunk list is cut short"},
        {chunkPastEnd, "a chunk of it lies past its end"},
        {noComponent, "it holds no state of a plugin's component"},
    };
    for (const auto& row : rows) {
        std::string error;
        EXPECT_FALSE(vst3PresetFile::read(row.bytes, error)) << row.error;
        EXPECT_EQ(error, row.error);
    }
}

// An ID's bytes: in plain big-endian order on Linux, COM's order on Windows; the text preset
// files write is the same on both.
TEST(Vst3Interface, IdsAreLaidOutAsThisSystemsPluginsLayThem) {
    const vst3::TUID bytes = vst3::bytesOf(vst3::IComponent::iid);
#ifdef _WIN32
    const unsigned char expected[16] = {0x31, 0xFF, 0x31, 0xE8, 0xD5, 0xF2, 0x01, 0x43,
                                        0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02};
#else
    const unsigned char expected[16] = {0xE8, 0x31, 0xFF, 0x31, 0xF2, 0xD5, 0x43, 0x01,
                                        0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02};
#endif
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]), expected[i]) << i;
    EXPECT_EQ(classIdText(bytes.data()), "E831FF31F2D54301928EBBEE25697802");
    vst3::TUID back{};
    ASSERT_TRUE(classIdBytes("E831FF31F2D54301928EBBEE25697802", back));
    EXPECT_EQ(back, bytes);
    EXPECT_FALSE(classIdBytes("E831FF31", back));
    EXPECT_FALSE(classIdBytes("G831FF31F2D54301928EBBEE25697802", back));
}

// A plugin's seek or write past the largest sound fails, marks the stream, and takes no memory
// (the stream stays as it was); up to the limit it is a stream like any other.
TEST(Vst3MemoryStream, HoldsNoMoreThanTheLargestSound) {
    using namespace vst3;
    const auto limit = static_cast<int64>(largestSoundBytes);
    char byte = 'x';
    const struct {
        int64 seekTo;
        int32 mode;
        int32 writes;
    } rows[] = {{limit + 1, IBStream::kIBSeekSet, 0},
                {int64{8} << 30, IBStream::kIBSeekSet, 1},
                {limit, IBStream::kIBSeekCur, 1},
                {std::numeric_limits<int64>::max(), IBStream::kIBSeekSet, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.seekTo);
        memoryStream stream;
        int32 written = 0;
        ASSERT_EQ(stream.write(&byte, 1, &written), kResultOk);
        const tresult sought = stream.seek(row.seekTo, row.mode, nullptr);
        const tresult wrote = row.writes ? stream.write(&byte, 1, &written) : kResultFalse;
        EXPECT_TRUE(sought == kResultFalse || wrote == kResultFalse);
        EXPECT_TRUE(stream.overflowed);
        EXPECT_LE(stream.bytes.size(), 2u); // what it held, and the byte after it
    }
    memoryStream fits;
    int64 at = 0;
    EXPECT_EQ(fits.seek(3, IBStream::kIBSeekSet, &at), kResultOk);
    EXPECT_EQ(at, 3);
    EXPECT_EQ(fits.write(&byte, 1, nullptr), kResultOk);
    EXPECT_EQ(fits.bytes.size(), 4u);
    EXPECT_FALSE(fits.overflowed);
}

} // namespace
} // namespace kelvanorix
