// Several formats from one pass over the notes: each file as a dump of its format alone writes
// it, to the byte, and each note played once.

#include "soundfont/ditherNoise.h"
#include "tests/dump/dumpTestSupport.h"

#include <filesystem>
#include <functional>
#include <map>

namespace kelvanorix {
namespace {

namespace fs = std::filesystem;

class SeveralFormats : public testing::DumpTest {
protected:
    // Two notes, two velocity layers, into folder/into: each kind of recording the pass makes.
    dumpSettings twoNotes(const std::string& into) const {
        dumpSettings s = shortNotes(true);
        setRange(s, 48, 60);
        s.noteStep = 12;
        s.velocities = {64, 127};
        s.noteTimeMs = 300;
        s.keyDownMs = 150;
        s.outDirectory = folder.file(into);
        fs::create_directories(s.outDirectory);
        return s;
    }
};

constexpr outputFormat everyFormat[] = {outputFormat::soundFont, outputFormat::sfz,
                                        outputFormat::decentSampler, outputFormat::wavSeries};

TEST_F(SeveralFormats, OnePassWritesWhatEachFormatAloneWrites) {
    const struct {
        const char* what;
        std::function<void(dumpSettings&)> set;
    } rows[] = {
        {"as the plugin plays", [](dumpSettings&) {}},
        {"normalised note by note", [](dumpSettings& s) { s.normalize = normalization::note; }},
        {"normalised as a bank", [](dumpSettings& s) { s.normalize = normalization::bank; }},
        {"looped", [](dumpSettings& s) { s.findLoops = true; }},
        {"with release samples", [](dumpSettings& s) { s.releaseSamples = true; }},
        {"in takes", [](dumpSettings& s) { s.roundRobins = 2; }},
    };
    ASSERT_TRUE(host.loadMachine(0, testing::demoPluginPath().c_str()));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string name = row.what;
        settings = twoNotes(name + "/together");
        row.set(settings);
        settings.alsoFormats.assign(std::begin(everyFormat) + 1, std::end(everyFormat));
        // A bank's dither goes on from the last bank the process wrote: both start alike.
        const std::uint32_t dither = ditherNoiseState;
        ASSERT_EQ(run(), dumpResult::written)
            << (observer.messages.empty() ? "" : observer.messages.back());
        for (const outputFormat format : everyFormat) {
            settings = twoNotes(name + "/apart");
            row.set(settings);
            settings.format = format;
            ditherNoiseState = dither;
            ASSERT_EQ(run(), dumpResult::written)
                << (observer.messages.empty() ? "" : observer.messages.back());
        }
        const auto together = testing::catalogueFiles(folder.file(name + "/together"));
        const auto apart = testing::catalogueFiles(folder.file(name + "/apart"));
        EXPECT_GE(together.size(), 4u * 2 + 3); // WAV files twice, the bank, SFZ, Decent Sampler
        ASSERT_EQ(together.size(), apart.size());
        for (const auto& [file, bytes] : apart) {
            ASSERT_TRUE(together.contains(file)) << file;
            EXPECT_TRUE(together.at(file) == bytes) << file;
        }
    }
}

// The plugin plays each recording once, however many formats are written from it.
TEST_F(SeveralFormats, EachNoteIsPlayedOnce) {
    for (const bool looped : {false, true}) {
        fixture::log& log = load("recorder");
        settings = twoNotes(looped ? "looped" : "plain");
        settings.findLoops = looped;
        settings.alsoFormats.assign(std::begin(everyFormat) + 1, std::end(everyFormat));
        ASSERT_EQ(run(), dumpResult::written)
            << (observer.messages.empty() ? "" : observer.messages.back());
        int noteOns = 0;
        for (const fixture::deliveredEvent& e : log.events)
            noteOns += (e.event.midiData[0] & 0xF0) == 0x90 && e.event.midiData[2] > 0;
        EXPECT_EQ(noteOns, 4) << looped;
    }
}

} // namespace
} // namespace kelvanorix
