// A bank built the way the dump builds it must load and play in FluidSynth.

#include "platform/fixedText.h"
#include "soundfont/sf_data.h"
#include "tests/support/testSupport.h"

#include <cmath>
#include <cstring>
#include <fluidsynth.h>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

namespace kelvanorix {
namespace {

// Builds small stereo banks from computed tones, writes them to a temporary folder, loads them
// into FluidSynth and compares what it plays with the same tones computed again. A tone is
// therefore both the source of a sample and the reference for it, and must come out the same for
// the same note and length. Keys are played one after another on a single synth, so each has to
// fade before the next begins. This rate is shared by the synth, the tones and the lengths: as
// many frames as the rate make one second.
constexpr int rate = 44100;

// Equal temperament around key 69 at 440 Hz: twelve keys down halve it, so key 57 gives 220 Hz,
// and key 60 gives about 261.6 Hz.
double frequencyOf(int note) {
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// A recording of a note: a sine with a second harmonic, louder on the left.
std::unique_ptr<h8v2_sample> recording(int note, int frames) {
    auto sample = std::make_unique<h8v2_sample>();
    sample->setSize(2, frames);
    const double step = 2.0 * std::numbers::pi * frequencyOf(note) / rate;
    for (int i = 0; i < frames; ++i) {
        // The sum stays within 1.3, so the left channel stays within 0.78 and the right within
        // 0.39: no point reaches full scale, where clipping would change the shape being compared.
        const double v = std::sin(step * i) + 0.3 * std::sin(2.0 * step * i + 0.5);
        sample->channelData[0][static_cast<std::size_t>(i)] = static_cast<float>(0.6 * v);
        sample->channelData[1][static_cast<std::size_t>(i)] = static_cast<float>(0.3 * v);
    }
    // The key at which the tone has its own pitch. The tests play this very key, so the output can
    // be compared with the recording without transposing it.
    sample->rootKey = static_cast<std::uint8_t>(note);
    std::snprintf(sample->name, sizeof sample->name, "N-%d", note);
    return sample;
}

void addGenerators(list<sf_zone>& zones, std::initializer_list<sf_gen> generators) {
    auto zone = std::make_unique<sf_zone>();
    for (const sf_gen& g : generators)
        zone->generators.add(std::make_unique<sf_gen>(g), 0);
    zones.add(std::move(zone), static_cast<std::int32_t>(zones.count()));
}

// One preset, one instrument, per note a stereo sample and two zones panned hard left and
// right; the first note covers the keys from 0, the last up to 127.
void buildBank(sf_data& bank, const std::vector<int>& notes, int frames) {
    bank.versionMajor = 2;
    bank.versionMinor = 1;
    std::strcpy(bank.name, "User Bank");
    auto instrument = std::make_unique<sf_instrumentHeader>();
    copyPadded(instrument->name, "Test");
    auto preset = std::make_unique<sf_presetHeader>();
    copyPadded(preset->name, "Test");
    addGenerators(preset->zones, {sf_gen::value(sfgInstrument, 0)});
    for (std::size_t k = 0; k < notes.size(); ++k) {
        const int note = notes[k];
        // For the notes 48, 55 and 60 the ranges are 0 to 48, 55 alone and 60 to 127; the keys in
        // between belong to no zone. A single note would cover 0 to 127.
        const auto lo = static_cast<std::uint8_t>(k == 0 ? 0 : note);
        const auto hi = static_cast<std::uint8_t>(k + 1 == notes.size() ? 127 : note);
        bank.samples.add(recording(note, frames), static_cast<std::int32_t>(k));
        // A stereo sample takes two sample numbers, left then right: the second note (k = 1) has 2
        // and 3.
        const auto id = static_cast<std::int16_t>(2 * k);
        // SoundFont wants a zone's key range first among its generators and its sample last, and
        // the lists here follow that order. Pan is in tenths of a percent, so -500 is fully left.
        addGenerators(instrument->zones,
                      {sf_gen::range(sfgKeyRange, lo, hi), sf_gen::value(sfgPan, -500),
                       sf_gen::value(sfgSampleID, id)});
        addGenerators(instrument->zones,
                      {sf_gen::range(sfgKeyRange, lo, hi), sf_gen::value(sfgPan, 500),
                       sf_gen::value(sfgSampleID, static_cast<std::int16_t>(id + 1))});
    }
    // Ownership passes to the bank here, so the zones have to be complete by now.
    bank.instruments.add(std::move(instrument), 0);
    bank.presets.add(std::move(preset), 0);
}

class FluidSynth : public ::testing::Test {
protected:
    void SetUp() override {
        settings = new_fluid_settings();
        // The settings come before the synth is made, since it takes its sample rate from them at
        // creation.
        fluid_settings_setnum(settings, "synth.sample-rate", rate);
        // Reverb and chorus would mix delayed copies into the output and lower its correlation
        // with the recording.
        fluid_settings_setint(settings, "synth.reverb.active", 0);
        fluid_settings_setint(settings, "synth.chorus.active", 0);
        synth = new_fluid_synth(settings);
    }
    void TearDown() override {
        // The synth still refers to its settings, so it has to go first.
        delete_fluid_synth(synth);
        delete_fluid_settings(settings);
    }

    // Plays key for frames and answers the left and right output.
    std::vector<float> play(int key, int frames, std::vector<float>& right) {
        std::vector<float> left(static_cast<std::size_t>(frames));
        right.assign(static_cast<std::size_t>(frames), 0.0f);
        fluid_synth_noteon(synth, 0, key, 127);
        fluid_synth_write_float(synth, frames, left.data(), 0, 1, right.data(), 0, 1);
        fluid_synth_noteoff(synth, 0, key);
        // A second of output is rendered and dropped, so that the release of this key does not
        // sound into the next one played.
        fluid_synth_write_float(synth, 44100, std::vector<float>(44100).data(), 0, 1,
                                std::vector<float>(44100).data(), 0, 1);
        return left;
    }

    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    // TearDown runs before the members are destroyed, so the synth is gone before the folder with
    // its bank is removed.
    testing::temporaryFolder folder;
    testing::diagnosticCapture quiet;
};

TEST_F(FluidSynth, PlaysEachRecordedKeyFromItsOwnSample) {
    const std::vector<int> notes = {48, 55, 60};
    const int frames = rate;
    const std::string path = folder.file("bank.sf2");
    {
        // The bank ends with this block: what the synth plays can come only from the file.
        sf_data bank;
        buildBank(bank, notes, frames);
        ASSERT_TRUE(bank.write(path));
    }
    // The last argument makes the synth assign its presets again, so channel 0 takes up the new
    // bank without a program change.
    const int id = fluid_synth_sfload(synth, path.c_str(), 1);
    ASSERT_NE(id, FLUID_FAILED);
    fluid_sfont_t* sfont = fluid_synth_get_sfont_by_id(synth, id);
    ASSERT_NE(sfont, nullptr);
    ASSERT_NE(fluid_sfont_get_preset(sfont, 0, 0), nullptr);

    // Half a second of a recording of one second, so the output never runs into the sample's end.
    const int played = rate / 2;
    for (std::size_t k = 0; k < notes.size(); ++k) {
        std::vector<float> right;
        const std::vector<float> left = play(notes[k], played, right);
        for (std::size_t other = 0; other < notes.size(); ++other) {
            const auto expected = recording(notes[other], frames);
            // The synth may start a few frames late, so shifts of up to 100 frames either way are
            // tried. The correlation ignores loudness, so gain and pan do not affect it.
            const double l = testing::bestCorrelation(left.data(), expected->channelData[0].data(),
                                                      played - 200, 100);
            const double r = testing::bestCorrelation(right.data(), expected->channelData[1].data(),
                                                      played - 200, 100);
            if (other == k) {
                EXPECT_GT(l, 0.95) << "key " << notes[k];
                EXPECT_GT(r, 0.95) << "key " << notes[k];
            } else {
                // The limit leaves room for related tones: the second harmonic of key 48 is the
                // fundamental of key 60, which alone gives about 0.3 / 1.09 = 0.28.
                EXPECT_LT(l, 0.5) << "key " << notes[k] << " against " << notes[other];
            }
        }
    }
}

// With 24 bits the bank keeps the upper 16 in "smpl" and the lowest 8 of every point in
// "sm24" (SoundFont 2.04); FluidSynth loads it and plays it as it plays the 16-bit bank.
TEST_F(FluidSynth, TwentyFourBitBanks) {
    const std::vector<int> notes = {48, 60};
    const int frames = rate;
    const std::string path = folder.file("bank24.sf2");
    {
        sf_data bank;
        buildBank(bank, notes, frames);
        // Set after buildBank, which leaves the version at 2.01.
        bank.versionMinor = 4;
        bank.with24Bits = true;
        ASSERT_TRUE(bank.write(path));
    }
    const std::string bytes = testing::readFile(path);
    const auto chunks = testing::riffChunks(bytes);
    const testing::chunkInfo smpl = chunks.at("RIFF:sfbk/LIST:sdta/smpl");
    const testing::chunkInfo sm24 = chunks.at("RIFF:sfbk/LIST:sdta/sm24");
    ASSERT_EQ(sm24.size * 2, smpl.size); // a byte for every 16-bit point
    const auto first = recording(notes[0], frames);
    // The left channel of the first note opens the sample data, so point i of "smpl" and byte i of
    // "sm24" belong to its frame i. The values must match exactly.
    for (std::size_t i = 0; i < 1000; ++i) {
        const float x = first->channelData[0][i];
        const auto point = static_cast<std::int32_t>(std::lround(x * 8388607.0));
        // The upper part is signed and the lowest byte is not: a point of -1 is stored as 0xFFFF
        // and 0xFF, which gives -1 * 256 + 255 = -1.
        const std::int32_t stored =
            static_cast<std::int16_t>(testing::le16At(bytes, smpl.offset + 2 * i)) * 256 +
            static_cast<unsigned char>(bytes[sm24.offset + i]);
        ASSERT_EQ(stored, point) << i;
    }
    ASSERT_NE(fluid_synth_sfload(synth, path.c_str(), 1), FLUID_FAILED);
    for (const int note : notes) {
        std::vector<float> right;
        const std::vector<float> left = play(note, rate / 2, right);
        EXPECT_GT(testing::bestCorrelation(left.data(),
                                           recording(note, frames)->channelData[0].data(),
                                           rate / 2 - 200, 100),
                  0.95)
            << note;
    }
}

} // namespace
} // namespace kelvanorix
