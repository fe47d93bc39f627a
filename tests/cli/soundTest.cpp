// Sampling the sound a musician made: preset files and parameter values, in this process and in
// workers, with real plugins (amsynth keeps its sound as a chunk, Nekobi as parameters) and a
// fixture that keeps a chunk and crashes on one note.

#include "kernel/soundState.h"
#include "tests/support/audioSupport.h"
#include "tests/support/testSupport.h"
#include "vsthost/vstPresetFile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/mount.h>
#include <vector>

namespace kelvanorix {
namespace {

namespace fs = std::filesystem;

const std::string amsynth = "/usr/lib/vst/amsynth_vst.so";
const std::string nekobi = "/usr/lib/vst/Nekobi-vst.so";
const std::string zynAddSubFx = "/usr/lib/vst/ZynAddSubFX.so";

using testing::cli;

// One short WAV note of plugin, C3, into folder as NAME_C-3.wav, with options.
std::string note(const std::string& plugin, const testing::temporaryFolder& folder,
                 const std::string& name, std::vector<std::string> options) {
    options.insert(options.end(), {"--format", "wav", "--name", name, "--no-detect-end",
                                   "--note-ms", "500", "--keydown-ms", "250"});
    testing::dumpWithCli(plugin, folder, options);
    return testing::readFile(folder.file(name + "_C-3.wav"));
}

// How bright a recording is: the energy of its changes against its own, which grows with the
// weight of its high partials.
double brightness(const testing::stereo& s) {
    double change = 0.0;
    double level = 0.0;
    for (std::size_t i = 1; i < s.left.size(); ++i) {
        const double d = s.left[i] - s.left[i - 1];
        change += d * d;
        level += static_cast<double>(s.left[i]) * s.left[i];
    }
    return change / level;
}

// How the fixtures go wrong as their state is saved (tests/plugins/fixtureState.h), for the
// programs started while it lives.
class failingState {
public:
    explicit failingState(const std::string& how) {
        setenv("KELVANORIX_FIXTURE_STATE", how.c_str(), 1);
    }
    ~failingState() { unsetenv("KELVANORIX_FIXTURE_STATE"); }
    failingState(const failingState&) = delete;
    failingState& operator=(const failingState&) = delete;
};

// A fixture of each kind, as dump names it, and the file it keeps its sound in.
struct fixtureKind {
    const char* kind;
    std::vector<std::string> plugin;
    const char* sound;
};

std::vector<fixtureKind> fixtureKinds() {
    const std::string folder = fs::path(testing::fixturePath("chunky")).parent_path().string();
    return {{"VST 2", {testing::fixturePath("chunky")}, ".fxp"},
            {"CLAP", {folder + "/clap/fixtures.clap", "--id", "kelvanorix.fixture.sine"}, ".fxp"},
            {"VST3",
             {folder + "/vst3/fixtures.vst3", "--id", "4B564E5853494E450000000000000001"},
             ".vstpreset"},
            {"LV2", {"urn:kelvanorix:fixture:sine"}, ".fxp"}};
}

// A one-note dump of kind into folder as T, with options.
testing::commandResult dumpOne(const fixtureKind& kind, const testing::temporaryFolder& folder,
                               const std::vector<std::string>& options) {
    std::vector<std::string> arguments = {"dump"};
    arguments.insert(arguments.end(), kind.plugin.begin(), kind.plugin.end());
    arguments.insert(arguments.end(), {"--out", folder.path(), "--name", "T", "--format", "wav",
                                       "--from", "C3", "--to", "C3", "--no-detect-end", "--note-ms",
                                       "500", "--plugin-timeout", "1"});
    arguments.insert(arguments.end(), options.begin(), options.end());
    return cli(arguments);
}

// What a folder holds, its hidden files too.
std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A dump whose plugin crashes, hangs or fails as its sound is saved, or gives one larger than a
// preset file may be, fails naming the file and the reason, and keeps its recording; no
// file of the sound is left, whole or staged. Every kind, in workers and in this process.
TEST(Sound, ASoundThatCannotBeKeptFailsTheDump) {
    const struct {
        const char* how;
        const char* says; // empty: the kind's own words for a call that failed
        bool inProcess;   // also in the front end's own process (a crash there is its own)
    } modes[] = {{"crash", "the plugin crashed (signal 11)", false},
                 {"hang", "the plugin stopped answering (1 s)", false},
                 {"fail", "", true},
                 {"huge", "", true}};
    for (const fixtureKind& kind : fixtureKinds())
        for (const auto& mode : modes) {
            const bool lv2 = std::string(kind.kind) == "LV2";
            if (lv2 && (std::string(mode.how) == "fail" || std::string(mode.how) == "huge"))
                continue; // lilv goes on past a failed save
            const std::string said = std::string(mode.how) == "huge" ? soundTooLargeText()
                                     : *mode.says                    ? mode.says
                                     : std::string(kind.kind) == "VST 2"
                                         ? "the plugin gave no sound (its chunk was empty)"
                                         : "the plugin failed to give its state";
            std::vector<std::vector<std::string>> ways = {{"--jobs", "2"}};
            if (mode.inProcess)
                ways.push_back({"--in-process"});
            for (const std::vector<std::string>& way : ways) {
                SCOPED_TRACE(std::string(kind.kind) + ", " + mode.how + ", " + way[0]);
                testing::temporaryFolder folder;
                const failingState failing(mode.how);
                const testing::commandResult dump = dumpOne(kind, folder, way);
                EXPECT_EQ(dump.exitCode, 1) << dump.err;
                const std::string message = "Cannot write the file \"" +
                                            folder.file(std::string("T") + kind.sound) +
                                            "\": " + said + ".";
                EXPECT_NE(dump.err.find(message), std::string::npos) << dump.err;
                EXPECT_FALSE(testing::readWav(folder.file("T_C-3.wav")).left.empty());
                for (const std::string& name : filesIn(folder.path()))
                    EXPECT_TRUE(name == "T_C-3.wav" || name == ".kelvanorix-writers") << name;
            }
        }
}

// A folder of a file system of its own, of a size, while it lives: a disk that fills up.
class smallDisk {
public:
    explicit smallDisk(long bytes) {
        const std::string size = "size=" + std::to_string(bytes);
        mounted = mount("tmpfs", folder.path().c_str(), "tmpfs", 0, size.c_str()) == 0;
    }
    ~smallDisk() {
        if (mounted)
            umount2(folder.path().c_str(), MNT_DETACH);
    }
    smallDisk(const smallDisk&) = delete;
    smallDisk& operator=(const smallDisk&) = delete;

    testing::temporaryFolder folder;
    bool mounted = false;
};

// A disk that fills up at the sound kept beside the recordings fails the dump with the
// system's words for it, in a worker (whose file the front end copies into place) as in this
// process, and keeps the recording.
TEST(Sound, AFullDiskAtTheKeptSoundIsSaid) {
    const fixtureKind chunky = fixtureKinds().front();
    testing::temporaryFolder roomy;
    ASSERT_EQ(dumpOne(chunky, roomy, {}).exitCode, 0);
    const auto pages = [](std::uintmax_t bytes) { return (bytes + 4095) / 4096 * 4096; };
    // Room for the recording and the first page of a sound of 20000 bytes.
    const long size = static_cast<long>(pages(fs::file_size(roomy.file("T_C-3.wav"))) + 4096);
    const failingState large("20000");
    for (const char* way : {"--jobs=2", "--in-process"}) {
        SCOPED_TRACE(way);
        const smallDisk disk(size);
        ASSERT_TRUE(disk.mounted) << "a tmpfs could not be mounted (the test runs as root)";
        const testing::commandResult dump = dumpOne(chunky, disk.folder, {way});
        EXPECT_EQ(dump.exitCode, 1) << dump.err;
        EXPECT_NE(dump.err.find("Cannot write the file \"" + disk.folder.file("T.fxp") +
                                "\": No space left on device."),
                  std::string::npos)
            << dump.err;
        EXPECT_FALSE(testing::readWav(disk.folder.file("T_C-3.wav")).left.empty());
        EXPECT_FALSE(fs::exists(disk.folder.file("T.fxp")));
    }
}

std::optional<soundState> soundIn(const std::string& path) {
    std::string error;
    return vstPresetFile::read(testing::readFile(path), error);
}

// amsynth's sound as a chunk: saved from a program, it gives the same recordings on another
// program, in this process and in two workers, and the file a dump keeps beside its recordings
// gives them again. A parameter set after the program makes the note darker.
TEST(Sound, AmsynthSoundFilesAndParameters) {
    testing::temporaryFolder folder;
    const std::string saved = folder.file("evening.fxp");
    const auto save = cli({"save-sound", amsynth, saved, "--program", "5"});
    ASSERT_EQ(save.exitCode, 0) << save.err;
    EXPECT_EQ(save.out, saved + "\n");
    const std::optional<soundState> sound = soundIn(saved);
    ASSERT_TRUE(sound);
    EXPECT_TRUE(sound->opaque);
    EXPECT_EQ(vstPresetFile::idText(sound->pluginId), "'amsy'");

    const std::string inProcess =
        note(amsynth, folder, "a", {"--program", "0", "--sound", saved, "--in-process"});
    const std::string workers =
        note(amsynth, folder, "b", {"--program", "0", "--sound", saved, "--jobs", "2"});
    EXPECT_TRUE(inProcess == workers);
    EXPECT_TRUE(note(amsynth, folder, "c", {"--sound", folder.file("b.fxp")}) == workers)
        << "the sound kept beside the recordings";
    EXPECT_FALSE(note(amsynth, folder, "d", {"--program", "0"}) == workers);

    note(amsynth, folder, "bright", {"--program", "5"});
    note(amsynth, folder, "dark", {"--program", "5", "--param", "filter_cutoff=0"});
    EXPECT_LT(brightness(testing::readWav(folder.file("dark_C-3.wav"))),
              0.7 * brightness(testing::readWav(folder.file("bright_C-3.wav"))));
}

// Nekobi keeps its sound in 8 parameters: a file saved with one of them set holds every value,
// a dump of it keeps the same values beside its recording, and that file records the same
// again. (Nekobi sounds as its parameters say only once they have been set: a dump of its
// default program with no sound file given differs from one given the same values.)
TEST(Sound, NekobiParametersRoundTrip) {
    testing::temporaryFolder folder;
    const std::string saved = folder.file("bright.fxp");
    ASSERT_EQ(cli({"save-sound", nekobi, saved, "--param", "Cutoff=0.9"}).exitCode, 0);
    const std::optional<soundState> sound = soundIn(saved);
    ASSERT_TRUE(sound);
    EXPECT_FALSE(sound->opaque);
    ASSERT_EQ(sound->programs.size(), 1u);
    ASSERT_EQ(sound->programs[0].parameters.size(), 8u);
    EXPECT_FLOAT_EQ(sound->programs[0].parameters[2], 0.9f);
    const std::string first = note(nekobi, folder, "first", {"--sound", saved});
    const std::optional<soundState> kept = soundIn(folder.file("first.fxp"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->programs[0].parameters, sound->programs[0].parameters);
    EXPECT_TRUE(note(nekobi, folder, "again", {"--sound", folder.file("first.fxp")}) == first);
    EXPECT_FALSE(note(nekobi, folder, "dark", {"--sound", saved, "--param", "Cutoff=0.1"}) ==
                 first);
}

// The loudest magnitude of a recording, in dBFS.
double peakDb(const testing::stereo& s) {
    float peak = 1e-9f;
    for (const std::vector<float>* channel : {&s.left, &s.right})
        for (const float v : *channel)
            peak = std::max(peak, std::abs(v));
    return 20.0 * std::log10(peak);
}

// ZynAddSubFX's VST has one program, so only a chunk reaches its instruments: its whole state
// as XML. One setting changed in it (the master volume, 20 dB down) is what the dump records,
// and what it keeps beside the recording.
TEST(Sound, ZynAddSubFxChunkWithOneSettingChanged) {
    testing::temporaryFolder folder;
    const std::string saved = folder.file("zyn.fxp");
    ASSERT_EQ(cli({"save-sound", zynAddSubFx, saved}).exitCode, 0);
    std::optional<soundState> sound = soundIn(saved);
    ASSERT_TRUE(sound && sound->opaque);
    std::string xml(sound->chunk.begin(), sound->chunk.end());
    const std::string master = "name=\"volume\" value=\"-6.66667\" exact_value=\"0xC0D55556\"";
    const std::size_t at = xml.find(master);
    ASSERT_NE(at, std::string::npos) << "the master volume as ZynAddSubFX 3.0.6 saves it";
    xml.replace(at, master.size(), "name=\"volume\" value=\"-26.6667\" exact_value=\"0xC1D55556\"");
    sound->chunk.assign(xml.begin(), xml.end());
    const std::vector<unsigned char> quieter = vstPresetFile::write(*sound);
    const std::string edited =
        folder.write("edited.fxp", std::string(quieter.begin(), quieter.end()));

    note(zynAddSubFx, folder, "default", {});
    note(zynAddSubFx, folder, "quieter", {"--sound", edited});
    EXPECT_NEAR(peakDb(testing::readWav(folder.file("default_C-3.wav"))) -
                    peakDb(testing::readWav(folder.file("quieter_C-3.wav"))),
                20.0, 1.0);
    const std::optional<soundState> kept = soundIn(folder.file("quieter.fxp"));
    ASSERT_TRUE(kept);
    const std::string keptXml(kept->chunk.begin(), kept->chunk.end());
    EXPECT_NE(keptXml.find("name=\"volume\" value=\"-26.6667\""), std::string::npos);
}

// A plugin that keeps its sound as a chunk and crashes on C4: the sound reaches the first worker
// and the one started after the crash, so every note left is at the sound's level.
TEST(Sound, TheSoundReachesAWorkerStartedAfterACrash) {
    testing::temporaryFolder folder;
    const std::string plugin = testing::fixturePath("chunkyCrashesOnC4");
    const std::string saved = folder.file("quiet.fxp");
    const auto save = cli({"save-sound", plugin, saved, "--param", "0=0.25", "--param", "1=0.125"});
    ASSERT_EQ(save.exitCode, 0) << save.err;
    ASSERT_TRUE(soundIn(saved) && soundIn(saved)->opaque);
    const auto dump = cli({"dump",      plugin,  "--sound",      saved,    "--from",
                           "C3",        "--to",  "C5",           "--step", "12",
                           "--jobs",    "1",     "--format",     "wav",    "--no-detect-end",
                           "--note-ms", "20",    "--keydown-ms", "10",     "--name",
                           "Take",      "--out", folder.path()});
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    EXPECT_NE(dump.err.find("these notes were skipped: C-4."), std::string::npos) << dump.err;
    for (const char* file : {"Take_C-3.wav", "Take_C-5.wav"}) {
        const testing::stereo s = testing::readWav(folder.file(file));
        ASSERT_FALSE(s.left.empty()) << file;
        EXPECT_NEAR(s.left[10], 0.25f, 1e-4f) << file;
        EXPECT_NEAR(s.right[10], 0.125f, 1e-4f) << file;
    }
}

// What cannot be used is said, with the usage exit code, before anything is recorded.
TEST(Sound, FilesAndValuesThatCannotBeUsed) {
    testing::temporaryFolder folder;
    const std::string other = folder.file("other.fxp");
    ASSERT_EQ(cli({"save-sound", nekobi, other}).exitCode, 0);
    const std::string bank = folder.file("bank.fxb");
    ASSERT_EQ(cli({"save-sound", testing::demoPluginPath(), bank}).exitCode, 0);
    const std::string garbage = folder.write("garbage.fxp", "RIFF, not a preset");
    std::string cut = testing::readFile(other);
    cut.resize(cut.size() - 5);
    folder.write("cut.fxp", cut);
    // Past the largest sound, by a byte: a sparse file, refused by its size before it is read.
    const std::string huge = folder.write("huge.fxp", "");
    fs::resize_file(huge, largestSoundBytes + 1);
    const std::string demo = testing::demoPluginPath();
    const struct {
        std::vector<std::string> options;
        const char* says;
    } rows[] = {
        {{"--sound", garbage}, "it is not a VST preset file"},
        {{"--sound", folder.file("cut.fxp")}, "the file is cut short"},
        {{"--sound", folder.file("missing.fxp")}, "does not exist"},
        {{"--sound", huge}, "it is larger than any preset file (256 MiB)"},
        {{"--sound", other}, "is for the plugin with ID 'DNek', and this plugin's ID is 'KvDe'"},
        {{"--sound", bank, "--programs", "0-1", "--param", "Volume=2"}, "must be from 0 to 1"},
        {{"--param", "Brightness=0.5"}, "no parameter \"Brightness\"; it has 0 \"Waveform\""},
        {{"--param", "7=0.5"}, "no parameter \"7\""},
        {{"--param", "Volume"}, "--param takes NAME=VALUE"},
    };
    for (const auto& row : rows) {
        std::vector<std::string> arguments = {"dump", demo, "--out", folder.path()};
        arguments.insert(arguments.end(), row.options.begin(), row.options.end());
        const auto result = cli(arguments);
        EXPECT_EQ(result.exitCode, 2) << row.says;
        EXPECT_NE(result.err.find(row.says), std::string::npos) << result.err;
    }
    // One program's sound is not every program's.
    const std::string program = folder.file("program.fxp");
    ASSERT_EQ(cli({"save-sound", demo, program}).exitCode, 0);
    const auto several =
        cli({"dump", demo, "--sound", program, "--programs", "0-1", "--out", folder.path()});
    EXPECT_EQ(several.exitCode, 2);
    EXPECT_NE(several.err.find("holds one program's sound"), std::string::npos) << several.err;
    // Another plugin's file, when the user says so, is given to the plugin, which refuses it,
    // in a worker as in this process: the reason is said once, and nothing is recorded.
    for (const char* where : {"--in-process", "--jobs=2"}) {
        const auto ignored = cli({"dump", demo, "--sound", other, "--ignore-plugin-id", "--out",
                                  folder.path(), "--from", "C3", "--to", "D3", where});
        EXPECT_EQ(ignored.exitCode, 1) << where;
        const std::string reason = "The sound sets 8 parameters; the plugin has 7.";
        const std::size_t said = ignored.err.find(reason);
        EXPECT_NE(said, std::string::npos) << where << ignored.err;
        EXPECT_EQ(ignored.err.find(reason, said + 1), std::string::npos) << ignored.err;
        EXPECT_EQ(ignored.err.find("skipped"), std::string::npos) << ignored.err;
    }
}

} // namespace
} // namespace kelvanorix
