// Several programs in SFZ and Decent Sampler: a key plays one program, never all of them at
// once. By default each program gets an instrument file of its own over the shared samples;
// --keyswitch puts them in one file behind key switches. Played in sfizz, a real SFZ player.

#include "tests/support/audioSupport.h"
#include "tests/support/testSupport.h"

#include <QXmlStreamReader>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace kelvanorix {
namespace {

namespace fs = std::filesystem;

testing::commandResult dumpTwoPrograms(const testing::temporaryFolder& folder, const char* format,
                                       const std::vector<std::string>& more = {},
                                       const std::string& name = "Two") {
    std::vector<std::string> arguments = {"dump",       testing::demoPluginPath(),
                                          "--programs", "0,4",
                                          "--from",     "C3",
                                          "--to",       "C4",
                                          "--step",     "12",
                                          "--format",   format,
                                          "--out",      folder.path(),
                                          "--name",     name};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return testing::cli(arguments);
}

// The samples an SFZ file names.
std::vector<std::string> samplesOf(const std::string& sfz) {
    std::vector<std::string> samples;
    std::istringstream in(testing::readFile(sfz));
    for (std::string line; std::getline(in, line);)
        if (line.rfind("sample=", 0) == 0)
            samples.push_back(line.substr(7));
    return samples;
}

// How far apart two renderings are: the level of their difference, in dB below the first.
double apartDb(const testing::stereo& a, const testing::stereo& b) {
    testing::stereo difference;
    const std::size_t n = std::min(a.left.size(), b.left.size());
    for (std::size_t i = 0; i < n; ++i) {
        difference.left.push_back(a.left[i] - b.left[i]);
        difference.right.push_back(a.right[i] - b.right[i]);
    }
    return testing::levelDb(a, 0, n) - testing::levelDb(difference, 0, n);
}

TEST(ProgramFiles, EachProgramGetsAFileOfItsOwn) {
    for (const char* format : {"sfz", "dspreset"}) {
        testing::temporaryFolder folder;
        const auto dump = dumpTwoPrograms(folder, format);
        ASSERT_EQ(dump.exitCode, 0) << dump.err;
        const std::string ending = std::string(".") + format;
        EXPECT_FALSE(fs::exists(folder.file("Two" + ending)));
        for (const std::string program : {"Soft Sine", "Pluck"}) {
            const std::string file = folder.file(program + ending);
            ASSERT_TRUE(fs::exists(file)) << file;
            EXPECT_NE(dump.out.find(file + "\n"), std::string::npos) << dump.out;
            std::vector<std::string> samples;
            if (std::string(format) == "sfz") {
                samples = samplesOf(file);
            } else {
                QXmlStreamReader xml(QByteArray::fromStdString(testing::readFile(file)));
                while (!xml.atEnd())
                    if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"sample")
                        samples.push_back(xml.attributes().value("path").toString().toStdString());
                EXPECT_FALSE(xml.hasError());
            }
            ASSERT_EQ(samples.size(), 2u) << file;
            for (const std::string& sample : samples) {
                EXPECT_EQ(sample.rfind("Two/" + program + "_", 0), 0u) << sample;
                EXPECT_TRUE(fs::exists(folder.file(sample))) << sample;
            }
        }
    }
    // In sfizz, a program's file plays what a dump of that program alone plays.
    testing::temporaryFolder folder;
    ASSERT_EQ(dumpTwoPrograms(folder, "sfz").exitCode, 0);
    testing::temporaryFolder alone;
    ASSERT_EQ(testing::runProgram("kelvanorix-cli",
                                  {"dump", testing::demoPluginPath(), "--program", "4", "--from",
                                   "C3", "--to", "C4", "--step", "12", "--format", "sfz", "--out",
                                   alone.path(), "--name", "Pluck"})
                  .exitCode,
              0);
    const testing::stereo played = testing::playSfz(folder.file("Pluck.sfz"), 60, 22050, 22050);
    ASSERT_FALSE(played.left.empty());
    EXPECT_GT(apartDb(played, testing::playSfz(alone.file("Pluck.sfz"), 60, 22050, 22050)), 40.0);
}

// Behind key switches, the first program plays until a switch chooses another, and a key plays
// that program alone: in sfizz, exactly what its own file plays.
TEST(ProgramFiles, KeySwitchesChooseOneProgram) {
    testing::temporaryFolder folder;
    ASSERT_EQ(dumpTwoPrograms(folder, "sfz").exitCode, 0);
    testing::temporaryFolder switched;
    const auto dump = dumpTwoPrograms(switched, "sfz", {"--keyswitch", "C1"});
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    const std::string sfz = testing::readFile(switched.file("Two.sfz"));
    EXPECT_NE(sfz.find("<global> sw_lokey=24 sw_hikey=25 sw_default=24\n"), std::string::npos);
    EXPECT_NE(sfz.find("<group> sw_last=25\n"), std::string::npos) << sfz;
    EXPECT_EQ(sfz.find("lokey=0 "), std::string::npos) << "a switch key also plays a note";
    for (const char* program : {"Soft Sine", "Pluck"}) {
        // The file as a player holds it once the program's switch was pressed.
        std::string chosenText = sfz;
        if (std::string(program) == "Pluck")
            chosenText.replace(chosenText.find("sw_default=24"), 13, "sw_default=25");
        std::ofstream(switched.file("chosen.sfz")) << chosenText;
        const testing::stereo chosen = testing::playSfz(switched.file("chosen.sfz"), 60, 22050, 0);
        const testing::stereo alone =
            testing::playSfz(folder.file(std::string(program) + ".sfz"), 60, 22050, 0);
        ASSERT_FALSE(chosen.left.empty());
        EXPECT_GT(apartDb(alone, chosen), 40.0) << program;
    }

    testing::temporaryFolder decent;
    ASSERT_EQ(dumpTwoPrograms(decent, "dspreset", {"--keyswitch", "C1"}).exitCode, 0);
    const std::string preset = testing::readFile(decent.file("Two.dspreset"));
    QXmlStreamReader xml(QByteArray::fromStdString(preset));
    std::vector<std::string> enabled;
    std::vector<std::string> bindings; // note: group=value
    std::string note;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto value = [&xml](const char* name) {
            return xml.attributes().value(name).toString().toStdString();
        };
        if (xml.name() == u"group")
            enabled.push_back(value("enabled"));
        if (xml.name() == u"note")
            note = value("note");
        if (xml.name() == u"binding" && !note.empty()) // the panel's knobs come first
            bindings.push_back(note + ": " + value("position") + "=" + value("translationValue"));
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(enabled, (std::vector<std::string>{"", "false"}));
    EXPECT_EQ(bindings,
              (std::vector<std::string>{"24: 0=true", "24: 1=false", "25: 0=false", "25: 1=true"}));

    // Switches among the recorded notes, past the keyboard, or for a bank are refused.
    for (const std::vector<std::string>& wrong :
         {std::vector<std::string>{"--keyswitch", "C#3"}, {"--keyswitch", "G9"}}) {
        const auto refused = dumpTwoPrograms(switched, "sfz", wrong);
        EXPECT_EQ(refused.exitCode, 2) << wrong[1];
        EXPECT_NE(refused.err.find("--keyswitch needs a key for each program"), std::string::npos)
            << refused.err;
    }
    const auto bank = dumpTwoPrograms(switched, "sf2", {"--keyswitch", "C1"});
    EXPECT_EQ(bank.exitCode, 2);
    EXPECT_NE(bank.err.find("--keyswitch is for SFZ and Decent Sampler files"), std::string::npos);
}

// A program's instrument file is named after the program, not the dump: a batch of the same
// programs under another name would turn it to its own samples and leave the earlier batch's
// folder of samples to no instrument. Refused, naming the file, until --overwrite; the batch
// of the same name replaces its own.
TEST(ProgramFiles, ABatchNamedOtherwiseLeavesAnotherBatchsInstrumentsAlone) {
    for (const char* format : {"sfz", "dspreset"}) {
        testing::temporaryFolder folder;
        ASSERT_EQ(dumpTwoPrograms(folder, format).exitCode, 0);
        const std::string extension = std::string(".") + format;
        const std::string before = testing::readFile(folder.file("Soft Sine" + extension));
        ASSERT_NE(before.find("Two/Soft Sine_C-3.wav"), std::string::npos) << before;
        const auto other = dumpTwoPrograms(folder, format, {}, "Another");
        EXPECT_EQ(other.exitCode, 2) << format;
        EXPECT_NE(other.err.find("\"Soft Sine" + extension +
                                 "\" (Kelvanorix Demo, programs 0, 4, samples in \"Two\")"),
                  std::string::npos)
            << other.err;
        EXPECT_EQ(testing::readFile(folder.file("Soft Sine" + extension)), before);
        EXPECT_FALSE(fs::exists(folder.file("Another")));
        EXPECT_EQ(dumpTwoPrograms(folder, format).exitCode, 0) << format; // its own
        const auto forced = dumpTwoPrograms(folder, format, {"--overwrite"}, "Another");
        EXPECT_EQ(forced.exitCode, 0) << forced.err;
    }
}

} // namespace
} // namespace kelvanorix
