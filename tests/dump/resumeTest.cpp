// A dump stopped part-way loses nothing it finished: the instrument can be written from the
// recordings made, and a later dump of the same settings into the same folder records only the
// rest, making the files an uninterrupted dump makes, to the byte.

#include "dump/finishedRecordings.h"
#include "dump/writerRecord.h"
#include "tests/dump/dumpTestSupport.h"

#include <filesystem>
#include <functional>
#include <map>
#include <set>

namespace kelvanorix {
namespace {

namespace fs = std::filesystem;

// Stops the dump once it has written a number of files.
class stoppingObserver : public testing::recordingObserver {
public:
    bool stopRequested() override { return stopOnce > 0 && files.size() >= stopOnce; }
    // The recordings the plugin played, by their index in the plan.
    void progress(const dumpProgress& p) override {
        if (p.index < p.count)
            played.insert(p.index);
    }
    std::size_t stopOnce = 0; // 0: never
    std::set<int> played;
};

class Resume : public testing::DumpTest {
protected:
    // Four notes of two velocity layers, as SFZ, Decent Sampler and WAV files, into
    // folder/into.
    dumpSettings fourNotes(const std::string& into) const {
        dumpSettings s = shortNotes(false);
        setRange(s, 48, 57);
        s.noteStep = 3;
        s.velocities = {64, 127};
        s.noteTimeMs = 200;
        s.keyDownMs = 100;
        s.format = outputFormat::sfz;
        s.alsoFormats = {outputFormat::decentSampler, outputFormat::wavSeries};
        s.outDirectory = folder.file(into);
        fs::create_directories(s.outDirectory);
        return s;
    }

    dumpResult runWith(const dumpSettings& s, stoppingObserver& seen) {
        return dumpEngine(host, wavOut, seen).run(s);
    }

    // The files of folder a and folder b that differ, or that only one holds.
    static std::vector<std::string> differing(const std::string& a, const std::string& b) {
        const auto one = testing::filesUnder(a);
        const auto other = testing::filesUnder(b);
        std::vector<std::string> names;
        for (const auto& [name, bytes] : one)
            if (!other.contains(name) || other.at(name) != bytes)
                names.push_back(name);
        for (const auto& [name, bytes] : other)
            if (!one.contains(name))
                names.push_back(name + " (only in " + b + ")");
        return names;
    }
};

TEST_F(Resume, AStoppedDumpResumedMakesWhatAnUninterruptedOneMakes) {
    const struct {
        const char* what;
        std::function<void(dumpSettings&)> set;
    } rows[] = {
        {"as the plugin plays", [](dumpSettings&) {}},
        {"normalised note by note", [](dumpSettings& s) { s.normalize = normalization::note; }},
        {"looped", [](dumpSettings& s) { s.findLoops = true; }},
        {"with release samples", [](dumpSettings& s) { s.releaseSamples = true; }},
        {"in takes", [](dumpSettings& s) { s.roundRobins = 2; }},
        {"of two programs",
         [](dumpSettings& s) {
             s.programs = {0, 3};
         }},
    };
    ASSERT_TRUE(host.loadMachine(0, testing::demoPluginPath().c_str()));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string name = row.what;
        dumpSettings whole = fourNotes(name + "/whole");
        row.set(whole);
        stoppingObserver once;
        ASSERT_EQ(runWith(whole, once), dumpResult::written)
            << (once.messages.empty() ? "" : once.messages.back());
        const std::size_t planned = once.played.size();

        dumpSettings part = fourNotes(name + "/part");
        row.set(part);
        stoppingObserver stopped;
        stopped.stopOnce = 6;
        ASSERT_EQ(runWith(part, stopped), dumpResult::stopped);
        const std::map<std::string, std::string> left = testing::filesUnder(part.outDirectory);
        ASSERT_FALSE(left.empty());
        for (const auto& [file, bytes] : left)
            EXPECT_TRUE(file.ends_with(".wav")) << file; // no instrument yet
        const finishedRecordings record(part, planOf(part, machine()), writerText(machine(), part));
        const std::size_t finished = record.count();
        ASSERT_GT(finished, 0u);
        ASSERT_LT(finished, planned);
        // A file cut short since is no recording: it is made again.
        std::string cut;
        for (const auto& [file, bytes] : left)
            if (cut.empty() && file.find("_release") == std::string::npos)
                cut = file;
        fs::resize_file(fs::path(part.outDirectory) / cut, left.at(cut).size() / 2);

        part.resume = resumption::recordRest;
        stoppingObserver resumed;
        ASSERT_EQ(runWith(part, resumed), dumpResult::written)
            << (resumed.messages.empty() ? "" : resumed.messages.back());
        EXPECT_EQ(resumed.played.size(), planned - finished + 1); // the rest, and the one cut
        EXPECT_EQ(differing(part.outDirectory, whole.outDirectory), std::vector<std::string>{});
        // Complete: the record of what was finished goes.
        EXPECT_FALSE(fs::exists(record.path()));
    }
}

// Stopped, the instrument is written from the recordings made, none played again; resumed
// after that, the rest are recorded, and the files are an uninterrupted dump's again (the keys
// the instrument gave the recordings made for those missing are set back).
TEST_F(Resume, TheInstrumentIsWrittenFromTheRecordingsMadeAndResumedLater) {
    ASSERT_TRUE(host.loadMachine(0, testing::demoPluginPath().c_str()));
    const dumpSettings whole = fourNotes("whole");
    stoppingObserver once;
    ASSERT_EQ(runWith(whole, once), dumpResult::written);

    dumpSettings part = fourNotes("part");
    stoppingObserver stopped;
    stopped.stopOnce = 8;
    ASSERT_EQ(runWith(part, stopped), dumpResult::stopped);
    part.resume = resumption::writeMade;
    stoppingObserver written;
    ASSERT_EQ(runWith(part, written), dumpResult::written)
        << (written.messages.empty() ? "" : written.messages.back());
    EXPECT_TRUE(written.played.empty());
    const std::string sfz = testing::readFile(fs::path(part.outDirectory) / "Piano.sfz");
    EXPECT_NE(sfz.find("Piano_C-3_v64.wav"), std::string::npos) << sfz;
    EXPECT_EQ(sfz.find("Piano_A-3_v64.wav"), std::string::npos) << sfz;
    EXPECT_NE(sfz.find("hikey=127"), std::string::npos) << sfz; // its keys reach the top
    ASSERT_FALSE(written.remarks.empty());
    EXPECT_NE(written.remarks.back().find("can record the rest"), std::string::npos);

    part.resume = resumption::recordRest;
    stoppingObserver resumed;
    ASSERT_EQ(runWith(part, resumed), dumpResult::written);
    EXPECT_FALSE(resumed.played.empty());
    EXPECT_EQ(resumed.played.count(0), 0u);
    EXPECT_EQ(differing(part.outDirectory, whole.outDirectory), std::vector<std::string>{});

    // Other settings take nothing of it: every recording is made again.
    dumpSettings other = fourNotes("part");
    other.keyDownMs = 50;
    other.resume = resumption::recordRest;
    stoppingObserver again;
    ASSERT_EQ(runWith(other, again), dumpResult::written);
    EXPECT_EQ(again.played.size(), once.played.size());
}

// What the record keeps of a recording's release reads back as it was: its own release, its
// release probe's, and where its release sample is the probe's, how fast it fell while held and
// the probe's frames, so that a resumed dump maps that release sample as the first did.
TEST_F(Resume, TheRecordKeepsEveryReleaseFigure) {
    struct releaseCase {
        const char* what;
        double own, probed, decay;
        long long probedFrames;
    };
    const releaseCase cases[] = {{"not probed", 0.5, 0.0, 0.0, 0},
                                 {"probed", 4.04, 0.15, 0.0, 0},
                                 {"its release sample the probe's", 0.0, 0.2, 9.999, 88200}};
    for (const releaseCase& c : cases) {
        SCOPED_TRACE(c.what);
        dumpSettings s = fourNotes(std::string("record/") + c.what);
        const dumpPlan plan(s, {""});
        const std::string file = folder.write(std::string("record/") + c.what + "/a.wav", "RIFF");
        renderedNote note;
        note.frames = 100;
        note.noteOffFrame = 50;
        note.releaseSeconds = c.own;
        note.probedReleaseSeconds = c.probed;
        note.heldDecay = c.decay;
        note.probedReleaseFrames = c.probedFrames;
        {
            finishedRecordings record(s, plan, "writer");
            ASSERT_EQ(record.begin({}), "");
            ASSERT_EQ(record.add(0, note, std::nullopt, {file}), "");
        }
        const auto made = finishedRecordings(s, plan, "writer").made();
        ASSERT_EQ(made.size(), 1u);
        const renderedNote& read = made.at(0).note;
        EXPECT_EQ(read.releaseSeconds, c.own);
        EXPECT_EQ(read.probedReleaseSeconds, c.probed);
        EXPECT_EQ(read.heldDecay, c.decay);
        EXPECT_EQ(read.probedReleaseFrames, c.probedFrames);
    }
}

} // namespace
} // namespace kelvanorix
