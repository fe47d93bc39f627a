/*
 * Checks the preset reader and writer against each other and against fixed byte positions. Two
 * builders make sound states, one with parameter lists and one with an opaque chunk, each as a
 * single program or a bank. The first test writes and rereads all four, which alone would miss an
 * error made alike in both directions, so the second pins bytes at known offsets. The third
 * damages one field or the length of a well-formed file and expects a refusal with a matching
 * message.
 */
#include "vsthost/vstPresetFile.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kelvanorix {
namespace {

// The view owns nothing, so the vector must outlive it. A temporary passed here lasts until the
// end of the full expression, long enough for a read() in that same expression.
std::string_view viewOf(const std::vector<unsigned char>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

soundState parameters(bool bank) {
    soundState s;
    s.bank = bank;
    s.pluginId = 0x616D7379; // 'amsy'
    s.pluginVersion = 3;
    s.parameterCount = 3;
    s.programs = {{"Bright", {0.0f, 0.5f, 1.0f}}};
    if (bank)
        s.programs.push_back({"Dark", {0.25f, 0.125f, 0.75f}});
    s.programCount = static_cast<std::int32_t>(s.programs.size());
    // A bank selects its second program, so a reader that left the index at zero would be noticed.
    s.currentProgram = bank ? 1 : 0;
    return s;
}

soundState chunk(bool bank) {
    soundState s;
    s.bank = bank;
    // A negative id has its top bit set, so this checks that the sign survives the four bytes.
    s.pluginId = -7;
    s.pluginVersion = 1;
    s.parameterCount = 40;
    s.opaque = true;
    // The zero and the 255 show that the chunk is carried as bytes with a length, not as text
    // ending at the first zero.
    s.chunk = {'<', 's', '/', '>', 0, 255};
    // The bank claims 128 programs while its list stays empty, since the chunk holds their
    // contents; the count must therefore come from the header.
    s.programCount = bank ? 128 : 0;
    if (!bank)
        s.programs = {{"A name of exactly 27 chars.", {}}};
    return s;
}

// Every kind of file reads back as it was written.
TEST(PresetFile, WhatIsWrittenReadsBack) {
    for (const soundState& sound :
         {parameters(false), parameters(true), chunk(false), chunk(true)}) {
        std::string error;
        const std::optional<soundState> read =
            vstPresetFile::read(viewOf(vstPresetFile::write(sound)), error);
        // Stops here on failure, because the lines below dereference the optional.
        ASSERT_TRUE(read) << error;
        EXPECT_EQ(read->bank, sound.bank);
        EXPECT_EQ(read->pluginId, sound.pluginId);
        EXPECT_EQ(read->pluginVersion, sound.pluginVersion);
        if (!(sound.bank && sound.opaque)) { // a bank's chunk does not count parameters
            EXPECT_EQ(read->parameterCount, sound.parameterCount);
        }
        EXPECT_EQ(read->opaque, sound.opaque);
        EXPECT_EQ(read->chunk, sound.chunk);
        EXPECT_EQ(read->currentProgram, sound.currentProgram);
        if (sound.bank) {
            EXPECT_EQ(read->programCount, sound.programCount);
        }
        // Sizes must agree before the loop indexes both lists.
        ASSERT_EQ(read->programs.size(), sound.programs.size());
        for (std::size_t p = 0; p < sound.programs.size(); ++p) {
            EXPECT_EQ(read->programs[p].name, sound.programs[p].name);
            EXPECT_EQ(read->programs[p].parameters, sound.programs[p].parameters);
        }
    }
}

// The layout other hosts read: big-endian, the name in 28 bytes, the size of what follows.
TEST(PresetFile, AProgramOfParametersIsLaidOutAsHostsExpect) {
    const std::vector<unsigned char> bytes = vstPresetFile::write(parameters(false));
    ASSERT_EQ(bytes.size(), 56u + 3 * 4);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "CcnK");
    // The size leaves out the magic and itself, 8 bytes: 68 - 8 = 60, which fits in the lowest
    // byte of the field at 4 to 7.
    EXPECT_EQ(bytes[7], 56 + 12 - 8);
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 12), "FxCk");
    EXPECT_EQ(std::string(bytes.begin() + 16, bytes.begin() + 20), "amsy");
    EXPECT_EQ(bytes[27], 3); // the parameter count
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[28])), "Bright");
    const unsigned char half[4] = {0x3F, 0x00, 0x00, 0x00}; // 0.5f
    // Parameters start at 56 with 4 bytes each, so the second, 0.5, is at 60.
    EXPECT_EQ(std::memcmp(&bytes[60], half, 4), 0);
    EXPECT_EQ(vstPresetFile::idText(0x616D7379), "'amsy'");
    EXPECT_EQ(vstPresetFile::idText(-7), "-7");
}

// Overwrites four bytes, highest first: 1000 becomes 00 00 03 E8. The caller must leave room for
// all four, as nothing checks at.
void setBig32(std::vector<unsigned char>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(value >> (24 - 8 * i));
}

// A hostile or cut file is refused with what is wrong with it, and nothing is read past its end.
TEST(PresetFile, HostileFilesAreRefusedWithTheirFault) {
    struct row {
        const char* what;
        soundState sound;
        std::size_t at; // where value goes; SIZE_MAX: the file is cut to value bytes instead
        std::uint32_t value;
        const char* error;
    };
    // Offsets follow the layout: the count is at 24, a program's contents at 56 and a bank's at
    // 156. Each program in the bank takes 56 + 3 * 4 = 68 bytes, so 156 + 68 + 24 is the second
    // one's parameter count. Some values miss by the least possible: 4 parameters where 3 fit, 7
    // chunk bytes where 6 exist.
    const row rows[] = {
        {"empty", parameters(false), SIZE_MAX, 0, "not a VST preset file"},
        {"wrong magic", parameters(false), 0, 0x52494646, "not a VST preset file"},
        {"size past the end", parameters(false), 4, 1000, "cut short: it says 1000 bytes follow"},
        {"cut inside the header", parameters(false), SIZE_MAX, 40, "cut short: it says"},
        {"wrong kind", parameters(false), 8, 0x41424344, "not a program file"},
        {"negative parameter count", parameters(false), 24, 0xFFFFFFFF, "counts -1 parameters"},
        {"parameters past the end", parameters(false), 24, 4, "4 parameters run past the end"},
        {"a chunk of 4 GiB", chunk(false), 56, 0xFFFFFFFF, "chunk of 4294967295 bytes runs past"},
        {"negative program count", parameters(true), 24, 0x80000000, "counts -2147483648 programs"},
        {"more programs than fit", parameters(true), 24, 1000, "1000 programs run past the end"},
        {"a bank chunk past the end", chunk(true), 156, 7, "chunk of 7 bytes runs past"},
        {"a program of the bank cut", parameters(true), 156 + 4, 5000,
         "program 0 of the bank: the file is cut short"},
        {"programs of unlike counts", parameters(true), 156 + 68 + 24, 2,
         "program 1 of the bank has 2 parameters"},
    };
    for (const row& r : rows) {
        std::vector<unsigned char> bytes = vstPresetFile::write(r.sound);
        if (r.at == SIZE_MAX)
            bytes.resize(r.value);
        else
            setBig32(bytes, r.at, r.value);
        // A copy of exactly the file's bytes, so that the sanitizers see any read past them.
        const std::string file(bytes.begin(), bytes.end());
        // Fresh for each row, so a message from an earlier row cannot satisfy this one.
        std::string error;
        EXPECT_FALSE(vstPresetFile::read(file, error)) << r.what;
        // A substring is enough, so rows may quote only the telling part of the message.
        EXPECT_NE(error.find(r.error), std::string::npos) << r.what << ": " << error;
    }
}

} // namespace
} // namespace kelvanorix
