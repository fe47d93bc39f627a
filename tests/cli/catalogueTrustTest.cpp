// Catalogues whose data sets cannot silently disagree with their job, their nodes or their
// files: a plan frozen in the output root, entries checked against it, failures accounted, one
// run per unit at a time, and nothing left running or half-written by a killed run.

#include "tests/cli/hostileFixture.h"
#include "tests/support/testSupport.h"

#include "platform/temporaryFile.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kelvanorix {
namespace {

namespace fs = std::filesystem;
using testing::cli;
using testing::freedProcessNumber;
using testing::hostility;

// A job of the hostile fixture, every program at C3..D3, in the format given.
std::string hostileJob(const testing::temporaryFolder& folder, const std::string& format) {
    return folder.write("job.json", R"({"output": "out",
        "options": {"from": "C3", "to": "D3", "no-detect-end": true, "note-ms": 20,
                    "format": ")" + format +
                                        R"("},
        "plugins": [{"plugin": ")" + testing::hostilePlugin() +
                                        R"(", "name": "hostile"}]})");
}

std::vector<nlohmann::json> linesOf(const std::string& text) {
    std::vector<nlohmann::json> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(nlohmann::json::parse(line));
    return lines;
}

bool says(const testing::commandResult& result, const std::string& text) {
    return result.err.find(text) != std::string::npos;
}

// The plan is frozen by the first plan: a node that sees the plugin otherwise, or a job whose
// options changed, is refused with the difference named, until plan --replace; the units it
// changes are then recorded again, and merge writes the new recordings, not the old.
TEST(CatalogueTrust, ANodeOrJobThatDisagreesWithThePlanIsRefused) {
    testing::temporaryFolder folder;
    const hostility four{{"KELVANORIX_HOSTILE_NAMES", "A\nB\nC\nD"}};
    const std::string job = hostileJob(folder, "wav");
    ASSERT_EQ(cli({"plan", job}).exitCode, 0);
    EXPECT_TRUE(fs::exists(folder.file("out/.kelvanorix/plan.json")));
    {
        const hostility eight{{"KELVANORIX_HOSTILE_NAMES", "A\nB\nC\nD\nE\nF\nG\nH"}};
        const auto run = cli({"run", job, "--shard", "1/2"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(says(run, "\"hostile\" shows 8 programs here, 4 when the job was planned"))
            << run.err;
    }
    const hostility again{{"KELVANORIX_HOSTILE_NAMES", "A\nB\nC\nD"}};
    ASSERT_EQ(cli({"run", job}).exitCode, 0);
    ASSERT_EQ(cli({"merge", job}).exitCode, 0);
    EXPECT_EQ(linesOf(testing::readFile(folder.file("out/manifest.jsonl"))).size(), 4u * 3);

    hostileJob(folder, "sfz");
    for (const char* command : {"run", "merge", "plan"}) {
        const auto refused = cli({command, job});
        EXPECT_EQ(refused.exitCode, 1) << command;
        EXPECT_TRUE(says(refused, "the options of \"hostile\" were")) << command << refused.err;
        EXPECT_TRUE(says(refused, "plan --replace")) << refused.err;
    }
    const auto replaced = cli({"plan", job, "--replace"});
    ASSERT_EQ(replaced.exitCode, 0) << replaced.err;
    EXPECT_TRUE(says(replaced, "4 of 4 units are to be recorded")) << replaced.err;
    const auto rerun = cli({"run", job});
    ASSERT_EQ(rerun.exitCode, 0) << rerun.err;
    EXPECT_TRUE(says(rerun, "hostile/0000 is recorded again: it was recorded for another plan"))
        << rerun.err;
    ASSERT_EQ(cli({"merge", job}).exitCode, 0);
    const auto manifest = linesOf(testing::readFile(folder.file("out/manifest.jsonl")));
    ASSERT_EQ(manifest.size(), 4u * 3);
    for (const auto& line :
         manifest) // the SFZ dump's layout: the WAV files in a folder of their own
        EXPECT_EQ(line["file"].get<std::string>().rfind("hostile/000", 0), 0u) << line;
    EXPECT_EQ(manifest.front()["file"], "hostile/0000/0000_C-3.wav");

    // A plan that cannot be read is refused, and replaced; what was recorded for it stays.
    std::ofstream(folder.file("out/.kelvanorix/plan.json")) << "{";
    const auto broken = cli({"run", job});
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_TRUE(says(broken, "cannot be read: plan the job again with plan --replace"))
        << broken.err;
    ASSERT_EQ(cli({"plan", job, "--replace"}).exitCode, 0);
    const auto kept = cli({"run", job});
    EXPECT_EQ(kept.exitCode, 0) << kept.err;
    EXPECT_TRUE(says(kept, "hostile/0003: recorded already")) << kept.err;
}

// An entry that lacks recordings, holds a line that is not a recording's, or lacks the sound its
// plugin keeps beside its files does not count; a unit whose dump skipped a note fails with the
// reason kept; merge refuses a job with units missing, and merge --partial writes the manifest
// of what is complete beside failures.jsonl, and fails.
TEST(CatalogueTrust, EveryPlannedRecordingIsAccountedFor) {
    testing::temporaryFolder folder;
    const std::string job = hostileJob(folder, "wav");
    {
        const hostility names{{"KELVANORIX_HOSTILE_NAMES", "A\nB"}};
        ASSERT_EQ(cli({"run", job}).exitCode, 0);
        const std::string entry = folder.file("out/.kelvanorix/units/hostile/0000.jsonl");
        const std::string whole = testing::readFile(entry);
        const std::string head = whole.substr(0, whole.find('\n') + 1);
        // The entry with every recording's sound given as state.
        const auto withState = [&](const nlohmann::json& state) {
            std::string text = head;
            for (nlohmann::json line : linesOf(whole.substr(head.size()))) {
                line["state"] = state;
                text += line.dump() + "\n";
            }
            return text;
        };
        const struct {
            std::string text;
            const char* says;
        } damaged[] = {
            {head, "hostile/0000 is recorded again: it holds 0 of its 3 notes"},
            {whole + "{\"note\": 60}\n", "line 5 of its entry is not a recording's"},
            {"", "its entry is not one of this version's"},
            {withState(nullptr), "hostile/0000 is recorded again: its sound was not kept"},
            {withState("hostile/gone.fxp"),
             "hostile/0000 is recorded again: its sound's file \"hostile/gone.fxp\" is missing"},
        };
        for (const auto& row : damaged) {
            std::ofstream(entry, std::ios::binary) << row.text;
            const auto merge = cli({"merge", job});
            EXPECT_EQ(merge.exitCode, 1) << row.says;
            EXPECT_TRUE(says(merge, "1 of the job's 2 units are not recorded yet, hostile/0000"))
                << merge.err;
            const auto run = cli({"run", job});
            EXPECT_EQ(run.exitCode, 0) << run.err;
            EXPECT_TRUE(says(run, row.says)) << run.err;
        }
    }
    fs::remove(folder.file("out/.kelvanorix/units/hostile/0001.jsonl"));
    const hostility crashing{{"KELVANORIX_HOSTILE_NAMES", "A\nB"},
                             {"KELVANORIX_HOSTILE_CRASH_NOTE", "49"}};
    const auto run = cli({"run", job});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(says(run, "hostile/0001 failed: it holds 2 of its 3 notes")) << run.err;
    EXPECT_EQ(cli({"merge", job}).exitCode, 1);
    EXPECT_FALSE(fs::exists(folder.file("out/manifest.jsonl")));
    const auto partial = cli({"merge", job, "--partial"});
    EXPECT_EQ(partial.exitCode, 1);
    EXPECT_EQ(linesOf(testing::readFile(folder.file("out/manifest.jsonl"))).size(), 3u);
    const auto failures = linesOf(testing::readFile(folder.file("out/failures.jsonl")));
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0]["unit"], "hostile/0001");
    EXPECT_EQ(failures[0]["reason"], "it holds 2 of its 3 notes");
}

// Two runs of one shard at once (a task started again while its first run lives): a run leaves
// a unit another living run has claimed to it, takes it once that run lets it go, and takes
// over at once the claim of a process that is gone.
TEST(CatalogueTrust, AUnitIsRecordedByOneRunAtATime) {
    testing::temporaryFolder folder;
    const std::string job = folder.write("job.json", R"({"output": "out",
        "options": {"from": "C3", "to": "C4", "step": 12, "format": "wav", "in-process": true},
        "plugins": [{"plugin": ")" + testing::demoPluginPath() +
                                                         R"(", "name": "demo",
                     "programs": "0-1"}]})");
    ASSERT_EQ(cli({"plan", job}).exitCode, 0);
    const std::string units = folder.file("out/.kelvanorix/units/demo/");
    fs::create_directories(units);
    std::ofstream(units + "0000.claim") << machineName() << " " << getpid() << "\n";
    std::ofstream(units + "0001.claim") << machineName() << " " << freedProcessNumber() << "\n";

    testing::runningProgram run("kelvanorix-cli", {"run", job});
    ASSERT_TRUE(run.waitForError("demo/0000 is being recorded by another run (" + machineName() +
                                     " process " + std::to_string(getpid()) + ")",
                                 30.0));
    for (int tries = 0; tries < 300 && !fs::exists(units + "0001.jsonl"); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(fs::exists(units + "0001.jsonl")) << "the stale claim was not taken over";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(fs::exists(units + "0000.jsonl")) << "a claimed unit was recorded";
    fs::remove(units + "0000.claim"); // the other run is done with it, without finishing it
    const testing::commandResult result = run.finish();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    ASSERT_EQ(cli({"merge", job}).exitCode, 0);
    EXPECT_EQ(linesOf(testing::readFile(folder.file("out/manifest.jsonl"))).size(), 2u * 2);
    EXPECT_FALSE(fs::exists(units + "0000.claim"));
    EXPECT_FALSE(fs::exists(units + "0001.claim"));
}

// A run killed outright takes its dump with it; the staged files killed processes of this
// machine left in an output folder are swept by the next dump there, those of processes that
// live or of other machines stay.
TEST(CatalogueTrust, AKilledRunLeavesNothingRunning) {
    testing::temporaryFolder folder;
    const testing::traced trace;
    const hostility slow{{"KELVANORIX_HOSTILE_NAMES", "Only"}};
    const std::string job = folder.write("job.json", R"({"output": "out",
        "options": {"from": "C0", "to": "G9", "no-detect-end": true, "note-ms": 60000,
                    "keydown-ms": 60000},
        "plugins": [{"plugin": ")" + testing::hostilePlugin() +
                                                         R"(", "name": "hostile"}]})");
    {
        testing::runningProgram run("kelvanorix-cli", {"run", job});
        ASSERT_TRUE(run.waitForError("recording C-0", 30.0));
        run.sendSignal(SIGKILL);
        run.finish();
    }
    for (int tries = 0; tries < 200 && trace.processesLeft() > 0; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(trace.processesLeft(), 0) << "a dump outlived its run";

    const std::string out = folder.file("out/hostile");
    const long gone = freedProcessNumber();
    const auto staged = [&](long pid, const std::string& machine) {
        const std::string name = ".kelvanorix-" + std::to_string(pid) + "-" + machine + "-abcdef";
        std::ofstream(out + "/" + name) << "half a file";
        return name;
    };
    const std::string abandoned = staged(gone, machineName());
    const std::string living = staged(getpid(), machineName());
    const std::string elsewhere = staged(gone, "another-machine");
    const auto next = cli({"dump", testing::hostilePlugin(), "--no-detect-end", "--note-ms", "20",
                           "--out", out, "--name", "Next"});
    ASSERT_EQ(next.exitCode, 0) << next.err;
    EXPECT_FALSE(fs::exists(out + "/" + abandoned));
    EXPECT_TRUE(fs::exists(out + "/" + living));
    EXPECT_TRUE(fs::exists(out + "/" + elsewhere));
}

} // namespace
} // namespace kelvanorix
