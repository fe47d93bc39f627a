/*
 * Checks the replies hostCallback gives to opcodes, sent through one small helper that passes no
 * effect and zero for the unused arguments. Replies come back in three ways: as the return value,
 * as text written into the caller's buffer, or as the address of the shared hostTimeInfo record.
 */
#include "vsthost/hostCallback.h"

#include <cstring>
#include <gtest/gtest.h>

namespace kelvanorix {
namespace {

using namespace vst;

VstIntPtr call(VstInt32 opcode, VstIntPtr value = 0, void* ptr = nullptr) {
    return hostCallback(nullptr, opcode, 0, value, ptr, 0.0f);
}

TEST(HostCallback, AnswersByOpcode) {
    struct row {
        VstInt32 opcode;
        VstIntPtr answer;
    };
    const row rows[] = {
        {audioMasterAutomate, 0},
        {audioMasterVersion, 3},
        {audioMasterCurrentId, 523619},
        {audioMasterIdle, 0},
        {audioMasterPinConnected, 0},
        {audioMasterWantMidi, 1},
        {audioMasterProcessEvents, 0},
        {audioMasterTempoAt, 125000},
        {audioMasterGetSampleRate, 0},
        {audioMasterGetBlockSize, 0},
        {audioMasterGetVendorVersion, 5000},
        {audioMasterGetLanguage, 1},
        {audioMasterUpdateDisplay, 0},
        {43, 0},
        {1000, 0},
        {-1, 0},
    };
    // Every opcode here is sent with a zero value and a null pointer.
    for (const row& r : rows)
        EXPECT_EQ(call(r.opcode), r.answer) << "opcode " << r.opcode;
}

TEST(HostCallback, CanDo) {
    struct row {
        const char* text;
        VstIntPtr answer;
    };
    // Matching is exact: a changed capital, a trailing space or an empty string gives 0, the
    // answer for an unknown text, while -1 is a definite no.
    const row rows[] = {
        {"sendVstEvents", 1},   {"sendVstMidiEvent", 1},
        {"sendVstTimeInfo", 1}, {"acceptIOChanges", -1},
        {"supplyIdle", -1},     {"asyncProcessing", -1},
        {"SendVstEvents", 0},   {"receiveVstEvents", 0},
        {"sendVstEvents ", 0},  {"", 0},
    };
    for (const row& r : rows) {
        // The callback takes a non-const pointer, so the literal is copied into a writable buffer.
        char text[64];
        std::strcpy(text, r.text);
        EXPECT_EQ(call(audioMasterCanDo, 0, text), r.answer) << r.text;
    }
    EXPECT_EQ(call(audioMasterCanDo, 0, nullptr), 0);
}

TEST(HostCallback, VendorAndProduct) {
    char text[64];
    // Filling the buffer leaves no terminator in it, so the comparison holds only if the callback
    // writes its own.
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(call(audioMasterGetVendorString, 0, text), 0);
    EXPECT_STREQ(text, "Steinberg");
    EXPECT_EQ(call(audioMasterGetProductString, 0, text), 0);
    EXPECT_STREQ(text, "Cubase VST");
}

TEST(HostCallback, TimeRecord) {
    struct row {
        VstIntPtr request;
        VstInt32 flags;
    };
    // Only bit 0x400 of the request is echoed in the flags: 0xFFFF comes back as 0x400, and 0x200
    // as 0.
    const row rows[] = {{0x400, 0x400}, {0, 0}, {0x200, 0}, {0xFFFF, 0x400}};
    for (const row& r : rows) {
        // Stale values are planted before each call, so the checks below show that tempo and flags
        // are rewritten rather than left over.
        hostTimeInfo.tempo = 99.0;
        hostTimeInfo.flags = 0x7;
        const auto* time =
            reinterpret_cast<const VstTimeInfo*>(call(audioMasterGetTime, r.request));
        // Fatal, so that a wrong address is not dereferenced by the checks that follow.
        ASSERT_EQ(time, &hostTimeInfo);
        EXPECT_EQ(time->flags, r.flags) << r.request;
        EXPECT_EQ(time->samplePos, 0.0);
        EXPECT_EQ(time->sampleRate, 44100.0);
        EXPECT_EQ(time->tempo, 0.0);
        EXPECT_EQ(time->timeSigNumerator, 0);
    }
}

} // namespace
} // namespace kelvanorix
