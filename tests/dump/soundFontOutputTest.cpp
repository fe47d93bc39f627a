#include "analysis/fadeOut.h"
#include "platform/version.h"
#include "soundfont/sf_gen.h"
#include "tests/dump/dumpTestSupport.h"

#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>

namespace kelvanorix {
namespace {

using testing::le16At;
using testing::le32At;

struct zone {
    bool hasKeyRange = false;
    int lo = 0;
    int hi = 0;
    bool hasVelocityRange = false;
    int velocityLo = 0;
    int velocityHi = 0;
    int pan = 0;
    int sampleId = -1;
    int sampleModes = 0;
    std::vector<int> generators; // in file order
};

// What the dump put into a bank, read back from its bytes.
struct bankContents {
    std::string bytes;
    std::map<std::string, testing::chunkInfo> chunks;
    std::vector<zone> zones;

    explicit bankContents(const std::string& path)
        : bytes(testing::readFile(path)), chunks(testing::riffChunks(bytes)) {
        const auto& bag = chunks.at("RIFF:sfbk/LIST:pdta/ibag");
        const auto& gen = chunks.at("RIFF:sfbk/LIST:pdta/igen");
        const std::size_t zoneCount = bag.size / 4 - 1;
        for (std::size_t z = 0; z < zoneCount; ++z) {
            zone result;
            const unsigned from = le16At(bytes, bag.offset + 4 * z);
            const unsigned to = le16At(bytes, bag.offset + 4 * z + 4);
            for (unsigned g = from; g < to; ++g) {
                const std::size_t at = gen.offset + 4 * g;
                const int oper = le16At(bytes, at);
                const auto amount = static_cast<std::int16_t>(le16At(bytes, at + 2));
                result.generators.push_back(oper);
                if (oper == sfgKeyRange) {
                    result.hasKeyRange = true;
                    result.lo = static_cast<unsigned char>(bytes[at + 2]);
                    result.hi = static_cast<unsigned char>(bytes[at + 3]);
                } else if (oper == sfgVelRange) {
                    result.hasVelocityRange = true;
                    result.velocityLo = static_cast<unsigned char>(bytes[at + 2]);
                    result.velocityHi = static_cast<unsigned char>(bytes[at + 3]);
                } else if (oper == sfgSampleModes) {
                    result.sampleModes = amount;
                } else if (oper == sfgPan) {
                    result.pan = amount;
                } else if (oper == sfgSampleID) {
                    result.sampleId = amount;
                }
            }
            zones.push_back(result);
        }
    }

    std::size_t sampleHeaders() const {
        return chunks.at("RIFF:sfbk/LIST:pdta/shdr").size / 46 - 1;
    }
    std::string sampleName(std::size_t header) const {
        const std::size_t at = chunks.at("RIFF:sfbk/LIST:pdta/shdr").offset + 46 * header;
        return bytes.substr(at, 20).c_str();
    }
    // Field f (0 start, 1 end, 2 loop start, 3 loop end) of a sample header.
    std::uint32_t sampleField(std::size_t header, int f) const {
        return le32At(bytes, chunks.at("RIFF:sfbk/LIST:pdta/shdr").offset + 46 * header + 20 +
                                 4 * static_cast<std::size_t>(f));
    }
    // A preset header's name and preset number.
    std::string presetName(std::size_t preset) const {
        return bytes.substr(chunks.at("RIFF:sfbk/LIST:pdta/phdr").offset + 38 * preset, 20).c_str();
    }
    int presetNumber(std::size_t preset) const {
        return le16At(bytes, chunks.at("RIFF:sfbk/LIST:pdta/phdr").offset + 38 * preset + 20);
    }
    // The first zone of each instrument, and the end of the last one's.
    std::vector<int> instrumentBags() const {
        const auto& inst = chunks.at("RIFF:sfbk/LIST:pdta/inst");
        std::vector<int> bags;
        for (std::size_t at = inst.offset; at < inst.offset + inst.size; at += 22)
            bags.push_back(le16At(bytes, at + 20));
        return bags;
    }
    int rootKey(std::size_t header) const {
        return static_cast<unsigned char>(
            bytes[chunks.at("RIFF:sfbk/LIST:pdta/shdr").offset + 46 * header + 40]);
    }
    // Point i of the sample data, as stored.
    std::int16_t point(std::size_t i) const {
        return static_cast<std::int16_t>(
            le16At(bytes, chunks.at("RIFF:sfbk/LIST:sdta/smpl").offset + 2 * i));
    }
    std::string info(const char* id) const {
        const auto& c = chunks.at(std::string("RIFF:sfbk/LIST:INFO/") + id);
        return bytes.substr(c.offset, c.size);
    }
};

class SoundFontOutput : public testing::DumpTest {
protected:
    void SetUp() override { load("recorder"); }
    bankContents dumpBank(dumpResult expected = dumpResult::written) {
        EXPECT_EQ(run(), expected);
        return bankContents(folder.file(settings.outBaseName + ".sf2"));
    }
};

TEST_F(SoundFontOutput, ASingleNote) {
    settings = shortNotes(true); // single note, C/3
    const bankContents bank = dumpBank();
    ASSERT_EQ(bank.sampleHeaders(), 2u);
    EXPECT_EQ(bank.sampleName(0), "C-3(L)");
    EXPECT_EQ(bank.sampleName(1), "C-3(R)");
    EXPECT_EQ(bank.rootKey(0), 48);
    ASSERT_EQ(bank.zones.size(), 2u);
    EXPECT_FALSE(bank.zones[0].hasKeyRange);
    EXPECT_EQ(bank.zones[0].pan, -500);
    EXPECT_EQ(bank.zones[0].sampleId, 0);
    EXPECT_EQ(bank.zones[1].pan, 500);
    EXPECT_EQ(bank.zones[1].sampleId, 1);
    EXPECT_EQ(observer.files, std::vector<std::string>{folder.file("Piano.sf2")});
}

TEST_F(SoundFontOutput, ARangeSplitsTheKeyboard) {
    settings = shortNotes(true);
    setRange(settings, 48, 60);
    const bankContents bank = dumpBank();
    ASSERT_EQ(bank.sampleHeaders(), 26u);
    ASSERT_EQ(bank.zones.size(), 26u);
    for (int k = 0; k < 13; ++k) {
        const int note = 48 + k;
        const int lo = k == 0 ? 0 : note;
        const int hi = k == 12 ? 127 : note;
        for (int side = 0; side < 2; ++side) {
            const zone& z = bank.zones[static_cast<std::size_t>(2 * k + side)];
            EXPECT_TRUE(z.hasKeyRange);
            EXPECT_EQ(z.lo, lo) << note;
            EXPECT_EQ(z.hi, hi) << note;
            EXPECT_EQ(z.sampleId, 2 * k + side);
            EXPECT_EQ(bank.rootKey(static_cast<std::size_t>(2 * k + side)), note);
        }
    }
    EXPECT_EQ(bank.sampleName(2), "C#3(L)");
}

// One note over the range path covers the whole keyboard, not only the keys up to it.
TEST_F(SoundFontOutput, StartEqualToEnd) {
    settings = shortNotes(true);
    setRange(settings, 55, 55);
    const bankContents bank = dumpBank();
    ASSERT_EQ(bank.zones.size(), 2u);
    for (const zone& z : bank.zones) {
        EXPECT_EQ(z.lo, 0);
        EXPECT_EQ(z.hi, 127);
    }
}

TEST_F(SoundFontOutput, StartAboveEndWarnsAndWritesNothingOverAnExistingBank) {
    const std::string existing = folder.write("Piano.sf2", "the user's bank");
    settings = shortNotes(true);
    setRange(settings, 60, 48);
    EXPECT_EQ(run(), dumpResult::nothingToWrite);
    EXPECT_EQ(observer.messages, std::vector<std::string>{"Incorrect notes!"});
    EXPECT_EQ(testing::readFile(existing), "the user's bank");
    EXPECT_EQ(filesInFolder(), std::vector<std::string>{"Piano.sf2"});
}

// With single note on the end note plays no part: after the warning the start note is dumped.
TEST_F(SoundFontOutput, StartAboveEndWithSingleNote) {
    settings = shortNotes(true);
    setRange(settings, 60, 48);
    settings.singleNote = true;
    const bankContents bank = dumpBank();
    EXPECT_EQ(observer.messages, std::vector<std::string>{"Incorrect notes!"});
    ASSERT_EQ(bank.sampleHeaders(), 2u);
    EXPECT_EQ(bank.rootKey(0), 60);
}

// What the bank's pdta chunks hold for a two-note range, field by field: the preset and
// instrument records, the bags, and the generators in their order (key range first, sample
// last).
TEST_F(SoundFontOutput, ZoneRecordsFieldByField) {
    settings = shortNotes(true);
    setRange(settings, 48, 49);
    const bankContents bank = dumpBank();
    const auto words = [&](const char* chunk) {
        const testing::chunkInfo& c = bank.chunks.at(std::string("RIFF:sfbk/LIST:pdta/") + chunk);
        std::vector<int> values;
        for (std::size_t at = c.offset; at < c.offset + c.size; at += 2)
            values.push_back(le16At(bank.bytes, at));
        return values;
    };
    EXPECT_EQ(words("pbag"), (std::vector<int>{0, 0, 1, 0}));
    EXPECT_EQ(words("pgen"), (std::vector<int>{sfgInstrument, 0, 0, 0}));
    EXPECT_EQ(words("ibag"), (std::vector<int>{0, 0, 4, 0, 8, 0, 12, 0, 16, 0}));
    const int left = static_cast<std::uint16_t>(-500);
    // Key-down 0 ms: the note-off follows the first of the two blocks, so 64 frames of tail;
    // the release lets them play out: 32 x 64 / 44100 s, 1200 x log2 of it = -5314 timecents.
    const int release = static_cast<std::uint16_t>(-5314);
    const auto zone = [&](int keys, int pan, int sample) {
        return std::vector<int>{sfgKeyRange,      keys,    sfgPan,      pan,
                                sfgReleaseVolEnv, release, sfgSampleID, sample};
    };
    std::vector<int> expected;
    for (const auto& z : {zone(0 | 48 << 8, left, 0), zone(0 | 48 << 8, 500, 1),
                          zone(49 | 127 << 8, left, 2), zone(49 | 127 << 8, 500, 3)})
        expected.insert(expected.end(), z.begin(), z.end());
    expected.insert(expected.end(), {0, 0});
    EXPECT_EQ(words("igen"), expected);
    // Preset records: name, preset, bank, bag index, library, genre, morphology; then the
    // terminal record, whose bag index closes the list.
    const std::vector<int> phdr = words("phdr");
    ASSERT_EQ(phdr.size(), 2u * 19);
    EXPECT_EQ(std::vector<int>(phdr.begin() + 10, phdr.begin() + 19),
              (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(phdr[19 + 12], 1);
    const std::vector<int> inst = words("inst");
    ASSERT_EQ(inst.size(), 2u * 11);
    EXPECT_EQ(inst[10], 0);
    EXPECT_EQ(inst[11 + 10], 4);
}

// Every third note of C3..F#3 at three velocities, in two programs, with loops: the zones of
// each recording cover the keys nearest its note and the velocities of its layer; each program
// is a preset of its own number and name with an instrument of its own; a recording that loops
// plays its loop for as long as it sounds, its release envelope taking it down.
TEST_F(SoundFontOutput, AMultisampledBank) {
    settings = shortNotes(true);
    setRange(settings, 48, 54);
    settings.noteStep = 3;
    settings.velocities = {40, 80, 127};
    settings.programs = {0, 2};
    settings.findLoops = true;
    settings.keyDownMs = 1000;
    settings.noteTimeMs = 1500; // the recorder's steady output loops
    machine().setParameter(0, 0.5f);
    machine().setParameter(1, 0.25f);
    const bankContents bank = dumpBank();
    ASSERT_EQ(bank.sampleHeaders(), 2u * 3 * 3 * 2);
    ASSERT_EQ(bank.zones.size(), 2u * 3 * 3 * 2);
    EXPECT_EQ(bank.presetName(0), "Program 0");
    EXPECT_EQ(bank.presetNumber(0), 0);
    EXPECT_EQ(bank.presetName(1), "Program 2");
    EXPECT_EQ(bank.presetNumber(1), 2);
    EXPECT_EQ(bank.instrumentBags(), (std::vector<int>{0, 18, 36}));
    EXPECT_EQ(bank.sampleName(2), "p0 C-3 v80(L)");

    const int keys[3][2] = {{0, 49}, {50, 52}, {53, 127}};
    const int velocities[3][2] = {{1, 40}, {41, 80}, {81, 127}};
    for (std::size_t z = 0; z < bank.zones.size(); ++z) {
        const zone& one = bank.zones[z];
        const std::size_t layer = (z / 2) % 3;
        const std::size_t note = (z / 6) % 3;
        EXPECT_EQ(one.lo, keys[note][0]) << z;
        EXPECT_EQ(one.hi, keys[note][1]) << z;
        EXPECT_EQ(one.velocityLo, velocities[layer][0]) << z;
        EXPECT_EQ(one.velocityHi, velocities[layer][1]) << z;
        // The ranges first, the sample last.
        EXPECT_EQ(one.generators, (std::vector<int>{sfgKeyRange, sfgVelRange, sfgPan,
                                                    sfgReleaseVolEnv, sfgSampleModes, sfgSampleID}))
            << z;
        EXPECT_EQ(one.sampleModes, 1) << z;
        EXPECT_EQ(one.sampleId, static_cast<int>(z)) << z;
        // The loop ends where the held second (44160 frames) does, and the tail follows it.
        const std::uint32_t start = bank.sampleField(z, 0);
        EXPECT_GT(bank.sampleField(z, 2), start) << z;
        EXPECT_EQ(bank.sampleField(z, 3), start + 44160) << z;
        EXPECT_LT(bank.sampleField(z, 3), bank.sampleField(z, 1)) << z;
    }
}

// A flush follows every note of a bank, the single note included.
TEST_F(SoundFontOutput, FlushesAfterEveryNote) {
    fixture::log& log = load("recorder");
    settings = shortNotes(true);
    ASSERT_EQ(run(), dumpResult::written);
    EXPECT_EQ(log.framesProcessed, 128 + 1024 * 256);
    log.clear();
    setRange(settings, 48, 50);
    ASSERT_EQ(run(), dumpResult::written);
    EXPECT_EQ(log.framesProcessed, 3 * (128 + 1024 * 256));
    ASSERT_EQ(log.events.size(), 6u);
    EXPECT_EQ(log.events[2].frame, 128 + 1024 * 256);
}

// The bank names itself by its base name and says when and with what it was made; who made
// it, its rights and a comment are the user's, and no text is left from another bank.
TEST_F(SoundFontOutput, InfoTextsAndNames) {
    settings = shortNotes(true);
    settings.outBaseName = "abcdefghijklmnopqrstuvwxy"; // 25 characters
    settings.texts = {"Ann Example", "CC BY 4.0", ""};
    const bankContents bank = dumpBank();
    const auto text = [](const std::string& value) { // zero-terminated, to an even length
        return value + std::string(value.size() % 2 ? 1 : 2, '\0');
    };
    char today[64];
    const std::time_t now = std::time(nullptr);
    std::strftime(today, sizeof today, "%B %d, %Y", std::localtime(&now));
    EXPECT_EQ(bank.info("ifil"), testing::le16(2) + testing::le16(1));
    EXPECT_EQ(bank.info("INAM"), text("abcdefghijklmnopqrstuvwxy"));
    EXPECT_EQ(bank.info("isng"), text("E-mu 10K2"));
    EXPECT_EQ(bank.info("IPRD"), text("SBAWE32"));
    EXPECT_EQ(bank.info("IENG"), text("Ann Example"));
    EXPECT_EQ(bank.info("ICRD"), text(today));
    EXPECT_EQ(bank.info("ISFT"), text(std::string("Kelvanorix ") + programVersion));
    EXPECT_EQ(bank.info("ICMT"),
              text(std::string("Sampled with Kelvanorix ") + programVersion + "."));
    EXPECT_EQ(bank.info("ICOP"), text("CC BY 4.0"));
    const std::size_t phdr = bank.chunks.at("RIFF:sfbk/LIST:pdta/phdr").offset;
    const std::size_t inst = bank.chunks.at("RIFF:sfbk/LIST:pdta/inst").offset;
    EXPECT_EQ(bank.bytes.substr(phdr, 20), "abcdefghijklmnopqrst");
    EXPECT_EQ(bank.bytes.substr(inst, 20), "abcdefghijklmnopqrst");
}

TEST_F(SoundFontOutput, RecordingsAreFadedAndLimitedOnBothChannels) {
    struct row {
        long noteMs; // 2 ms: 128 frames, 3 ms: 192 frames
        float left;
        float right;
        int firstLeft; // expected points, within one for the noise
        int lastLeft;
        int firstRight;
        int lastRight;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const row rows[] = {
        {2, 0.5f, -0.25f, 16384, 16384, -8192, -8192},
        {3, 0.5f, -0.25f, 16384, 128, -8192, -64},      // the last of 128 faded frames keeps 1/128
        {2, 1.5f, -2.0f, 32734, 32734, -32734, -32734}, // limited to 0.999
        {2, -2.0f, 1.5f, -32734, -32734, 32734, 32734},
        {2, nan, nan, 0, 0, 0, 0}, // undefined values are recorded as silence, and fail the dump
    };
    for (const row& r : rows) {
        machine().setParameter(0, r.left);
        machine().setParameter(1, r.right);
        settings = shortNotes(true);
        settings.noteTimeMs = r.noteMs;
        const bankContents bank =
            dumpBank(std::isnan(r.left) ? dumpResult::failed : dumpResult::written);
        const std::size_t frames = r.noteMs == 2 ? 128 : 192;
        const std::size_t right = frames + 46; // after the left channel and its 46 zero points
        const std::string shown = std::to_string(r.left) + " " + std::to_string(r.noteMs);
        EXPECT_NEAR(bank.point(0), r.firstLeft, 1) << shown;
        EXPECT_NEAR(bank.point(frames - 1), r.lastLeft, 1) << shown;
        EXPECT_NEAR(bank.point(right), r.firstRight, 1) << shown;
        EXPECT_NEAR(bank.point(right + frames - 1), r.lastRight, 1) << shown;
    }
}

TEST(FadeOut, LinearFromOneDown) {
    std::vector<float> samples(128, 1.0f);
    fadeOut(samples.data(), 128);
    EXPECT_EQ(samples[0], 1.0f);
    EXPECT_FLOAT_EQ(samples[64], 0.5f);
    EXPECT_FLOAT_EQ(samples[127], 1.0f / 128);
}

} // namespace
} // namespace kelvanorix
