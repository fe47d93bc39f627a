// Bitwig multisamples and MPC keygroup programs, read back by readers of their own: the archive
// by libzip's reader and by Python's zipfile, the XML by Qt's reader, the samples by libsndfile.

#include "outputs/multisampleFile.h"
#include "outputs/xpmFile.h"
#include "tests/support/testSupport.h"

#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace kelvanorix {
namespace {

namespace fs = std::filesystem;

struct element {
    std::string name;
    std::map<std::string, std::string> attributes;
    std::string text; // of an element that holds text alone
};

// Every element of xml, in order; none, with ADD_FAILURE, when it is not well-formed.
std::vector<element> elementsOf(const std::string& xml) {
    std::vector<element> found;
    QXmlStreamReader reader(QByteArray::fromStdString(xml));
    bool inLast = false; // the text read is the last element's own
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::Characters && inLast)
            found.back().text += reader.text().toString().toStdString();
        inLast = token == QXmlStreamReader::EndElement ? false : inLast;
        if (token != QXmlStreamReader::StartElement)
            continue;
        inLast = true;
        element e{reader.name().toString().toStdString(), {}, {}};
        for (const QXmlStreamAttribute& a : reader.attributes())
            e.attributes[a.name().toString().toStdString()] = a.value().toString().toStdString();
        found.push_back(e);
    }
    if (reader.hasError()) {
        ADD_FAILURE() << reader.errorString().toStdString() << "\n" << xml;
        return {};
    }
    return found;
}

std::vector<element> named(const std::vector<element>& elements, const std::string& name) {
    std::vector<element> kept;
    for (const element& e : elements)
        if (e.name == name)
            kept.push_back(e);
    return kept;
}

long long framesOf(const std::string& wav) {
    SF_INFO info{};
    SNDFILE* const file = sf_open(wav.c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr) << wav;
    if (!file)
        return -1;
    sf_close(file);
    return info.frames;
}

// The archive's entries through libzip's reader, each read whole (its CRC checked at the end),
// and written into into: their names, with ADD_FAILURE for one not stored or not read right.
std::vector<std::string> unpackWithLibzip(const std::string& archive, const std::string& into) {
    int error = 0;
    zip_t* const zip = zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!zip) {
        ADD_FAILURE() << "libzip cannot open " << archive << " (error " << error << ")";
        return {};
    }
    std::vector<std::string> names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        EXPECT_EQ(zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &stat), 0);
        names.emplace_back(stat.name);
        EXPECT_EQ(stat.comp_method, ZIP_CM_STORE) << stat.name;
        zip_file_t* const entry = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
        if (!entry) {
            ADD_FAILURE() << "libzip cannot read " << stat.name;
            continue;
        }
        std::string bytes(static_cast<std::size_t>(stat.size), '\0');
        EXPECT_EQ(zip_fread(entry, bytes.data(), stat.size), static_cast<zip_int64_t>(stat.size));
        char more = 0;
        EXPECT_EQ(zip_fread(entry, &more, 1), 0) << stat.name; // the end, its CRC checked
        EXPECT_EQ(zip_fclose(entry), 0) << stat.name;
        std::ofstream(fs::path(into) / stat.name, std::ios::binary) << bytes;
    }
    zip_discard(zip);
    return names;
}

// What Python's zipfile makes of the archive: "ok" and a line for each entry, "NAME stored",
// when every CRC is right.
std::string readWithPython(const std::string& archive, const testing::temporaryFolder& folder) {
    const std::string script = folder.write(
        "read.py", "import sys, zipfile\n"
                   "z = zipfile.ZipFile(sys.argv[1])\n"
                   "print('ok' if z.testzip() is None else 'bad CRC')\n"
                   "for i in z.infolist():\n"
                   "    print(i.filename, 'stored' if i.compress_type == zipfile.ZIP_STORED "
                   "else 'compressed')\n");
    const std::string out = folder.file("python.txt");
    const std::string command = "python3 '" + script + "' '" + archive + "' > '" + out + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << testing::readFile(out);
    return testing::readFile(out);
}

const std::vector<std::string> dumped = {
    "--from", "C3",   "--to",   "C4",   "--step",   "6",     "--velocities", "60,127",
    "--loop", "auto", "--name", "Demo", "--author", "A & B", "--comment",    "Soft <pad>"};

// One pass writes all three; the archive holds multisample.xml and every sample it names, each
// stored with its CRC right, and says of each what the recording is: its keys, velocities and
// loop, and the whole file as the sample. The MPC program names samples beside it, its keygroups
// tile the keys, each layer plays to its loop's end and loops from its start.
TEST(BitwigAndMpc, OnePassWritesAMultisampleAnMpcProgramAndSfz) {
    testing::temporaryFolder folder;
    std::vector<std::string> options = dumped;
    options.insert(options.end(), {"--format", "multisample,xpm,sfz"});
    testing::dumpWithCli(testing::demoPluginPath(), folder, options);
    ASSERT_TRUE(fs::exists(folder.file("Demo.sfz")));
    EXPECT_TRUE(fs::is_directory(folder.file("Demo"))) << "the SFZ file's samples stay";

    const std::string archive = folder.file("Demo.multisample");
    const testing::temporaryFolder unpacked;
    const std::vector<std::string> entries = unpackWithLibzip(archive, unpacked.path());
    ASSERT_EQ(entries.size(), 7u);
    EXPECT_EQ(entries.front(), "multisample.xml");
    const std::string python = readWithPython(archive, folder);
    EXPECT_EQ(python.rfind("ok\nmultisample.xml stored\n", 0), 0u) << python;
    EXPECT_EQ(python.find("compressed"), std::string::npos) << python;

    const auto xml = elementsOf(testing::readFile(unpacked.file("multisample.xml")));
    ASSERT_FALSE(xml.empty());
    EXPECT_EQ(xml.front().attributes.at("name"), "Demo");
    EXPECT_EQ(named(xml, "creator").at(0).text, "A & B");
    EXPECT_EQ(named(xml, "description").at(0).text, "Soft <pad>");
    EXPECT_EQ(named(xml, "generator").at(0).text.rfind("Kelvanorix", 0), 0u);
    const std::map<int, std::pair<int, int>> keysOf = {
        {48, {0, 51}}, {54, {52, 57}}, {60, {58, 127}}};
    std::set<std::string> files;
    int samples = 0;
    for (std::size_t i = 0; i < xml.size(); ++i) {
        if (xml[i].name != "sample")
            continue;
        ++samples;
        const auto& sample = xml[i].attributes;
        const auto& key = xml.at(i + 1).attributes;
        const auto& velocity = xml.at(i + 2).attributes;
        const auto& loop = xml.at(i + 3).attributes;
        ASSERT_EQ(xml[i + 3].name, "loop");
        files.insert(sample.at("file"));
        ASSERT_TRUE(fs::exists(unpacked.file(sample.at("file")))) << sample.at("file");
        const long long frames = framesOf(unpacked.file(sample.at("file")));
        EXPECT_EQ(std::stod(sample.at("sample-stop")), static_cast<double>(frames));
        EXPECT_EQ(sample.at("sample-start"), "0.000");
        EXPECT_EQ(sample.at("zone-logic"), "always-play");
        const int root = std::stoi(key.at("root"));
        ASSERT_EQ(keysOf.count(root), 1u) << root;
        EXPECT_EQ(std::stoi(key.at("low")), keysOf.at(root).first);
        EXPECT_EQ(std::stoi(key.at("high")), keysOf.at(root).second);
        EXPECT_EQ(key.at("track"), "1.0");
        const bool soft = sample.at("file").ends_with("_v60.wav");
        EXPECT_EQ(std::stoi(velocity.at("low")), soft ? 1 : 61);
        EXPECT_EQ(std::stoi(velocity.at("high")), soft ? 60 : 127);
        EXPECT_EQ(loop.at("mode"), "loop");
        EXPECT_LT(std::stod(loop.at("start")), std::stod(loop.at("stop")));
        EXPECT_LE(std::stod(loop.at("stop")), static_cast<double>(frames));
    }
    EXPECT_EQ(samples, 6);
    EXPECT_EQ(files.size(), 6u);

    const auto program = elementsOf(testing::readFile(folder.file("Demo.xpm")));
    ASSERT_FALSE(program.empty());
    EXPECT_EQ(named(program, "ProgramName").at(0).text, "Demo");
    EXPECT_EQ(named(program, "File_Version").at(0).text, "2.1");
    EXPECT_EQ(named(program, "KeygroupNumKeygroups").at(0).text, "3");
    const auto lows = named(program, "LowNote");
    const auto highs = named(program, "HighNote");
    ASSERT_EQ(lows.size(), 3u);
    for (std::size_t k = 0; k < lows.size(); ++k) {
        EXPECT_EQ(std::stoi(lows[k].text), k == 0 ? 0 : std::stoi(highs[k - 1].text) + 1);
        EXPECT_EQ(std::stoi(highs[k].text), std::next(keysOf.begin(), k)->second.second);
    }
    // A layer's elements, by name, from where it starts.
    int layers = 0;
    for (std::size_t i = 0; i < program.size(); ++i) {
        if (program[i].name != "Layer")
            continue;
        std::map<std::string, std::string> layer;
        for (std::size_t j = i + 1;
             j < program.size() && program[j].name != "Layer" && program[j].name != "Instrument";
             ++j)
            layer[program[j].name] = program[j].text;
        if (layer.at("Active") != "True")
            continue;
        ++layers;
        const std::string wav = folder.file(layer.at("SampleName") + ".wav");
        ASSERT_TRUE(fs::exists(wav)) << wav;
        EXPECT_EQ(layer.at("SampleFile"), "");
        EXPECT_EQ(keysOf.count(std::stoi(layer.at("RootNote")) - 1), 1u) << "one above MIDI's";
        EXPECT_EQ(layer.at("SliceLoop"), "1");
        EXPECT_LT(std::stoll(layer.at("SliceLoopStart")), std::stoll(layer.at("SliceEnd")));
        EXPECT_LE(std::stoll(layer.at("SliceEnd")), framesOf(wav));
        EXPECT_EQ(layer.at("SampleEnd"), layer.at("SliceEnd"));
        EXPECT_EQ(std::stoi(layer.at("VelEnd")), wav.ends_with("_v60.wav") ? 60 : 127);
    }
    EXPECT_EQ(layers, 6);
    for (const element& release : named(program, "VolumeRelease")) {
        EXPECT_GT(std::stod(release.text), 0.0);
        EXPECT_LE(std::stod(release.text), 1.0);
    }
}

// An archive alone leaves no folder of samples behind it, and the manifest lists it and no
// sample; a multisample folder holds multisample.xml and the samples.
TEST(BitwigAndMpc, AnArchiveKeepsNoFolderAndAFolderIsOne) {
    for (const bool asFolder : {false, true}) {
        SCOPED_TRACE(asFolder);
        testing::temporaryFolder folder;
        std::vector<std::string> options = dumped;
        options.insert(options.end(),
                       {"--format", "multisample", "--manifest", folder.file("manifest.jsonl")});
        if (asFolder)
            options.push_back("--multisample-folder");
        testing::dumpWithCli(testing::demoPluginPath(), folder, options);
        const std::string manifest = testing::readFile(folder.file("manifest.jsonl"));
        EXPECT_EQ(fs::is_directory(folder.file("Demo.multisample")), asFolder);
        EXPECT_FALSE(fs::exists(folder.file("Demo")));
        if (asFolder) {
            EXPECT_TRUE(fs::exists(folder.file("Demo.multisample/multisample.xml")));
            EXPECT_TRUE(fs::exists(folder.file("Demo.multisample/Demo_C-3_v60.wav")));
        } else {
            EXPECT_NE(manifest.find("Demo.multisample"), std::string::npos) << manifest;
            EXPECT_EQ(manifest.find(".wav"), std::string::npos) << manifest;
        }
    }
}

// Hostile names (testing::hostileXmlNames) make well-formed files of both formats and come back
// as they were.
TEST(BitwigAndMpc, AnyNameMakesWellFormedXml) {
    dumpSettings settings;
    const dumpPlan plan(settings, {});
    for (const testing::hostileName& row : testing::hostileXmlNames()) {
        SCOPED_TRACE(row.name);
        mappedRecording r;
        r.frames = 4410;
        libraryTexts texts;
        texts.author = row.name;
        const auto multisample = elementsOf(multisampleText(plan, {r}, row.name, texts));
        ASSERT_FALSE(multisample.empty());
        EXPECT_EQ(multisample.front().attributes.at("name"), row.readBack);
        EXPECT_EQ(named(multisample, "creator").at(0).text, row.readBack);
        const auto program = elementsOf(xpmText(plan, {r}, row.name));
        ASSERT_FALSE(program.empty());
        EXPECT_EQ(named(program, "ProgramName").at(0).text, row.readBack);
    }
}

// Takes of a note alternate: each is zone-logic round-robin in a group of its take's.
TEST(BitwigAndMpc, TakesAlternateInGroupsOfTheirOwn) {
    dumpSettings settings;
    const dumpPlan plan(settings, {});
    std::vector<mappedRecording> takes(2);
    for (int t = 0; t < 2; ++t) {
        takes[static_cast<std::size_t>(t)].seqPosition = t + 1;
        takes[static_cast<std::size_t>(t)].seqLength = 2;
    }
    const auto xml = elementsOf(multisampleText(plan, takes, "Pad"));
    const auto groups = named(xml, "group");
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[1].attributes.at("name"), "Pad take 2");
    const auto samples = named(xml, "sample");
    ASSERT_EQ(samples.size(), 2u);
    for (std::size_t t = 0; t < 2; ++t) {
        EXPECT_EQ(samples[t].attributes.at("zone-logic"), "round-robin");
        EXPECT_EQ(samples[t].attributes.at("group"), std::to_string(t));
    }
}

// What a format cannot hold is a usage error (exit code 2), saying which limit, before anything
// is recorded: an MPC program's layers, known from the options, before the plugin is loaded too
// (a plugin that crashes as it loads is never started); a multisample folder of two programs,
// which --programs names only once the plugin has told its programs, after it loads.
TEST(BitwigAndMpc, WhatAFormatCannotHoldIsRefusedBeforeRecording) {
    const struct {
        std::string plugin;
        std::vector<std::string> options;
        std::string says;
    } rows[] = {
        {testing::fixturePath("crashesOnLoad"),
         {"--format", "xpm", "--velocities", "20,40,60,80,100"},
         "kelvanorix-cli: an MPC keygroup holds 4 layers at most, one a velocity layer: this dump "
         "records 5 velocity layers. Record fewer.\n"},
        {testing::fixturePath("crashesOnLoad"),
         {"--format", "sfz,xpm", "--velocity-layers", "5", "--in-process"},
         "kelvanorix-cli: an MPC keygroup holds 4 layers at most, one a velocity layer: this dump "
         "records 5 velocity layers. Record fewer.\n"},
        {testing::demoPluginPath(),
         {"--format", "multisample", "--multisample-folder", "--programs", "0,1"},
         "kelvanorix-cli: A multisample folder holds one program: without --multisample-folder "
         "each program is an archive of its own.\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.says);
        testing::temporaryFolder folder;
        std::vector<std::string> arguments = {"dump", row.plugin, "--from",
                                              "C3",   "--out",    folder.path()};
        arguments.insert(arguments.end(), row.options.begin(), row.options.end());
        const auto refused = testing::cli(arguments);
        EXPECT_EQ(refused.exitCode, 2) << refused.err;
        EXPECT_NE(refused.err.find(row.says), std::string::npos) << refused.err;
        EXPECT_NE(refused.err.find("Try 'kelvanorix-cli --help'"), std::string::npos)
            << refused.err;
        EXPECT_EQ(refused.err.find("recording C-3"), std::string::npos) << refused.err;
        EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << refused.err;
    }
    // MIDI's 128 notes fill a program's keygroups: more would be refused as well.
    EXPECT_EQ(
        mpcLimitProblem(129, 1).rfind("An MPC keygroup program holds 128 keygroups at most", 0),
        0u);
    EXPECT_EQ(mpcLimitProblem(128, 4), "");
}

} // namespace
} // namespace kelvanorix
