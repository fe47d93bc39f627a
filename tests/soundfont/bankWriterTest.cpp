/*
 * Writes small banks to a temporary folder and checks the bytes of the file, since a wrong size or
 * index there would send a reader to the wrong record. A test fills the fixture's bank, write()
 * saves it and reads it back, and chunks() finds each chunk by its path so that fields can be read
 * at fixed offsets from its start. Sizes are given as literal numbers instead of being worked out
 * by the code under test. The later tests cover writes that must fail, and samples whose points
 * come from a source while the file is written.
 */
#include "platform/fixedText.h"
#include "soundfont/sf_data.h"
#include "tests/support/testSupport.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace kelvanorix {
namespace {

using testing::le16At;
using testing::le32At;

// Keys are paths such as "RIFF:sfbk/LIST:pdta/shdr". An entry's size leaves out the chunk's 8-byte
// header and its offset points at the contents; at() throws when a chunk is absent, which fails
// the test.
std::map<std::string, testing::chunkInfo> chunks(const std::string& bytes) {
    return testing::riffChunks(bytes);
}

sf_gen gen(std::uint16_t oper, std::int16_t amount) {
    return sf_gen::value(oper, amount);
}

// Generators keep the order given, which the index checks on the written file depend on. Each is
// copied to the heap because the list owns its items.
void addZone(list<sf_zone>& zones, std::initializer_list<sf_gen> generators) {
    auto zone = std::make_unique<sf_zone>();
    for (const sf_gen& g : generators)
        zone->generators.add(std::make_unique<sf_gen>(g), 0);
    zones.add(std::move(zone), 0);
}

// Each test gets a new fixture, so banks and files never carry over. folder has to be declared
// before path, whose initializer uses it.
class BankWriter : public ::testing::Test {
protected:
    std::string write() {
        // A failed write is recorded without stopping the test, so the checks that follow may then
        // fail as well.
        EXPECT_TRUE(bank.write(path));
        return testing::readFile(path);
    }

    testing::temporaryFolder folder;
    std::string path = folder.file("bank.sf2");
    testing::diagnosticCapture quiet;
    sf_data bank;
};

TEST_F(BankWriter, EmptyBank) {
    const std::string bytes = write();
    // The 8-byte RIFF header plus 354: 4 for the form type, then lists of 104, 20 and 226 bytes.
    ASSERT_EQ(bytes.size(), 362u);
    const auto c = chunks(bytes);
    EXPECT_EQ(c.at("RIFF:sfbk").size, 354u);
    // whole chunks, headers included
    EXPECT_EQ(c.at("RIFF:sfbk/LIST:INFO").size + 8, 104u);
    EXPECT_EQ(c.at("RIFF:sfbk/LIST:sdta").size + 8, 20u);
    EXPECT_EQ(c.at("RIFF:sfbk/LIST:pdta").size + 8, 226u);
    // With nothing in the bank each of these chunks holds just its terminal record. Together they
    // make 142 bytes, and nine chunk headers (72) and the list's own 12 bring pdta to 226.
    const std::pair<const char*, std::uint32_t> sizes[] = {
        {"phdr", 38}, {"pbag", 4},  {"pmod", 10}, {"pgen", 4},  {"inst", 22},
        {"ibag", 4},  {"imod", 10}, {"igen", 4},  {"shdr", 46},
    };
    for (const auto& [id, size] : sizes)
        EXPECT_EQ(c.at(std::string("RIFF:sfbk/LIST:pdta/") + id).size, size) << id;
    const std::size_t eos = c.at("RIFF:sfbk/LIST:pdta/shdr").offset;
    EXPECT_EQ(bytes.substr(eos, 46), std::string("EOS") + std::string(43, '\0'));
    EXPECT_EQ(bytes.substr(c.at("RIFF:sfbk/LIST:pdta/phdr").offset, 3), "EOP");
    EXPECT_EQ(bytes.substr(c.at("RIFF:sfbk/LIST:pdta/inst").offset, 3), "EOI");
}

TEST_F(BankWriter, InfoTexts) {
    bank.versionMajor = 2;
    bank.versionMinor = 1;
    std::strcpy(bank.name, "User Bank");
    std::strcpy(bank.engineers, "none");
    const std::string bytes = write();
    const auto c = chunks(bytes);
    // Nine letters and a terminator make 10. "none" with its terminator is 5 and is padded to 6,
    // as chunks must have even length; an empty text still takes 2.
    EXPECT_EQ(c.at("RIFF:sfbk/LIST:INFO/INAM").size, 10u);
    EXPECT_EQ(c.at("RIFF:sfbk/LIST:INFO/IENG").size, 6u);
    // The length is passed because a plain literal would end at its first zero byte.
    EXPECT_EQ(bytes.substr(c.at("RIFF:sfbk/LIST:INFO/IENG").offset, 6), std::string("none\0\0", 6));
    EXPECT_EQ(c.at("RIFF:sfbk/LIST:INFO/ISFT").size, 2u);
    EXPECT_EQ(le16At(bytes, c.at("RIFF:sfbk/LIST:INFO/ifil").offset), 2);
    EXPECT_EQ(le16At(bytes, c.at("RIFF:sfbk/LIST:INFO/ifil").offset + 2), 1);
    // INFO order as the format asks
    const char* order[] = {"ifil", "INAM", "isng", "IPRD", "IENG", "ISFT", "ICRD", "ICMT", "ICOP"};
    for (std::size_t i = 1; i < std::size(order); ++i)
        EXPECT_LT(c.at(std::string("RIFF:sfbk/LIST:INFO/") + order[i - 1]).offset,
                  c.at(std::string("RIFF:sfbk/LIST:INFO/") + order[i]).offset);
}

// One stereo sample becomes two sample headers, so the instrument needs two zones over the same
// keys: one panned left with sample ID 0, one panned right with sample ID 1. The preset's single
// zone points at instrument 0.
TEST_F(BankWriter, PresetInstrumentAndStereoSample) {
    auto preset = std::make_unique<sf_presetHeader>();
    copyPadded(preset->name, "abcdefghijklmnopqrst"); // exactly 20: no terminator
    addZone(preset->zones, {gen(sfgInstrument, 0)});
    bank.presets.add(std::move(preset), 0);
    auto instrument = std::make_unique<sf_instrumentHeader>();
    copyPadded(instrument->name, "Piano");
    addZone(instrument->zones,
            {sf_gen::range(sfgKeyRange, 0, 60), gen(sfgPan, -500), gen(sfgSampleID, 0)});
    addZone(instrument->zones,
            {sf_gen::range(sfgKeyRange, 0, 60), gen(sfgPan, 500), gen(sfgSampleID, 1)});
    bank.instruments.add(std::move(instrument), 0);
    auto sample = std::make_unique<h8v2_sample>();
    sample->setSize(2, 100);
    std::strcpy(sample->name, "C-4");
    sample->sampleRate = 22050.7f;
    sample->rootKey = 60;
    bank.samples.add(std::move(sample), 0);

    const std::string bytes = write();
    ASSERT_EQ(bytes.size(), 1138u);
    const auto c = chunks(bytes);
    EXPECT_EQ(c.at("RIFF:sfbk").size, 1130u);
    EXPECT_EQ(c.at("RIFF:sfbk/LIST:sdta/smpl").size, 584u); // 2 channels of 100 + 46 points
    // Each count includes a terminal record: igen holds two zones of three generators plus one, 7
    // × 4 = 28 bytes, and shdr holds left, right and terminal, 3 × 46 = 138.
    const std::pair<const char*, std::uint32_t> sizes[] = {
        {"phdr", 76}, {"pbag", 8},  {"pgen", 8},   {"inst", 44},
        {"ibag", 12}, {"igen", 28}, {"shdr", 138},
    };
    for (const auto& [id, size] : sizes)
        EXPECT_EQ(c.at(std::string("RIFF:sfbk/LIST:pdta/") + id).size, size) << id;

    const std::size_t phdr = c.at("RIFF:sfbk/LIST:pdta/phdr").offset;
    EXPECT_EQ(bytes.substr(phdr, 20), "abcdefghijklmnopqrst");
    EXPECT_EQ(le16At(bytes, phdr + 38 + 24), 1); // terminal's bag index
    const std::size_t ibag = c.at("RIFF:sfbk/LIST:pdta/ibag").offset;
    EXPECT_EQ(le16At(bytes, ibag + 4), 3); // second zone starts at generator 3
    EXPECT_EQ(le16At(bytes, ibag + 8), 6);
    const std::size_t inst = c.at("RIFF:sfbk/LIST:pdta/inst").offset;
    // The terminal instrument's bag index, 2, marks where the first instrument's two zones end.
    EXPECT_EQ(le16At(bytes, inst + 22 + 20), 2);
    EXPECT_EQ(bank.instruments.head->item->instrumentBagIndex, 0);

    struct header {
        const char* name;
        std::uint32_t start, end, loopStart, loopEnd;
        std::uint16_t link, type;
    };
    // Positions count points from the start of smpl, not bytes. The right channel starts at 100 +
    // 46 = 146, and each loop lies 8 points inside its channel: 8 to 92, then 154 to 238. The
    // links name each other's header, and type 4 is left, 2 is right.
    const header expected[] = {{"C-4(L)", 0, 100, 8, 92, 1, 4},
                               {"C-4(R)", 146, 246, 154, 238, 0, 2}}; // 46 zero points between
    const std::size_t shdr = c.at("RIFF:sfbk/LIST:pdta/shdr").offset;
    for (int k = 0; k < 2; ++k) {
        const std::size_t at = shdr + 46 * static_cast<std::size_t>(k);
        const header& h = expected[k];
        EXPECT_EQ(bytes.substr(at, 20), h.name + std::string(20 - std::strlen(h.name), '\0'));
        EXPECT_EQ(le32At(bytes, at + 20), h.start);
        EXPECT_EQ(le32At(bytes, at + 24), h.end);
        EXPECT_EQ(le32At(bytes, at + 28), h.loopStart);
        EXPECT_EQ(le32At(bytes, at + 32), h.loopEnd);
        // The fraction of 22050.7 is dropped, not rounded up.
        EXPECT_EQ(le32At(bytes, at + 36), 22050u);
        EXPECT_EQ(static_cast<unsigned char>(bytes[at + 40]), 60);
        EXPECT_EQ(bytes[at + 41], 0);
        EXPECT_EQ(le16At(bytes, at + 42), h.link);
        EXPECT_EQ(le16At(bytes, at + 44), h.type);
    }
}

TEST_F(BankWriter, SampleNamesFillTwentyBytes) {
    auto sample = std::make_unique<h8v2_sample>();
    sample->setSize(2, 16);
    std::strcpy(sample->name, "abcdefghijklmnopq"); // 17 + "(L)" = 20
    bank.samples.add(std::move(sample), 0);
    auto longer = std::make_unique<h8v2_sample>();
    longer->setSize(2, 16);
    // With no room for a side mark, the name is cut to its first 20 letters and gets no "(L)".
    std::strcpy(longer->name, "abcdefghijklmnopqrstuvwxyz");
    bank.samples.add(std::move(longer), 1);
    const std::string bytes = write();
    const std::size_t shdr = chunks(bytes).at("RIFF:sfbk/LIST:pdta/shdr").offset;
    EXPECT_EQ(bytes.substr(shdr, 20), "abcdefghijklmnopq(L)");
    EXPECT_EQ(bytes.substr(shdr + 46, 20), "abcdefghijklmnopq(R)");
    // Two headers of 46 bytes come before the second sample's left one.
    EXPECT_EQ(bytes.substr(shdr + 92, 20), "abcdefghijklmnopqrst");
    EXPECT_EQ(le32At(bytes, shdr + 92 + 20), 2u * (16 + 46)); // the second sample's start
}

TEST_F(BankWriter, SampleValuesSaturate) {
    auto sample = std::make_unique<h8v2_sample>();
    sample->setSize(2, 4);
    const float left[4] = {0.5f, 1.0f, 2.0f, -3.0f};
    std::copy(left, left + 4, sample->channelData[0].begin());
    bank.samples.add(std::move(sample), 0);
    const std::string bytes = write();
    const std::size_t smpl = chunks(bytes).at("RIFF:sfbk/LIST:sdta/smpl").offset;
    // 0.5 becomes 16384; 1.0 and 2.0 both stop at 32767 and -3.0 at -32768, where wrapping round
    // would flip the sign.
    EXPECT_EQ(static_cast<std::int16_t>(le16At(bytes, smpl)), 16384);
    EXPECT_EQ(static_cast<std::int16_t>(le16At(bytes, smpl + 2)), 32767);
    EXPECT_EQ(static_cast<std::int16_t>(le16At(bytes, smpl + 4)), 32767);
    EXPECT_EQ(static_cast<std::int16_t>(le16At(bytes, smpl + 6)), -32768);
    EXPECT_EQ(bytes.substr(smpl + 8, 92), std::string(92, '\0')); // 46 zero points
}

TEST_F(BankWriter, FailuresAreReported) {
    EXPECT_FALSE(bank.write(folder.file("missing/bank.sf2")));
    EXPECT_FALSE(std::filesystem::exists(folder.file("missing/bank.sf2")));
    auto sample = std::make_unique<h8v2_sample>();
    // About 2 MB of points, far more than an output buffer is likely to hold, so the device's
    // refusal shows up during the write. /dev/full opens normally and fails only when written to.
    sample->setSize(2, 500000);
    bank.samples.add(std::move(sample), 0);
    EXPECT_FALSE(bank.write("/dev/full"));
    testing::fileSizeLimit limit(64 * 1024);
    EXPECT_FALSE(bank.write(path));
    // The system's own text for the error has to survive until the caller asks for it.
    EXPECT_EQ(bank.writer.failureText(), "File too large");
}

// A source that hands out the points of samples it was given, or fails on sample failOn.
class heldPoints : public sampleSource {
public:
    std::vector<std::vector<float>> channels; // sample 0 left, sample 0 right, sample 1 left...
    // No sample has this number, so by default nothing fails on purpose.
    std::size_t failOn = SIZE_MAX;

    bool read(std::size_t sample, std::int32_t channel, float* points,
              std::int32_t frames) override {
        // Channels lie flat, two to a sample: sample 1's right channel is at 2 * 1 + 1 = 3. A
        // frame count other than the held one is refused, so a writer asking for padding or a
        // partial block would fail the test.
        const std::vector<float>& held =
            channels.at(2 * sample + static_cast<std::size_t>(channel));
        if (sample == failOn || held.size() != static_cast<std::size_t>(frames))
            return false;
        std::copy(held.begin(), held.end(), points);
        return true;
    }
    const char* why() const override { return "the points went astray"; }
};

// Samples whose points wait in a source are written exactly as if the samples held them, in
// both sample chunks of a 24-bit bank; a source that cannot give them fails the file.
TEST_F(BankWriter, SamplesReadFromASourceAreWrittenAsHeldOnes) {
    // Both banks get the same waves from the same formula, in samples of 100, 150 and 200 frames.
    // Lengths and channels that differ make a mixed-up sample or side show in the bytes.
    const auto fill = [](sf_data& into, heldPoints* source) {
        into.with24Bits = true;
        into.source = source;
        for (int s = 0; s < 3; ++s) {
            auto sample = std::make_unique<h8v2_sample>();
            sample->setSize(2, 100 + 50 * s);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < sample->frames; ++i)
                    sample->channelData[c][static_cast<std::size_t>(i)] =
                        static_cast<float>(std::sin(0.01 * (i + 1) * (s + 1) + c));
            if (source)
                for (std::vector<float>& channel : sample->channelData) {
                    // Only the first frames values are handed over, as the buffer may be longer.
                    // The sample's own buffer is then emptied while its frame count stays, so the
                    // writer can get the points from the source alone.
                    source->channels.emplace_back(channel.begin(),
                                                  channel.begin() + sample->frames);
                    std::vector<float>().swap(channel);
                }
            into.samples.add(std::move(sample), s);
        }
    };
    fill(bank, nullptr);
    // Read into memory now, because the second bank is written to the same path.
    const std::string held = write();
    sf_data fromSource;
    heldPoints source;
    fill(fromSource, &source);
    ASSERT_TRUE(fromSource.write(path));
    EXPECT_EQ(testing::readFile(path), held);

    // Sample 0 can still be read, so the failure comes partway through the points. The source's
    // why() must reach the caller as the writer's failure text.
    source.failOn = 1;
    EXPECT_FALSE(fromSource.write(path));
    EXPECT_EQ(fromSource.writer.failureText(), "the points went astray");
}

// Sample headers come in stereo pairs: a bank with a mono sample would get data without
// headers, and every later header would point into the wrong data. It is refused whole.
TEST_F(BankWriter, ASampleThatIsNotStereoIsRefused) {
    // The mono sample sits between two stereo ones, so checking just the first or last sample
    // would miss it.
    for (const int channels : {2, 1, 2}) {
        auto sample = std::make_unique<h8v2_sample>();
        sample->setSize(channels, 100);
        bank.samples.add(std::move(sample), 0);
    }
    EXPECT_FALSE(bank.write(path));
    EXPECT_FALSE(std::filesystem::exists(path));
}

} // namespace
} // namespace kelvanorix
