// What the outputs write beyond the seed's: rates, sample formats, levels and normalisation,
// the silent gap, the instrument chunks of WAV files, and SFZ.

#include "outputs/sfzFile.h"
#include "platform/version.h"
#include "tests/dump/dumpTestSupport.h"
#include "tests/support/audioSupport.h"

#include <cmath>
#include <filesystem>
#include <sndfile.h>

namespace kelvanorix {
namespace {

using testing::le16At;
using testing::le32At;

class OutputFormats : public testing::DumpTest {
protected:
    // The frames of a float or 16-bit WAV file as libsndfile reads them, left channel.
    std::vector<double> leftOf(const std::string& name, SF_INFO& info) {
        SNDFILE* file = sf_open(folder.file(name).c_str(), SFM_READ, &info);
        EXPECT_NE(file, nullptr) << name;
        if (!file)
            return {};
        std::vector<double> frames(static_cast<std::size_t>(info.frames) * 2);
        sf_readf_double(file, frames.data(), info.frames);
        sf_close(file);
        std::vector<double> left;
        for (std::size_t i = 0; i < frames.size(); i += 2)
            left.push_back(frames[i]);
        return left;
    }
    double peakOf(const std::string& name) {
        SF_INFO info{};
        const std::vector<double> left = leftOf(name, info);
        double peak = 0.0;
        for (const double x : left)
            peak = std::max(peak, std::abs(x));
        return peak;
    }
};

// At 48000 Hz the plugin is told the rate, the files and the bank's sample headers carry it,
// and milliseconds follow it: 2000 ms are 96000 frames, 96064 in whole blocks. The next dump
// finds the plugin at 44100 Hz again.
TEST_F(OutputFormats, ARateOfItsOwn) {
    fixture::log& log = load("recorder");
    settings = shortNotes(false);
    settings.sampleRate = 48000;
    settings.noteTimeMs = 2000;
    ASSERT_EQ(run(), dumpResult::written);
    SF_INFO info{};
    EXPECT_EQ(leftOf("Piano_C-3.wav", info).size(), 96064u);
    EXPECT_EQ(info.samplerate, 48000);
    std::vector<float> rates;
    for (const fixture::dispatchCall& call : log.calls)
        if (call.opcode == vst::effSetSampleRate)
            rates.push_back(call.opt);
    EXPECT_EQ(rates, (std::vector<float>{48000.0f, 44100.0f}));

    settings.format = outputFormat::soundFont;
    ASSERT_EQ(run(), dumpResult::written);
    const std::string bank = testing::readFile(folder.file("Piano.sf2"));
    const testing::chunkInfo shdr = testing::riffChunks(bank).at("RIFF:sfbk/LIST:pdta/shdr");
    EXPECT_EQ(le32At(bank, shdr.offset + 36), 48000u);
    EXPECT_EQ(le32At(bank, shdr.offset + 24) - le32At(bank, shdr.offset + 20), 96064u);
}

// A 24-bit bank says it is SoundFont 2.04 and carries the sm24 chunk; a 16-bit one neither.
TEST_F(OutputFormats, TwentyFourBitBanks) {
    load("recorder");
    machine().setParameter(0, 0.3f);
    for (const sampleFormat samples : {sampleFormat::pcm16, sampleFormat::pcm24}) {
        settings = shortNotes(true);
        settings.samples = samples;
        ASSERT_EQ(run(), dumpResult::written);
        const std::string bank = testing::readFile(folder.file("Piano.sf2"));
        const auto chunks = testing::riffChunks(bank);
        const bool wide = samples == sampleFormat::pcm24;
        EXPECT_EQ(chunks.count("RIFF:sfbk/LIST:sdta/sm24"), wide ? 1u : 0u);
        EXPECT_EQ(le16At(bank, chunks.at("RIFF:sfbk/LIST:INFO/ifil").offset + 2), wide ? 4 : 1);
        if (wide) { // 0.3 is 0x266666 in 24 bits: 0x2666 above, 0x66 below
            EXPECT_EQ(
                static_cast<unsigned char>(bank[chunks.at("RIFF:sfbk/LIST:sdta/sm24").offset]),
                0x66);
        }
    }
}

// A recording past full scale is named once at the end; normalising the bank brings the
// loudest to -1 dBFS and every other by the same gain, normalising each note brings each there.
TEST_F(OutputFormats, LevelsAndNormalisation) {
    struct row {
        normalization normalize;
        const char* message; // or nothing
        double loud;         // the peak of the 127 and the 64 file
        double soft;
    };
    const double top = std::pow(10.0, -1.0 / 20.0);
    const row rows[] = {
        {normalization::off, "These notes clipped: C-3 v127.", 1.0, 1.5 * 64 / 127},
        {normalization::bank, nullptr, top, top * 64 / 127},
        {normalization::note, nullptr, top, top},
    };
    for (const row& r : rows) {
        load("dynamic"); // sounds at its level x velocity / 127 while the key is held
        machine().setParameter(0, 1.5f);
        machine().setParameter(1, 1.5f);
        observer.messages.clear();
        settings = shortNotes(false);
        settings.keyDownMs = 10;
        settings.noteTimeMs = 10;
        settings.velocities = {64, 127};
        settings.normalize = r.normalize;
        settings.samples = sampleFormat::pcm16;
        ASSERT_EQ(run(), dumpResult::written);
        if (r.message) {
            EXPECT_EQ(observer.messages, std::vector<std::string>{r.message});
        } else {
            EXPECT_TRUE(observer.messages.empty());
        }
        EXPECT_NEAR(peakOf("Piano_C-3_v127.wav"), r.loud, 1e-4);
        EXPECT_NEAR(peakOf("Piano_C-3_v64.wav"), r.soft, 1e-4);
    }
    // Float samples keep what is past full scale: nothing clips.
    observer.messages.clear();
    settings.normalize = normalization::off;
    settings.samples = sampleFormat::float32;
    ASSERT_EQ(run(), dumpResult::written);
    EXPECT_TRUE(observer.messages.empty());
    EXPECT_NEAR(peakOf("Piano_C-3_v127.wav"), 1.5, 1e-6);
}

// A note still sounding when its recording ends fades out over the last 128 frames, whether
// its frames went straight into the file or through a capture first, so that no file ends in a
// click.
TEST_F(OutputFormats, EveryFileEndsInAFade) {
    const struct {
        outputFormat format;
        normalization normalize;
        const char* file;
    } rows[] = {
        {outputFormat::wavSeries, normalization::off, "Piano_C-3.wav"},
        {outputFormat::wavSeries, normalization::note, "Piano_C-3.wav"},
        {outputFormat::sfz, normalization::off, "Piano/Piano_C-3.wav"},
    };
    for (const auto& row : rows) {
        load("dynamic");
        machine().setParameter(0, 0.5f);
        settings = shortNotes(false);
        settings.format = row.format;
        settings.normalize = row.normalize;
        settings.samples = sampleFormat::float32;
        settings.keyDownMs = 10; // held to the end
        settings.noteTimeMs = 10;
        ASSERT_EQ(run(), dumpResult::written);
        SF_INFO info{};
        const std::vector<double> left = leftOf(row.file, info);
        ASSERT_GT(left.size(), 256u) << row.file;
        const double level = std::abs(left[left.size() - 129]);
        EXPECT_GT(level, 0.4) << row.file;
        EXPECT_NEAR(std::abs(left[left.size() - 65]), level / 2, level / 64) << row.file;
        EXPECT_LE(std::abs(left.back()), level / 100) << row.file;
    }
}

// A remark on a catalogue's recordings names two dozen of them and counts the rest.
TEST_F(OutputFormats, RemarksNameADozenOrTwo) {
    load("neverSilent"); // a steady value: a DC offset on every note
    settings = shortNotes(false);
    setRange(settings, 48, 77);
    ASSERT_EQ(run(), dumpResult::written);
    ASSERT_EQ(observer.remarks.size(), 1u);
    const std::string& remark = observer.remarks[0];
    EXPECT_EQ(remark.rfind("These notes carry a DC offset: C-3 (-6.0 dBFS), ", 0), 0u) << remark;
    EXPECT_NE(remark.find(", B-4 (-6.0 dBFS) and 6 more. Removing DC"), std::string::npos)
        << remark;
}

// A silent gap ends the flush once the output has been below -96 dBFS for 101 blocks: the
// recordings are those of the full gap for an instrument whose notes end in silence, and a
// plugin that never falls silent gets the full gap.
TEST_F(OutputFormats, ASilentGap) {
    std::vector<std::string> full;
    for (const bool silent : {false, true}) {
        host.loadMachine(0, testing::demoPluginPath().c_str());
        settings = shortNotes(false);
        setRange(settings, 48, 52);
        settings.keyDownMs = 300;
        settings.noteTimeMs = 1000;
        settings.silentGap = silent;
        ASSERT_EQ(run(), dumpResult::written);
        for (int note = 0; note < 5; ++note) {
            const std::string bytes =
                testing::readFile(folder.file(observer.files[static_cast<std::size_t>(note)]));
            if (!silent)
                full.push_back(bytes);
            else
                EXPECT_EQ(bytes, full[static_cast<std::size_t>(note)]) << note;
        }
        observer.files.clear();
    }
    for (const char* fixtureName : {"recorder", "neverSilent"}) {
        fixture::log& log = load(fixtureName);
        const bool recorder = std::string(fixtureName) == "recorder";
        if (recorder) // silent: its gap ends at once, and a dump of nothing but silence fails
            for (int channel = 0; channel < 2; ++channel)
                machine().setParameter(channel, 0.0f);
        settings = shortNotes(false);
        setRange(settings, 48, 49);
        settings.silentGap = true;
        ASSERT_EQ(run(), recorder ? dumpResult::failed : dumpResult::written);
        const long long gap = recorder ? 101 * 256 : 1024 * 256;
        EXPECT_EQ(log.framesProcessed, 2 * (128 + gap)) << fixtureName;
    }
}

// Every WAV file tells a sampler its root key and the keys and velocities it answers for.
TEST_F(OutputFormats, WavFilesCarryTheirInstrument) {
    load("recorder");
    settings = shortNotes(false);
    setRange(settings, 48, 54);
    settings.noteStep = 6;
    settings.velocities = {60, 127};
    ASSERT_EQ(run(), dumpResult::written);
    const std::string bytes = testing::readFile(folder.file("Piano_F#3_v127.wav"));
    const auto chunks = testing::riffChunks(bytes);
    const testing::chunkInfo inst = chunks.at("RIFF:WAVE/inst");
    // F#3 (54) answers for keys 52 to 127, velocities 61 to 127.
    EXPECT_EQ(bytes.substr(inst.offset, 7), std::string("\x36\0\0\x34\x7f\x3d\x7f", 7));
    EXPECT_EQ(le32At(bytes, chunks.at("RIFF:WAVE/smpl").offset + 12), 54u);
}

TEST(SfzText, GroupsRegionsAndOpcodes) {
    dumpSettings settings;
    settings.outBaseName = "Pads";
    settings.programs = {3, 5};
    settings.velocities = {60, 127};
    settings.singleNote = false; // C3 to C#3
    settings.startOctaveIndex = settings.endOctaveIndex = 3;
    settings.endNoteIndex = 1;
    const dumpPlan plan(settings, {"Warm", "Cold"});
    mappedRecording looped; // C#3 v60 of "Warm"
    looped.recording = 2;
    looped.programIndex = 0;
    looped.keyRange = true;
    looped.keys = {0, 49};
    looped.rootKey = 49;
    looped.velocityRange = true;
    looped.velocities = {1, 60};
    looped.loop = sustainLoop{1000, 2000, 100};
    looped.releaseSeconds = 0.6; // falls 60 dB; sfz players fall 78.2 dB over their release
    looped.tracksVelocity = false;
    mappedRecording once; // C-3 v60 of "Cold"
    once.recording = 4;
    once.programIndex = 1;
    once.rootKey = 48;
    EXPECT_EQ(sfzText(plan, {looped, once}, "Pads"),
              std::string("// Written by ") + softwareName + ": one region per recording.\n" +
                  "\n// Program 3: Warm\n<group>\n"
                  "\n<region> lokey=0 hikey=49 pitch_keycenter=49 lovel=1 hivel=60 "
                  "loop_mode=loop_continuous loop_start=1000 loop_end=1999 amp_veltrack=0 "
                  "ampeg_release=0.782\n"
                  "sample=Pads/Warm_C#3_v60.wav\n"
                  "\n// Program 5: Cold\n<group>\n"
                  "\n<region> pitch_keycenter=48 loop_mode=no_loop amp_veltrack=100\n"
                  "sample=Pads/Cold_C-3_v60.wav\n");
}

// SFZ: the WAV files in a folder named after the base name, the .sfz file beside it.
TEST_F(OutputFormats, SfzFolderAndFile) {
    load("recorder");
    settings = shortNotes(false);
    settings.format = outputFormat::sfz;
    settings.outBaseName = "My Pad";
    setRange(settings, 48, 49);
    ASSERT_EQ(run(), dumpResult::written);
    EXPECT_EQ(filesInFolder(), (std::vector<std::string>{"My Pad", "My Pad.sfz"}));
    EXPECT_TRUE(std::filesystem::exists(folder.file("My Pad/My Pad_C#3.wav")));
    EXPECT_EQ(observer.files.back(), folder.file("My Pad.sfz"));
    const std::string text = testing::readFile(folder.file("My Pad.sfz"));
    EXPECT_NE(text.find("<region> lokey=0 hikey=48 pitch_keycenter=48 loop_mode=no_loop "
                        "amp_veltrack=100 ampeg_release="),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\nsample=My Pad/My Pad_C#3.wav\n"), std::string::npos) << text;
}

} // namespace
} // namespace kelvanorix
