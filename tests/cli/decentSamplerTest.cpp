// Decent Sampler instruments: well-formed XML whatever the names, every sample file there, and
// every attribute in range, read back with Qt's XML reader.

#include "outputs/dspresetFile.h"
#include "tests/support/testSupport.h"

#include <QFile>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace kelvanorix {
namespace {

using attributes = std::map<std::string, std::string>;

// Every element of text as its name and attributes, in order; none, with ADD_FAILURE, when the
// text is not well-formed.
std::vector<std::pair<std::string, attributes>> elementsOf(const std::string& text) {
    std::vector<std::pair<std::string, attributes>> found;
    QXmlStreamReader xml(QByteArray::fromStdString(text));
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        attributes values;
        for (const QXmlStreamAttribute& a : xml.attributes())
            values[a.name().toString().toStdString()] = a.value().toString().toStdString();
        found.emplace_back(xml.name().toString().toStdString(), values);
    }
    if (xml.hasError()) {
        ADD_FAILURE() << xml.errorString().toStdString() << "\n" << text;
        return {};
    }
    return found;
}

int number(const attributes& a, const char* name) {
    return std::stoi(a.at(name));
}

// Hostile names (testing::hostileXmlNames) make well-formed XML and come back as they were.
TEST(DecentSampler, AnyNameMakesWellFormedXml) {
    dumpSettings settings;
    settings.programs = {3, 5};
    const dumpPlan named(settings, {"a", "b"});
    for (const testing::hostileName& row : testing::hostileXmlNames()) {
        dumpPlan plan = named;
        plan.programs[0].baseName = row.name;
        mappedRecording r;
        r.recording = 0;
        const auto elements = elementsOf(dspresetText(plan, {r}, row.name, row.name));
        ASSERT_FALSE(elements.empty()) << row.name;
        int groups = 0;
        for (const auto& [element, values] : elements) {
            if (element == "group") {
                EXPECT_EQ(values.at("name"), row.readBack);
                ++groups;
            }
            if (element == "label") {
                EXPECT_EQ(values.at("text"), row.readBack);
            }
            if (element == "sample") {
                EXPECT_EQ(values.at("path").rfind(row.readBack + "/", 0), 0u) << row.name;
            }
        }
        EXPECT_EQ(groups, 1); // the second program has no recording, so no group
    }
}

// A note with fewer takes kept than its group counts plays them again in the turns it lacks:
// a group counts its notes for every sample in it, and a turn with no sample would be silent.
TEST(DecentSampler, ANoteWithFewerTakesFillsEveryTurn) {
    dumpSettings settings;
    settings.roundRobins = 3;
    settings.format = outputFormat::decentSampler;
    const dumpPlan plan(settings, {});
    std::vector<mappedRecording> kept;
    for (const auto& [root, position, length] :
         {std::tuple{48, 1, 3}, {48, 2, 3}, {48, 3, 3}, {60, 1, 2}, {60, 2, 2}}) {
        mappedRecording r;
        r.rootKey = root;
        r.seqPosition = position;
        r.seqLength = length;
        kept.push_back(r);
    }
    std::map<int, std::vector<int>> turns; // by root note
    for (const auto& [element, a] : elementsOf(dspresetText(plan, kept, "S", "T")))
        if (element == "sample")
            turns[number(a, "rootNote")].push_back(number(a, "seqPosition"));
    for (auto& [root, positions] : turns)
        std::sort(positions.begin(), positions.end());
    EXPECT_EQ(turns, (std::map<int, std::vector<int>>{{48, {1, 2, 3}}, {60, {1, 2, 3}}}));
}

// A dump of the demo instrument in layers, looped, of two programs: one group per program and
// layer (each with the velocity tracking measured for it), a sample per recording whose file is
// there, and every number where Decent Sampler reads it.
TEST(DecentSampler, ADumpMapsEveryRecording) {
    testing::temporaryFolder folder;
    testing::dumpWithCli(testing::demoPluginPath(), folder,
                         {"--programs", "0,1", "--from", "C3", "--to", "C4", "--step", "6",
                          "--velocities", "60,127", "--loop", "auto", "--format", "dspreset",
                          "--name", "Demo & Co"});
    // A file for each program, over the samples of the dump's folder.
    auto elements = elementsOf(testing::readFile(folder.file("Soft Sine.dspreset")));
    const auto second = elementsOf(testing::readFile(folder.file("Bright Saw.dspreset")));
    elements.insert(elements.end(), second.begin(), second.end());
    int groups = 0;
    int samples = 0;
    int looped = 0;
    std::vector<std::string> knobs; // the parameters the panel's knobs drive
    for (const auto& [element, a] : elements) {
        // The attributes Decent Sampler requires of a panel and its knobs.
        if (element == "ui") {
            EXPECT_EQ(a.at("bgColor").size(), 8u);
        }
        if (element == "labeled-knob") {
            for (const char* required : {"x", "y", "width", "height", "parameterName"})
                EXPECT_EQ(a.count(required), 1u) << required;
        }
        if (element == "binding" && a.at("type") == "amp")
            knobs.push_back(a.at("parameter"));
        if (element == "group") {
            ++groups;
            EXPECT_GE(std::stod(a.at("ampVelTrack")), 0.0);
            EXPECT_LE(std::stod(a.at("ampVelTrack")), 1.0);
        }
        if (element != "sample")
            continue;
        ++samples;
        EXPECT_TRUE(std::filesystem::exists(folder.file(a.at("path")))) << a.at("path");
        EXPECT_GE(number(a, "loNote"), 0);
        EXPECT_LE(number(a, "loNote"), number(a, "rootNote"));
        EXPECT_LE(number(a, "rootNote"), number(a, "hiNote"));
        EXPECT_LE(number(a, "hiNote"), 127);
        EXPECT_GE(number(a, "loVel"), 1);
        EXPECT_LT(number(a, "loVel"), number(a, "hiVel"));
        EXPECT_LE(number(a, "hiVel"), 127);
        if (a.at("loopEnabled") == "true") {
            ++looped;
            EXPECT_LT(number(a, "loopStart"), number(a, "loopEnd"));
            // The seam is crossfaded in the file: the player must not fade it again.
            EXPECT_EQ(a.count("loopCrossfade"), 0u);
            EXPECT_EQ(a.at("loopDuringRelease"), "true");
        }
        if (a.count("release")) {
            EXPECT_GT(std::stod(a.at("release")), 0.0);
        }
    }
    for (const char* parameter : {"AMP_VOLUME", "ENV_ATTACK"})
        EXPECT_NE(std::find(knobs.begin(), knobs.end(), parameter), knobs.end()) << parameter;
    EXPECT_EQ(groups, 2 * 2);
    EXPECT_EQ(samples, 2 * 3 * 2); // two programs, three notes, two layers
    EXPECT_GT(looped, 0);
}

// Takes that differ are round robins of their program's group: the group counts its notes,
// and each note's takes answer in turn.
TEST(DecentSampler, TakesPlayInTurn) {
    testing::temporaryFolder folder;
    testing::dumpWithCli("/usr/lib/vst/amsynth_vst.so", folder,
                         {"--program", "114", "--from", "C3", "--to", "C4", "--step", "12",
                          "--round-robin", "2", "--format", "dspreset", "--name", "Organ"});
    std::map<int, std::vector<int>> places; // by root note
    int groups = 0;
    for (const auto& [element, a] : elementsOf(testing::readFile(folder.file("Organ.dspreset")))) {
        if (element == "group") {
            ++groups;
            EXPECT_EQ(a.at("seqMode"), "round_robin");
            EXPECT_EQ(number(a, "seqLength"), 2);
        } else if (element == "sample") {
            EXPECT_TRUE(std::filesystem::exists(folder.file(a.at("path")))) << a.at("path");
            places[number(a, "rootNote")].push_back(number(a, "seqPosition"));
        }
    }
    EXPECT_EQ(groups, 1);
    EXPECT_EQ(places, (std::map<int, std::vector<int>>{{48, {1, 2}}, {60, {1, 2}}}));
}

} // namespace
} // namespace kelvanorix
