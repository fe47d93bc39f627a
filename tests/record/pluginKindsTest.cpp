// The registry of plugin kinds: what the user names reaches the kind that owns it, and each
// kind answers for its plugins.

#include "record/pluginKinds.h"
#include "kernel/machineHost.h"
#include "record/pluginMachines.h"
#include "tests/support/testSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace kelvanorix {
namespace {

// A PE header and nothing else: the machine it names is all that is read.
std::string peHeader(std::uint16_t machine) {
    std::string bytes = "MZ" + std::string(0x3A, '\0') + testing::le32(0x40);
    return bytes + std::string("PE\0\0", 4) + testing::le16(machine) + std::string(32, '\0');
}

TEST(PluginKinds, ANameReachesTheKindThatOwnsIt) {
    testing::temporaryFolder folder;
    const struct {
        std::string text;
        const char* label;
        bool file;
        bool underWine;
        const char* refused; // part of the refusal, or empty
        const char* sound;   // the kept sound's extension, of one program and of a bank
        const char* bankSound;
    } rows[] = {
        {"urn:kelvanorix:fixture:sine", "LV2", false, false, "", ".fxp", ""},
        {testing::fixturePath("recorder"), "VST", true, false, "", ".fxp", ".fxb"},
        {folder.write("Synth.dll", peHeader(0x8664)), "VST", true, true, "", ".fxp", ".fxb"},
        {folder.write("Old.dll", peHeader(0x014C)), "VST", true, true, "32-bit Windows", ".fxp",
         ".fxb"},
        {folder.write("Arm.dll", peHeader(0xAA64)), "VST", true, true, "other than x86", ".fxp",
         ".fxb"},
        {"/plugins/Synth.vst3", "VST3", true, false, "", ".vstpreset", ""},
        {"/plugins/Synth.vst3/Contents/x86_64-linux/Synth.so", "VST3", true, false, "",
         ".vstpreset", ""},
        {"/plugins/Synth.clap", "CLAP", true, false, "", ".fxp", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        std::string whyNot;
        const pluginReference plugin = referenceFor(row.text, whyNot);
        EXPECT_EQ(whyNot, "");
        const pluginKind* const kind = kindOf(plugin);
        ASSERT_NE(kind, nullptr);
        EXPECT_EQ(formatName(plugin), row.label);
        EXPECT_EQ(kind->namesAFile(), row.file);
        EXPECT_EQ(kind->underWine(), row.underWine);
        const std::string refusal = kind->refusal(plugin);
        EXPECT_EQ(refusal.empty(), !*row.refused) << refusal;
        EXPECT_NE(refusal.find(row.refused), std::string::npos) << refusal;
        EXPECT_EQ(kind->soundExtension(false), row.sound);
        EXPECT_EQ(kind->soundExtension(true), row.bankSound);
    }
}

// A reference of a kind the tool does not host loads nothing and says so; a Windows library
// does not load in this process.
TEST(PluginKinds, WhatCannotLoadHereSaysWhy) {
    testing::temporaryFolder folder;
    machineHost host(pluginMachines());
    const pluginReference other{"au", folder.file("Synth.component"), ""};
    EXPECT_EQ(kindOf(other), nullptr);
    EXPECT_EQ(formatName(other), "plugin");
    EXPECT_EQ(loadReferenced(host, 0, other), "Kelvanorix hosts no plugins of the format \"au\".");
    std::string whyNot;
    const pluginReference windows =
        referenceFor(folder.write("Synth.dll", peHeader(0x8664)), whyNot);
    EXPECT_NE(loadReferenced(host, 0, windows).find("only the Windows worker loads"),
              std::string::npos);
    EXPECT_EQ(host.machineAt(0), nullptr);
}

} // namespace
} // namespace kelvanorix
