// Catalogues whose data sets cannot silently disagree with their job, their nodes or their
// files: a plan frozen in the output root, entries checked against it, failures accounted, one
// run per unit at a time, and nothing left running or half-written by a killed run.

#include "tests/cli/hostileFixture.h"
#include "tests/support/testSupport.h"

#include "platform/temporaryFile.h"
#include "record/outputFormats.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace kelvanorix {
namespace {

namespace fs = std::filesystem;
using testing::cli;
using testing::freedProcessNumber;
using testing::hostility;

// A job of the hostile fixture, every program at C3..D3, in the format given, with more of
// dump's options ("\"round-robin\": 2").
std::string hostileJob(const testing::temporaryFolder& folder, const std::string& format,
                       const std::string& more = "") {
    return folder.write("job.json", R"({"output": "out",
        "options": {"from": "C3", "to": "D3", "no-detect-end": true, "note-ms": 20,
                    "format": ")" + format +
                                        "\"" + (more.empty() ? "" : ", " + more) + R"(},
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
            {withState("hostile/0000_gone.fxp"),
             "hostile/0000 is recorded again: its sound's file \"hostile/0000_gone.fxp\" is "
             "missing"},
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

// Every list of formats plan takes makes a unit of each program and merges, formats with files
// of their own (WAV files, a bank, an archive) each holding every recording once: each pair of
// the format table, and all of them at once with round robins.
TEST(CatalogueTrust, EveryListOfFormatsIsCatalogued) {
    const hostility names{{"KELVANORIX_HOSTILE_NAMES", "A\nB"}};
    std::vector<std::pair<std::string, std::string>> lists; // formats, more options
    const auto& formats = outputFormats();
    std::string all;
    for (std::size_t a = 0; a < formats.size(); ++a) {
        all += std::string(all.empty() ? "" : ",") + formats[a].name;
        for (std::size_t b = a + 1; b < formats.size(); ++b)
            lists.push_back({std::string(formats[a].name) + "," + formats[b].name, ""});
    }
    lists.push_back({all, "\"round-robin\": 2"});
    for (const auto& [list, more] : lists) {
        testing::temporaryFolder folder;
        const std::string job = hostileJob(folder, list, more);
        const auto plan = cli({"plan", job});
        ASSERT_EQ(plan.exitCode, 0) << list << plan.err;
        const auto run = cli({"run", job});
        EXPECT_EQ(run.exitCode, 0) << list << run.err;
        const auto merge = cli({"merge", job});
        ASSERT_EQ(merge.exitCode, 0) << list << merge.err;
        std::set<std::tuple<std::string, int, int, int>> recordings; // file, note, velocity, take
        const auto manifest = linesOf(testing::readFile(folder.file("out/manifest.jsonl")));
        for (const auto& line : manifest) {
            EXPECT_TRUE(fs::exists(folder.file("out/" + line["file"].get<std::string>()))) << line;
            const auto recording =
                std::make_tuple(line["file"].get<std::string>(), line["note"].get<int>(),
                                line["velocity"].get<int>(), line["take"].get<int>());
            EXPECT_TRUE(recordings.insert(recording).second) << list << line;
        }
        EXPECT_GE(manifest.size(), 2u * 3) << list; // formats that share WAV files list them once
    }
}

// What a unit's entry says is checked against its files before the unit counts: an entry
// edited by hand, a WAV file or a bank cut or changed, are recorded again by run, and merge
// fails naming the unit and why, whatever else is complete. An entry of an earlier version,
// which kept no sizes or fingerprints, is still checked against its WAV files' frames.
TEST(CatalogueTrust, AnEntryCountsOnlyWithTheFilesItNames) {
    testing::temporaryFolder folder;
    const hostility names{{"KELVANORIX_HOSTILE_NAMES", "A\nB"}};
    const std::string job = hostileJob(folder, "wav,sf2");
    ASSERT_EQ(cli({"run", job}).exitCode, 0);
    const std::string entry = folder.file("out/.kelvanorix/units/hostile/0000.jsonl");
    const std::string wav = folder.file("out/hostile/0000_C-3.wav");
    const std::string bank = folder.file("out/hostile/0000.sf2");
    // The entry with its first recording's line (line 2) changed by edit.
    const auto editLine = [&](const std::function<void(nlohmann::json&)>& edit) {
        std::vector<std::string> lines;
        std::istringstream in(testing::readFile(entry));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        nlohmann::json recording = nlohmann::json::parse(lines.at(1));
        edit(recording);
        lines[1] = recording.dump();
        std::ofstream out(entry, std::ios::binary);
        for (const std::string& line : lines)
            out << line << "\n";
    };
    const auto cut = [](const std::string& path, std::uintmax_t bytes) {
        fs::resize_file(path, bytes);
    };
    const struct {
        const char* what;
        std::function<void()> tamper;
        std::string says;
    } tamperings[] = {
        {"a note edited", [&] { editLine([](auto& line) { line["note"] = 60; }); },
         "its entry has been changed since it was written"},
        {"a program edited", [&] { editLine([](auto& line) { line["program"] = 1; }); },
         "line 2 of its entry is of program 1, not of the unit's 0"},
        {"frames edited", [&] { editLine([](auto& line) { line["frames"] = 7; }); },
         "its file \"hostile/0000_C-3.wav\" holds "},
        {"another unit's file",
         [&] { editLine([](auto& line) { line["file"] = "hostile/0001_C-3.wav"; }); },
         "line 2 of its entry names \"hostile/0001_C-3.wav\", which is not the unit's"},
        {"a WAV file cut to 100 bytes", [&] { cut(wav, 100); },
         "its file \"hostile/0000_C-3.wav\" cannot be read"},
        {"the bank cut", [&] { cut(bank, 100); },
         "its file \"hostile/0000.sf2\" is 100 bytes, its entry says "},
        {"the bank changed",
         [&] {
             std::fstream file(bank, std::ios::in | std::ios::out | std::ios::binary);
             file.seekp(-1, std::ios::end);
             file.put('\x55');
         },
         "its file \"hostile/0000.sf2\" has changed since it was recorded"},
        {"an earlier version's entry, its WAV file cut",
         [&] {
             const std::string text = testing::readFile(entry);
             nlohmann::json head = nlohmann::json::parse(text.substr(0, text.find('\n')));
             head.erase("lines");
             head.erase("files");
             std::ofstream(entry, std::ios::binary) << head.dump() << text.substr(text.find('\n'));
             cut(wav, 100);
         },
         "its file \"hostile/0000_C-3.wav\" cannot be read"},
    };
    for (const auto& row : tamperings) {
        ASSERT_EQ(cli({"merge", job}).exitCode, 0) << row.what;
        row.tamper();
        const auto merge = cli({"merge", job});
        EXPECT_EQ(merge.exitCode, 1) << row.what;
        EXPECT_TRUE(says(merge, "hostile/0000 does not count: " + row.says)) << merge.err;
        EXPECT_TRUE(says(merge, "1 of the job's 2 units are not recorded yet, hostile/0000"))
            << merge.err;
        const auto run = cli({"run", job});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(says(run, "hostile/0000 is recorded again: " + row.says)) << run.err;
        EXPECT_TRUE(says(run, "hostile/0001: recorded already")) << run.err;
    }
    ASSERT_EQ(cli({"merge", job}).exitCode, 0);
}

// Names a unit's files cannot have are refused by plan, and a claim that cannot be made (its
// folder cannot be written) fails its unit with the reason: the run ends, failing, and says
// it once, instead of waiting on a claim nobody holds.
TEST(CatalogueTrust, AClaimThatCannotBeMadeFailsItsUnit) {
    testing::temporaryFolder folder;
    const hostility names{{"KELVANORIX_HOSTILE_NAMES", "A\nB"}};
    const std::string sound = folder.file(std::string(240, 's') + ".fxp"); // a sound it takes
    ASSERT_EQ(cli({"dump", testing::hostilePlugin(), "--no-detect-end", "--note-ms", "20", "--from",
                   "C3", "--out", folder.file("kept"), "--name", "Kept"})
                  .exitCode,
              0);
    fs::copy_file(folder.file("kept/Kept.fxp"), sound);
    const struct {
        std::string plugin;
        std::string says;
    } refused[] = {
        {R"("name": ")" + std::string(256, 'n') + "\"",
         "cannot name a folder: it is 256 bytes long, and a name may have 255 at most"},
        {R"("sounds": [")" + sound + "\"]",
         "cannot name its unit's files: its name is 240 bytes long, and a name may have 223 at "
         "most, to leave room for their endings"},
    };
    for (const auto& row : refused) {
        const std::string job = folder.write("long.json", R"({"output": "long",
            "plugins": [{"plugin": ")" + testing::hostilePlugin() +
                                                              "\", " + row.plugin + "}]}");
        const auto plan = cli({"plan", job});
        EXPECT_EQ(plan.exitCode, 1);
        EXPECT_TRUE(says(plan, row.says)) << plan.err;
    }

    const std::string job = hostileJob(folder, "wav");
    ASSERT_EQ(cli({"plan", job}).exitCode, 0);
    std::ofstream(folder.file("out/.kelvanorix/units")) << "a file where the folder goes";
    testing::runningProgram run("kelvanorix-cli", {"run", job});
    const bool ended = run.waitForError("hostile/0001", 60.0) &&
                       run.waitForError("of the shard's units failed", 10.0);
    if (!ended)
        run.sendSignal(SIGKILL); // a run that spins on its claim ends here
    const testing::commandResult result = run.finish();
    ASSERT_TRUE(ended) << result.err.substr(0, 2000);
    EXPECT_EQ(result.exitCode, 1) << result.err.substr(0, 2000);
    EXPECT_TRUE(says(result, "hostile/0000 cannot be recorded: its claim cannot make the file \"" +
                                 folder.file("out/.kelvanorix/units/hostile/0000.claim") +
                                 "\": Not a directory."))
        << result.err.substr(0, 2000);
    EXPECT_TRUE(says(result, "2 of the shard's units failed")) << result.err.substr(0, 2000);
}

// A plan edited or cut by hand is refused with the field named, whatever the field's type or
// value, and never read as another number or a path out of the output root.
TEST(CatalogueTrust, APlanOfBadValuesIsRefused) {
    testing::temporaryFolder folder;
    const hostility names{{"KELVANORIX_HOSTILE_NAMES", "A\nB"}};
    const std::string job = hostileJob(folder, "wav");
    ASSERT_EQ(cli({"plan", job}).exitCode, 0);
    const std::string planPath = folder.file("out/.kelvanorix/plan.json");
    const nlohmann::json good = nlohmann::json::parse(testing::readFile(planPath));
    const struct {
        const char* pointer; // into the plan
        nlohmann::json value;
        std::string says;
    } bad[] = {
        {"/version", 1.5, "a bad \"version\" (1.5)"},
        {"/version", 1e300, "a bad \"version\" (1e+300)"},
        {"/version", "1", "a bad \"version\" (\"1\")"},
        {"/version", 2, "a bad \"version\" (2)"},
        {"/output", 7, "a bad \"output\" (7)"},
        {"/plugins", nlohmann::json::object(), "a bad \"plugins\" ({})"},
        {"/plugins/0/name", "../../elsewhere", "a bad \"name\" (\"../../elsewhere\")"},
        {"/plugins/0/readable", "yes", "a bad \"readable\" (\"yes\")"},
        {"/plugins/0/options", {1}, "a bad \"options\" (1)"},
        {"/plugins/0/program_count", 1ULL << 63, "a bad \"program_count\" (9223372036854775808)"},
        {"/plugins/0/recorded_programs", {0, -3}, "a bad \"recorded_programs\" (-3)"},
        {"/plugins/0/takes", 0, "a bad \"takes\" (0)"},
        {"/units", nullptr, "a bad \"units\" (null)"},
        {"/units/0/plugin", 1, "a bad \"plugin\" (1)"},
        {"/units/0/plugin", -1, "a bad \"plugin\" (-1)"},
        {"/units/0/program", 4294967296LL, "a bad \"program\" (4294967296)"},
        {"/units/0/base", "../0000", "a bad \"base\" (\"../0000\")"},
        {"/units/0/base", "", "a bad \"base\" (\"\")"},
        {"/units/0/recordings", "3", "a bad \"recordings\" (\"3\")"},
        {"/units/0/sound", "/etc/passwd", "a bad \"sound\" (\"/etc/passwd\")"},
        {"/units/0/takes", 1.5, "a bad \"takes\" (1.5)"},
    };
    for (const auto& row : bad) {
        nlohmann::json plan = good;
        plan[nlohmann::json::json_pointer(row.pointer)] = row.value;
        std::ofstream(planPath, std::ios::binary) << plan.dump(1);
        for (const char* command : {"run", "merge", "plan"}) {
            const auto refused = cli({command, job});
            EXPECT_EQ(refused.exitCode, 1) << command << " " << row.pointer;
            EXPECT_TRUE(says(refused, "the job's plan has " + row.says +
                                          ": plan the job again with plan --replace"))
                << command << " " << refused.err;
        }
        EXPECT_FALSE(fs::exists(folder.file("elsewhere"))) << row.pointer;
    }
    std::ofstream(planPath, std::ios::binary) << good.dump(1);
    EXPECT_EQ(cli({"run", job}).exitCode, 0);
}

} // namespace
} // namespace kelvanorix
