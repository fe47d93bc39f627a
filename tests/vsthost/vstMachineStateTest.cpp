/*
 * Saves and loads a machine's state through temporary files and compares it with records built by
 * hand, byte by byte. A record holds the length of the name, the name, the program, the number of
 * parameters and their values as float bits. Loading applies these in that order, so a record
 * refused late has already changed what came before.
 */
#include "platform/byteOrder.h"
#include "tests/support/testSupport.h"
#include "vsthost/vstMachine.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace kelvanorix {
namespace {

class VstMachineState : public ::testing::Test {
protected:
    // The name is replaced after loading because it is part of the record; the expected bytes then
    // depend on this test alone.
    void SetUp() override {
        ASSERT_TRUE(machine.load(testing::fixturePath("recorder").c_str()));
        std::strcpy(machine.name, "Piano");
    }

    // The file starts empty, so the position after writing is the size of the record.
    std::string save() {
        std::FILE* file = std::tmpfile();
        EXPECT_TRUE(machine.saveState(file));
        const long size = std::ftell(file);
        std::string bytes(static_cast<std::size_t>(size), '\0');
        std::rewind(file);
        EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
        std::fclose(file);
        return bytes;
    }

    bool load(const std::string& bytes) {
        std::FILE* file = std::tmpfile();
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::rewind(file);
        const bool ok = machine.loadState(file);
        std::fclose(file);
        return ok;
    }

    testing::diagnosticCapture quiet;
    vstMachine machine;
};

// Fixes the byte order whatever the processor. The explicit length keeps the zero bytes, at which
// a plain C string would end.
std::string int32(std::uint32_t value) {
    unsigned char bytes[4];
    putLittleEndian32(bytes, value);
    return std::string(reinterpret_cast<char*>(bytes), 4);
}

TEST_F(VstMachineState, RecordOfPianoWithTwoParameters) {
    machine.command(vstMachine::commandSetProgram, 2);
    machine.setParameter(0, 0.5f);
    machine.setParameter(1, 0.25f);
    // The length 6 counts the closing zero of the name. In bytes this makes 4 + 6 + 4 + 4 + 4 + 4
    // = 26.
    const std::string expected = int32(6) + std::string("Piano\0", 6) + int32(2) + int32(2) +
                                 int32(floatBits(0.5f)) + int32(floatBits(0.25f));
    EXPECT_EQ(save(), expected);
    EXPECT_EQ(expected.size(), 26u);
}

TEST_F(VstMachineState, LoadRestoresNameProgramAndParameters) {
    const std::string record = int32(5) + std::string("Harp\0", 5) + int32(1) + int32(2) +
                               int32(floatBits(0.75f)) + int32(floatBits(0.125f));
    EXPECT_TRUE(load(record));
    EXPECT_STREQ(machine.name, "Harp");
    EXPECT_EQ(machine.currentProgram, 1);
    EXPECT_EQ(machine.getParameter(0), 0.75f);
    EXPECT_EQ(machine.getParameter(1), 0.125f);
}

TEST_F(VstMachineState, ADifferentCountIsRefusedAfterNameAndProgram) {
    // The record announces three parameters where the recorder has two.
    const std::string record =
        int32(5) + std::string("Harp\0", 5) + int32(4) + int32(3) + int32(0) + int32(0) + int32(0);
    EXPECT_FALSE(load(record));
    EXPECT_STREQ(machine.name, "Harp");
    EXPECT_EQ(machine.currentProgram, 4);
    EXPECT_EQ(machine.getParameter(0), 0.0f);
}

TEST_F(VstMachineState, NamesLongerThanTheBufferAreRefused) {
    // One byte more than the longest name allowed, 128, and refused before the name is touched.
    const std::string record = int32(129) + std::string(129, 'a') + int32(0) + int32(2);
    EXPECT_FALSE(load(record));
    EXPECT_STREQ(machine.name, "Piano");
    const std::string full =
        int32(128) + std::string(128, 'b') + int32(0) + int32(2) + int32(0) + int32(0);
    EXPECT_TRUE(load(full));
    // The record's 128 letters have no closing zero, so the last one gives way to it and 127
    // remain.
    EXPECT_EQ(std::string(machine.name), std::string(127, 'b'));
}

TEST_F(VstMachineState, NoFile) {
    EXPECT_FALSE(machine.saveState(nullptr));
    EXPECT_FALSE(machine.loadState(nullptr));
}

} // namespace
} // namespace kelvanorix
