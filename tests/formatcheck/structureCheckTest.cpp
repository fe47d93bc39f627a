// Every instrument file a dump writes read back by the format check's readers and compared with
// the SFZ: dumps of the demo instrument into every format of the table give no problem; a fault
// made by hand in one field of one zone of one format is named with its file and zone; hostile
// and truncated files give a reason, never a crash.

#include "formatcheck/structureCheck.h"
#include "formatcheck/instrumentReaders.h"
#include "record/outputFormats.h"
#include "tests/support/testSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace kelvanorix {
namespace {

namespace fs = std::filesystem;

// Every format of the table, as --format takes them.
std::string everyFormat() {
    std::string list;
    for (const outputFormatFacts& facts : outputFormats())
        list += (list.empty() ? "" : ",") + std::string(facts.name);
    return list;
}

// The instrument files the table says a dump of one program writes.
std::size_t instrumentFormats() {
    std::size_t n = 0;
    for (const outputFormatFacts& facts : outputFormats())
        n += *facts.extension != '\0';
    return n;
}

std::string problemsText(const std::vector<structureProblem>& problems) {
    std::string text;
    for (const structureProblem& p : problems)
        text += p.format + " " + p.file + ": " + p.zone + ": " + p.problem + "\n";
    return text;
}

struct cleanDump {
    const char* name;
    std::vector<std::string> options;
    std::size_t programs;
};

// Velocity layers, loops, round robins, several programs (in files of their own, and behind key
// switches), a single note, and a multisample folder.
const cleanDump cleanDumps[] = {
    {"layers, loops and takes",
     {"--from", "C3", "--to", "C5", "--step", "6", "--velocity-layers", "3", "--loop", "auto",
      "--round-robin", "2"},
     1},
    {"player's velocity",
     {"--from", "C3", "--to", "C5", "--step", "12", "--velocities", "64,127", "--loop", "auto",
      "--velocity-tracking", "on"},
     1},
    {"programs in files of their own",
     {"--from", "C3", "--to", "C4", "--step", "12", "--velocities", "40,127", "--loop", "auto",
      "--programs", "0-2"},
     3},
    {"programs behind key switches",
     {"--from", "C3", "--to", "C4", "--step", "12", "--loop", "auto", "--programs", "0,3",
      "--keyswitch", "C1"},
     2},
    {"release samples",
     {"--from", "C3", "--to", "C5", "--step", "12", "--velocity-layers", "2", "--loop", "auto",
      "--release-samples"},
     1},
    {"a single note", {"--from", "C4", "--loop", "off"}, 1},
};

TEST(StructureCheck, DumpsIntoEveryFormatHoldTheSameZones) {
    for (const cleanDump& c : cleanDumps) {
        SCOPED_TRACE(c.name);
        const testing::temporaryFolder folder;
        std::vector<std::string> options = {"--name", "Demo", "--format", everyFormat()};
        options.insert(options.end(), c.options.begin(), c.options.end());
        testing::dumpWithCli(testing::demoPluginPath(), folder, options);
        const std::vector<std::string> files = instrumentFilesIn(folder.path());
        EXPECT_GE(files.size(), instrumentFormats()) << c.name;
        const std::vector<structureProblem> problems = checkInstrumentFiles(files);
        EXPECT_TRUE(problems.empty()) << problemsText(problems);
        // The command line says the same, and so fails a changed file.
        const testing::commandResult said = testing::cli({"check-files", folder.path()});
        EXPECT_EQ(said.exitCode, 0) << said.out << said.err;
    }
}

// Takes that differ (amsynth's "SynthScream"), each a zone of its turn: the MPC program plays
// the first alone, Decent Sampler counts the group's turns.
TEST(StructureCheck, RoundRobinsOfARealPluginHoldTheSameZones) {
    const testing::temporaryFolder folder;
    const std::string said =
        testing::dumpWithCli("/usr/lib/vst/amsynth_vst.so", folder,
                             {"--program", "114", "--from", "C3", "--to", "C4", "--step", "12",
                              "--round-robin", "3", "--no-detect-end", "--keydown-ms", "1000",
                              "--note-ms", "1500", "--format", everyFormat(), "--name", "Organ"});
    ASSERT_EQ(said.find("alike"), std::string::npos) << said;
    const std::vector<std::string> files = instrumentFilesIn(folder.path(), "Organ");
    ASSERT_EQ(files.size(), instrumentFormats());
    std::vector<structureProblem> problems = checkInstrumentFiles(files);
    EXPECT_TRUE(problems.empty()) << problemsText(problems);
    // A take out of its turn is named.
    std::string dspreset = testing::readFile(folder.file("Organ.dspreset"));
    const std::size_t take = dspreset.find("seqPosition=\"2\"");
    ASSERT_NE(take, std::string::npos);
    dspreset[take + 13] = '3';
    folder.write("Organ.dspreset", dspreset);
    problems = checkInstrumentFiles(files);
    ASSERT_EQ(problems.size(), 1u) << problemsText(problems);
    EXPECT_EQ(problems[0].problem, "it plays as take 3, the SFZ's as take 2");
}

TEST(StructureCheck, MultisampleFolderHoldsTheSameZones) {
    const testing::temporaryFolder folder;
    testing::dumpWithCli(testing::demoPluginPath(), folder,
                         {"--name", "Demo", "--format", "sfz,multisample", "--from", "C3", "--to",
                          "C5", "--step", "12", "--loop", "auto", "--multisample-folder"});
    ASSERT_TRUE(fs::is_directory(folder.file("Demo.multisample")));
    const std::vector<structureProblem> problems =
        checkInstrumentFiles(instrumentFilesIn(folder.path(), "Demo"));
    EXPECT_TRUE(problems.empty()) << problemsText(problems);
}

// Without an SFZ the first format of the table there is stands in for it, and a measured
// velocity response (each Decent Sampler sample's volume making up for its group's tracking)
// is still 0 dB at the velocity recorded.
TEST(StructureCheck, WithoutAnSfzTheFirstFormatThereIsTheReference) {
    const testing::temporaryFolder folder;
    testing::dumpWithCli(testing::demoPluginPath(), folder,
                         {"--name", "Demo", "--format", "xpm,dspreset,wav,multisample", "--from",
                          "C3", "--to", "C5", "--step", "12", "--velocity-layers", "3", "--loop",
                          "auto"});
    ASSERT_NE(testing::readFile(folder.file("Demo.dspreset")).find("dB\""), std::string::npos);
    const std::vector<std::string> files = instrumentFilesIn(folder.path(), "Demo");
    ASSERT_EQ(files.size(), 3u);
    std::vector<structureProblem> problems = checkInstrumentFiles(files);
    EXPECT_TRUE(problems.empty()) << problemsText(problems);
    std::string xpm = testing::readFile(folder.file("Demo.xpm"));
    xpm.replace(xpm.find("<RootNote>61</RootNote>"), 23, "<RootNote>63</RootNote>");
    folder.write("Demo.xpm", xpm);
    problems = checkInstrumentFiles(files);
    ASSERT_EQ(problems.size(), 1u) << problemsText(problems);
    EXPECT_EQ(problems[0].problem, "its root is D-4 (62), the Decent Sampler preset's C-4 (60)");
    // A single velocity below the top: the file does not say which, so its level there is not
    // compared.
    const testing::temporaryFolder single;
    testing::dumpWithCli(testing::demoPluginPath(), single,
                         {"--name", "Demo", "--format", "xpm,dspreset,multisample", "--from", "C3",
                          "--to", "C5", "--step", "12", "--velocity", "100"});
    ASSERT_NE(testing::readFile(single.file("Demo.dspreset")).find("dB\""), std::string::npos);
    problems = checkInstrumentFiles(instrumentFilesIn(single.path()));
    EXPECT_TRUE(problems.empty()) << problemsText(problems);
}

// With a measured velocity response, a layer's level at the top of its range (the SFZ's volume
// with its curve there, Decent Sampler's volume with its group's tracking) is its gain.
TEST(StructureCheck, ALayersLevelWithAMeasuredCurveIsItsGain) {
    const testing::temporaryFolder folder;
    testing::dumpWithCli(testing::demoPluginPath(), folder,
                         {"--name", "Demo", "--format", "sfz,dspreset,multisample", "--from", "C4",
                          "--to", "C5", "--step", "12", "--velocity-layers", "2"});
    const std::vector<std::string> files = instrumentFilesIn(folder.path(), "Demo");
    std::string sfz = testing::readFile(folder.file("Demo.sfz"));
    ASSERT_NE(sfz.find("amp_velcurve_"), std::string::npos);
    EXPECT_TRUE(checkInstrumentFiles(files).empty());
    const std::size_t volume = sfz.find(" volume=");
    ASSERT_NE(volume, std::string::npos);
    sfz.insert(volume + 8, "1"); // ten dB or more louder
    folder.write("Demo.sfz", sfz);
    std::set<std::string> formats;
    for (const structureProblem& p : checkInstrumentFiles(files))
        if (p.problem.starts_with("its gain is 0.00 dB, the SFZ's 1"))
            formats.insert(p.format);
    EXPECT_EQ(formats, (std::set<std::string>{"dspreset", "multisample", "wav"}));
}

// One zone's part of a file: from the last open before the zone's sample name to the first
// close after it.
struct block {
    const char* open;
    const char* close;
};

struct fault {
    const char* name;
    const char* format;   // as the problem names it
    const char* file;     // the file changed, in the dump's folder
    block part;           // of the zone of Demo_C-4_v127.wav
    const char* pattern;  // a regular expression, its first match within the part changed:
    int delta;            // its first group, a number, moved by delta,
    const char* instead;  // or, without a delta, the whole match replaced by this
    const char* expected; // in the problem
};

const block dspresetSample{"<sample", "/>"};
const block bitwigSample{"<sample", "</sample>"};
const block mpcLayer{"<Layer ", "</Layer>"};
const char* const bitwigFile = "Demo.multisample/multisample.xml";

// A key range off by one, a loop end changed, a root a semitone off, a velocity range changed,
// a gain changed, a zone missing: in each format.
const fault faults[] = {
    {"dspreset keys", "dspreset", "Demo.dspreset", dspresetSample, "hiNote=\"(\\d+)", 1, nullptr,
     "its keys are"},
    {"dspreset loop", "dspreset", "Demo.dspreset", dspresetSample, "loopEnd=\"(\\d+)", -10, nullptr,
     "its loop ends before frame"},
    {"dspreset root", "dspreset", "Demo.dspreset", dspresetSample, "rootNote=\"(\\d+)", 1, nullptr,
     "its root is C#4 (61), the SFZ's C-4 (60)"},
    {"dspreset velocities", "dspreset", "Demo.dspreset", dspresetSample, "loVel=\"(\\d+)", -1,
     nullptr, "its velocities are 64 to 127, the SFZ's 65 to 127"},
    {"dspreset gain", "dspreset", "Demo.dspreset", dspresetSample, "loVel=", 0,
     "volume=\"-3dB\" loVel=", "its gain is -3.00 dB, the SFZ's 0.00 dB"},
    {"dspreset zone missing", "dspreset", "Demo.dspreset", dspresetSample, "<sample[^>]*/>", 0, "",
     "it has no zone of Demo_C-4_v127.wav"},
    {"dspreset release", "dspreset", "Demo.dspreset", dspresetSample, "release=\"0\\.(\\d)", 2,
     nullptr, "its release falls 60 dB in"},
    {"xpm release",
     "xpm",
     "Demo.xpm",
     {"<Instrument ", "</Instrument>"},
     "<VolumeRelease>0\\.0(\\d)",
     3,
     nullptr,
     "its release falls 60 dB in"},
    {"multisample keys", "multisample", bitwigFile, bitwigSample, "<key root=\"\\d+\" low=\"(\\d+)",
     -1, nullptr, "its keys are"},
    {"multisample loop", "multisample", bitwigFile, bitwigSample,
     "<loop mode=\"loop\" start=\"\\d+\\.\\d+\" stop=\"(\\d+)", 7, nullptr,
     "its loop ends before frame"},
    {"multisample root", "multisample", bitwigFile, bitwigSample, "<key root=\"(\\d+)", -1, nullptr,
     "its root is B-3 (59), the SFZ's C-4 (60)"},
    {"multisample velocities", "multisample", bitwigFile, bitwigSample, "<velocity low=\"(\\d+)", 1,
     nullptr, "its velocities are 66 to 127, the SFZ's 65 to 127"},
    {"multisample gain", "multisample", bitwigFile, bitwigSample, "gain=\"0.00\"", 0,
     "gain=\"1.50\"", "its gain is 1.50 dB, the SFZ's 0.00 dB"},
    {"multisample zone missing", "multisample", bitwigFile, bitwigSample, "[\\s\\S]*", 0, "",
     "it has no zone of Demo_C-4_v127.wav"},
    {"xpm keys",
     "xpm",
     "Demo.xpm",
     {"<Instrument ", "</Instrument>"},
     "<HighNote>(\\d+)",
     1,
     nullptr,
     "its keys are"},
    {"xpm loop", "xpm", "Demo.xpm", mpcLayer, "<LoopEnd>(\\d+)", 100, nullptr,
     "its loop ends before frame"},
    {"xpm root", "xpm", "Demo.xpm", mpcLayer, "<RootNote>(\\d+)", 1, nullptr,
     "its root is C#4 (61), the SFZ's C-4 (60)"},
    {"xpm velocities", "xpm", "Demo.xpm", mpcLayer, "<VelEnd>(\\d+)", -7, nullptr,
     "its velocities are 65 to 120, the SFZ's 65 to 127"},
    {"xpm gain", "xpm", "Demo.xpm", mpcLayer, "<Volume>1.000000", 0, "<Volume>0.500000",
     "its gain is -6.02 dB, the SFZ's 0.00 dB"},
    {"xpm zone missing", "xpm", "Demo.xpm", mpcLayer, "<Active>True", 0, "<Active>False",
     "it has no zone of Demo_C-4_v127.wav"},
    // A fault of the SFZ's shows in the formats against it.
    {"sfz loop",
     "dspreset",
     "Demo.sfz",
     {"<region", "\nsample"},
     "loop_end=(\\d+)",
     3,
     nullptr,
     "its loop ends before frame"},
};

// part with its first match of f's pattern changed as f says.
std::string changedPart(const std::string& part, const fault& f) {
    std::smatch match;
    if (!std::regex_search(part, match, std::regex(f.pattern)))
        return part;
    if (!f.instead) {
        const std::string moved = std::to_string(std::stoll(match[1].str()) + f.delta);
        return part.substr(0, static_cast<std::size_t>(match.position(1))) + moved +
               part.substr(static_cast<std::size_t>(match.position(1) + match.length(1)));
    }
    return match.prefix().str() + f.instead + match.suffix().str();
}

// The dump every fault is made in: two layers of C-3 to C-5 in steps of a fifth, looped, at
// the player's velocity, the multisample as a folder so that its XML can be changed.
const testing::temporaryFolder& faultDump() {
    static const testing::temporaryFolder folder;
    static const bool made = [] {
        testing::dumpWithCli(testing::demoPluginPath(), folder,
                             {"--name", "Demo", "--format", "sfz,dspreset,multisample,xpm,wav",
                              "--from", "G3", "--to", "C5", "--step", "5", "--velocities", "64,127",
                              "--loop", "auto", "--velocity-tracking", "on",
                              "--multisample-folder"});
        return true;
    }();
    (void)made;
    return folder;
}

void copyDump(const std::string& from, const std::string& to) {
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

bool named(const std::vector<structureProblem>& problems, const fault& f, const std::string& at) {
    for (const structureProblem& p : problems)
        if (p.format == f.format && p.file.starts_with(at) &&
            p.zone == "C-4 v65-127 (Demo_C-4_v127.wav)" &&
            p.problem.find(f.expected) != std::string::npos)
            return true;
    return false;
}

TEST(StructureCheck, AFaultInOneFieldIsNamedWithItsFileAndZone) {
    const testing::temporaryFolder& dump = faultDump();
    {
        const std::vector<structureProblem> clean =
            checkInstrumentFiles(instrumentFilesIn(dump.path(), "Demo"));
        ASSERT_TRUE(clean.empty()) << problemsText(clean);
    }
    for (const fault& f : faults) {
        SCOPED_TRACE(f.name);
        const testing::temporaryFolder folder;
        copyDump(dump.path(), folder.path());
        const std::string path = folder.file(f.file);
        std::string text = testing::readFile(path);
        const std::size_t sample = text.find("Demo_C-4_v127");
        ASSERT_NE(sample, std::string::npos);
        const std::size_t from = text.rfind(f.part.open, sample);
        const std::size_t to = text.find(f.part.close, sample);
        ASSERT_TRUE(from != std::string::npos && to != std::string::npos);
        const std::string part = text.substr(from, to + std::strlen(f.part.close) - from);
        const std::string changed = changedPart(part, f);
        ASSERT_NE(changed, part) << part;
        text.replace(from, part.size(), changed);
        folder.write(f.file, text);
        const std::vector<structureProblem> problems =
            checkInstrumentFiles(instrumentFilesIn(folder.path(), "Demo"));
        EXPECT_TRUE(named(problems, f, folder.path())) << problemsText(problems);
        const testing::commandResult said = testing::cli({"check-files", folder.path(), "Demo"});
        EXPECT_EQ(said.exitCode, 1) << said.out;
        EXPECT_NE(said.out.find(f.expected), std::string::npos) << said.out;
    }
}

// The WAV files beside the MPC program and the WAV series: their chunks changed byte by byte.
TEST(StructureCheck, AFaultInAWavFilesChunksIsNamed) {
    const testing::temporaryFolder& dump = faultDump();
    struct chunkFault {
        const char* name;
        const char* chunk;
        std::size_t offset; // in its body
        unsigned char value;
        const char* expected;
    } const chunkFaults[] = {
        {"keys", "RIFF:WAVE/inst", 4, 61, "its keys are 58 to 61, the SFZ's 58 to 62"},
        {"velocities", "RIFF:WAVE/inst", 5, 60, "its velocities are 60 to 127, the SFZ's 65"},
        {"root", "RIFF:WAVE/inst", 0, 61, "root key, 60, is not its \"inst\" chunk's, 61"},
        {"gain", "RIFF:WAVE/inst", 2, 0xFD, "its gain is -3.00 dB, the SFZ's 0.00 dB"},
        {"loop end", "RIFF:WAVE/smpl", 48, 0x00, "its loop ends before frame"},
        {"tuning", "RIFF:WAVE/inst", 1, 20, "it is tuned 20.0 cents, the SFZ's 0.0 cents"},
    };
    // Those of the WAV series beside the program, and those of the SFZ's folder.
    for (const char* const wav : {"Demo_C-4_v127.wav", "Demo/Demo_C-4_v127.wav"})
        for (const chunkFault& c : chunkFaults) {
            SCOPED_TRACE(std::string(wav) + " " + c.name);
            const testing::temporaryFolder folder;
            copyDump(dump.path(), folder.path());
            std::string bytes = testing::readFile(folder.file(wav));
            const auto chunks = testing::riffChunks(bytes);
            ASSERT_TRUE(chunks.contains(c.chunk));
            bytes[chunks.at(c.chunk).offset + c.offset] = static_cast<char>(c.value);
            folder.write(wav, bytes);
            const std::vector<structureProblem> problems =
                checkInstrumentFiles(instrumentFilesIn(folder.path(), "Demo"));
            ASSERT_EQ(problems.size(), 1u) << problemsText(problems);
            EXPECT_EQ(problems[0].format, "wav");
            EXPECT_EQ(fs::path(problems[0].file), fs::path(folder.file(wav)));
            EXPECT_EQ(problems[0].zone, "C-4 v65-127 (Demo_C-4_v127.wav)");
            EXPECT_NE(problems[0].problem.find(c.expected), std::string::npos)
                << problems[0].problem;
        }
}

// The bank's zones by their sample headers and generators: a root changed in one, a bank cut
// anywhere, and records that point outside it.
TEST(StructureCheck, ABanksZonesAreReadAndCheckedToo) {
    const testing::temporaryFolder& dump = faultDump();
    const testing::temporaryFolder folder;
    copyDump(dump.path(), folder.path());
    testing::dumpWithCli(testing::demoPluginPath(), folder,
                         {"--name", "Demo", "--format", "sf2", "--from", "G3", "--to", "C5",
                          "--step", "5", "--velocities", "64,127", "--loop", "auto",
                          "--velocity-tracking", "on", "--overwrite"});
    const std::vector<std::string> files = instrumentFilesIn(folder.path(), "Demo");
    ASSERT_EQ(files.size(), instrumentFormats());
    EXPECT_TRUE(checkInstrumentFiles(files).empty()) << problemsText(checkInstrumentFiles(files));
    const std::string bank = testing::readFile(folder.file("Demo.sf2"));
    std::string changed = bank;
    for (const char* side : {"C-4 v127(L)", "C-4 v127(R)"})
        changed[changed.find(side) + 40] = 61; // the sample header's original pitch
    folder.write("Demo.sf2", changed);
    const std::vector<structureProblem> problems = checkInstrumentFiles(files);
    ASSERT_EQ(problems.size(), 1u) << problemsText(problems);
    EXPECT_EQ(problems[0].format, "sf2");
    EXPECT_EQ(problems[0].zone, "C-4 v65-127 (Demo_C-4_v127.wav)");
    EXPECT_EQ(problems[0].problem, "its root is C#4 (61), the SFZ's C-4 (60)");
    for (std::size_t cut = 0; cut < bank.size(); cut += 1 + cut / 8) {
        const instrumentZones read = sf2Zones(folder.write("cut.sf2", bank.substr(0, cut)));
        EXPECT_FALSE(read.problem.empty()) << "cut at " << cut;
    }
    const std::size_t ibag = bank.find("ibag");
    ASSERT_NE(ibag, std::string::npos);
    std::string outside = bank;
    outside.replace(ibag + 8, 2, testing::le16(60000));
    EXPECT_NE(sf2Zones(folder.write("outside.sf2", outside)).problem.find("lie outside the bank"),
              std::string::npos);
}

// A bank's instrument names hold 20 characters: its zones still find theirs.
TEST(StructureCheck, ABankOfALongNameHoldsTheSameZones) {
    const testing::temporaryFolder folder;
    testing::dumpWithCli(testing::demoPluginPath(), folder,
                         {"--name", "A very long instrument name indeed", "--format", "sf2,sfz",
                          "--from", "C3", "--to", "C4", "--step", "12", "--velocities", "64,127"});
    const std::vector<std::string> files = instrumentFilesIn(folder.path());
    ASSERT_EQ(files.size(), 2u);
    const std::vector<structureProblem> problems = checkInstrumentFiles(files);
    EXPECT_TRUE(problems.empty()) << problemsText(problems);
}

// A file's text cut at every place, and changed into what no writer of ours writes: each
// reader answers why, and reads nothing beyond what it was given.
TEST(StructureCheck, HostileAndTruncatedFilesGiveAReason) {
    const testing::temporaryFolder& dump = faultDump();
    using reader = std::function<instrumentZones(std::string_view)>;
    struct xmlCase {
        const char* file;
        reader read;
    } const xmlFiles[] = {
        {"Demo.dspreset", dspresetZones},
        {"Demo.multisample/multisample.xml", multisampleZones},
        {"Demo.xpm", xpmZones},
    };
    for (const xmlCase& c : xmlFiles) {
        SCOPED_TRACE(c.file);
        const std::string text = testing::readFile(dump.file(c.file));
        ASSERT_TRUE(c.read(text).problem.empty());
        // Cut anywhere before its root element closes, an XML file is not well-formed.
        const std::size_t rootEnd = text.rfind("</");
        for (std::size_t cut = 0; cut < rootEnd; cut += 1 + cut / 64) {
            const std::string part = text.substr(0, cut);
            const instrumentZones read = c.read(part);
            EXPECT_FALSE(read.problem.empty()) << "cut at " << cut;
            EXPECT_TRUE(read.zones.empty());
        }
    }
    struct hostile {
        const char* name;
        reader read;
        std::string text;
        const char* expected;
    } const hostiles[] = {
        {"a document type", dspresetZones,
         "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"aaaa\">]><DecentSampler/>",
         "a document type"},
        {"nesting", xpmZones, std::string(10000, '<') + "x", "a name was expected"},
        {"deep nesting", xpmZones,
         [] {
             std::string deep;
             for (int i = 0; i < 100; ++i)
                 deep += "<a>";
             return deep;
         }(),
         "nested deeper than 64"},
        {"an unknown entity", dspresetZones, "<DecentSampler a=\"&ent;\"/>",
         "an unknown entity &ent;"},
        {"a reference to no character", multisampleZones, "<multisample name=\"&#xD800;\"/>",
         "no character"},
        {"a mismatched close", multisampleZones, "<multisample></sample>", "is closed by"},
        {"another root", xpmZones, "<DecentSampler/>", "not <MPCVObject>"},
        {"a key beyond MIDI", dspresetZones,
         "<DecentSampler><groups><group><sample path=\"a.wav\" rootNote=\"60\" hiNote=\"300\"/>"
         "</group></groups></DecentSampler>",
         "hiNote is \"300\", no whole number from 0 to 127"},
        {"no root", dspresetZones,
         "<DecentSampler><groups><group><sample path=\"a.wav\"/></group></groups>"
         "</DecentSampler>",
         "rootNote is missing"},
        {"a loop ending first", multisampleZones,
         "<multisample><sample file=\"a.wav\"><key root=\"60\"/><loop mode=\"loop\" "
         "start=\"100.000\" stop=\"50.000\"/></sample></multisample>",
         "it ends where or before it starts"},
        {"a fraction of a frame", multisampleZones,
         "<multisample><sample file=\"a.wav\"><key root=\"60\"/><loop mode=\"loop\" "
         "start=\"1.5\" stop=\"50.000\"/></sample></multisample>",
         "no whole number"},
        {"an MPC root of 0", xpmZones,
         "<MPCVObject><Program><Instruments><Instrument><LowNote>0</LowNote><HighNote>127"
         "</HighNote><Layers><Layer><Active>True</Active><SampleName>a</SampleName><RootNote>0"
         "</RootNote></Layer></Layers></Instrument></Instruments></Program></MPCVObject>",
         "RootNote is \"0\""},
        {"an SFZ key beyond MIDI", sfzZones, "<region> lokey=-1 pitch_keycenter=60\nsample=a.wav",
         "region 1: lokey is \"-1\""},
        {"an SFZ without samples", sfzZones, "<region> lokey=1", "region 1: it names no sample"},
        {"an SFZ loop without an end", sfzZones,
         "<region> loop_mode=loop_continuous loop_start=5\nsample=a.wav", "its loop has no"},
        {"an SFZ include", sfzZones, "#include \"other.sfz\"", "#define or #include"},
        {"an SFZ header cut short", sfzZones, "<regi", "a header that never ends"},
        {"an SFZ of nothing", sfzZones, "// nothing", "it holds no region"},
        {"an SFZ number that is none", sfzZones, "<region> pitch_keycenter=6O\nsample=a.wav",
         "pitch_keycenter is \"6O\""},
    };
    for (const hostile& h : hostiles) {
        SCOPED_TRACE(h.name);
        const instrumentZones read = h.read(h.text);
        EXPECT_NE(read.problem.find(h.expected), std::string::npos) << read.problem;
        EXPECT_TRUE(read.zones.empty());
    }
    // An SFZ cut anywhere reads as far as it goes, never past the end.
    const std::string sfz = testing::readFile(dump.file("Demo.sfz"));
    for (std::size_t cut = 0; cut < sfz.size(); cut += 1 + cut / 64)
        (void)sfzZones(sfz.substr(0, cut));
}

TEST(StructureCheck, HostileWavFilesGiveAReason) {
    const testing::temporaryFolder& dump = faultDump();
    const std::string wav = testing::readFile(dump.file("Demo_C-4_v127.wav"));
    const auto chunks = testing::riffChunks(wav);
    const std::size_t smpl = chunks.at("RIFF:WAVE/smpl").offset;
    const std::size_t inst = chunks.at("RIFF:WAVE/inst").offset;
    const auto with = [&](std::size_t at, const std::string& bytes) {
        std::string changed = wav;
        changed.replace(at, bytes.size(), bytes);
        return changed;
    };
    struct hostile {
        const char* name;
        std::string bytes;
        const char* expected;
    } const hostiles[] = {
        {"empty", "", "no RIFF WAVE file"},
        {"no WAVE", with(8, "AVI "), "no RIFF WAVE file"},
        {"cut before its chunks", wav.substr(0, smpl - 8), "no \"inst\" chunk"},
        {"its inst cut short", wav.substr(0, inst + 3), "runs past the end of the file"},
        {"a chunk longer than the file", with(smpl - 4, testing::le32(0x7FFFFFF0)),
         "runs past the end of the file"},
        {"loops it does not hold", with(smpl + 28, testing::le32(1000000)), "counts 1000000 loops"},
        {"a key beyond MIDI", with(inst + 4, std::string(1, '\xC8')), "beyond the MIDI values"},
        {"roots that differ", with(smpl + 12, testing::le32(61)),
         "root key, 61, is not its \"inst\" chunk's, 60"},
        {"a loop ending first", with(smpl + 36 + 12, testing::le32(1)),
         "its loop ends before it starts"},
    };
    for (const hostile& h : hostiles) {
        SCOPED_TRACE(h.name);
        const testing::temporaryFolder folder;
        const std::string path = folder.write("a.wav", h.bytes);
        const instrumentZones read = wavZones(path, "a.wav");
        EXPECT_NE(read.problem.find(h.expected), std::string::npos) << read.problem;
        EXPECT_TRUE(read.zones.empty());
    }
    // Cut anywhere, a WAV file gives a reason or, cut after its chunks, its zone.
    for (std::size_t cut = 0; cut <= wav.size(); cut += 1 + cut / 16) {
        const testing::temporaryFolder folder;
        const instrumentZones read = wavZones(folder.write("a.wav", wav.substr(0, cut)), "a.wav");
        EXPECT_NE(read.problem.empty(), read.zones.empty()) << "cut at " << cut;
    }
    // A WAV file beside the instrument that cannot be read is a problem of its zone.
    const testing::temporaryFolder folder;
    copyDump(dump.path(), folder.path());
    folder.write("Demo_C-4_v127.wav", wav.substr(0, 100));
    const std::vector<structureProblem> problems =
        checkInstrumentFiles(instrumentFilesIn(folder.path(), "Demo"));
    ASSERT_EQ(problems.size(), 1u) << problemsText(problems);
    EXPECT_EQ(problems[0].zone, "C-4 v65-127 (Demo_C-4_v127.wav)");
    EXPECT_NE(problems[0].problem.find("it cannot be read"), std::string::npos);
}

} // namespace
} // namespace kelvanorix
