// The pool of workers below the command line, driven by a scripted fake worker: each start of
// the fake takes the next line of a script that says how it behaves, so a test sets up a worker
// that dies while idle, one that never starts, one that answers slowly or one that hangs while
// loading.

#include "workers/workerPool.h"
#include "platform/temporaryFile.h"
#include "record/dumpObserver.h"
#include "record/dumpPlan.h"
#include "record/dumpSettings.h"
#include "tests/support/testSupport.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kelvanorix {
namespace {

// Speaks the worker protocol in bash. Behaviours: "normal"; "die-idle" (ends once it is set
// up, before any recording); "no-start" (ends at once); "slow" (waits 0.3 s before each
// "done"); "hang-load" (marks the file "loading", then takes 5 s to load and marks "woke");
// "garbled-done" (answers each recording with a "done" line whose peak is no number).
const char* const fakeWorker = R"(
dir=$1
exec 9>"$dir/lock"
flock 9
n=$(( $(cat "$dir/launches" 2>/dev/null || echo 0) + 1 ))
echo $n > "$dir/launches"
flock -u 9
behaviour=$(sed -n "${n}p" "$dir/script")
[ -z "$behaviour" ] && behaviour=normal
[ "$behaviour" = no-start ] && exit 3
while read -r kind a b c d e; do
    case $kind in
    kelvanorix-worker) echo "ready 2" ;;
    load)
        if [ "$behaviour" = hang-load ]; then
            : > "$dir/loading"; sleep 5; : > "$dir/woke"
        fi
        echo "loaded 1 0 1 Fake 2 0" ;;
    set) [ "$behaviour" = die-idle ] && [ "$a" = rate ] && exit 0 ;;
    record)
        : > "$e"
        [ "$behaviour" = slow ] && sleep 0.3
        if [ "$behaviour" = garbled-done ]; then
            echo "done $a finished loud 0 0 0 0 0 % 0 0 0"
        else
            echo "done $a finished 0.5 0 0 0 0 0 % 0 0 0"
        fi ;;
    quit) exit 0 ;;
    esac
done
)";

class stopWhen : public dumpObserver {
public:
    explicit stopWhen(std::function<bool()> condition) : condition(std::move(condition)) {}
    bool stopRequested() override { return condition(); }

private:
    std::function<bool()> condition;
};

class WorkerPool : public ::testing::Test {
protected:
    // A dump of notes recordings in jobs fake workers, each start behaving as the next line of
    // script says.
    void setUp(const std::vector<std::string>& script, int jobs, int notes) {
        std::string lines;
        for (const std::string& line : script)
            lines += line + "\n";
        folder.write("script", lines);
        settings.workerProgram = "/bin/bash";
        settings.workerArguments = {folder.write("fake.sh", fakeWorker), folder.path()};
        settings.plugin.path = "/fake/plugin.so";
        settings.jobs = jobs;
        settings.pluginTimeoutSeconds = 60;
        settings.singleNote = false;
        settings.startNoteIndex = 0;
        settings.startOctaveIndex = 3;
        settings.endNoteIndex = notes - 1;
        settings.endOctaveIndex = 3;
        plan = std::make_unique<dumpPlan>(settings, std::vector<std::string>{});
    }

    std::vector<noteOutcome> takeAll(workerPool& pool) {
        std::vector<noteOutcome> outcomes;
        for (std::size_t i = 0; i < plan->recordings.size(); ++i)
            outcomes.push_back(pool.take(i).note.outcome);
        return outcomes;
    }

    bool exists(const char* name) const { return std::filesystem::exists(folder.file(name)); }

    testing::temporaryFolder folder;
    dumpSettings settings;
    std::unique_ptr<dumpPlan> plan;
};

constexpr noteOutcome done = noteOutcome::finished;

// A worker that dies between recordings is replaced, or its place left empty when no fresh one
// starts (the front end crashed there); the dump goes on with the workers it has, and loses no
// recording. (Whether the death is seen before the next recording is handed to it is a race;
// either way the recording is made.)
TEST_F(WorkerPool, AWorkerThatDiesWhileIdle) {
    struct row {
        const char* what;
        std::vector<std::string> script;
    };
    const row rows[] = {
        {"replaced", {"normal", "die-idle", "normal"}},
        {"not replaced: the fresh one does not start", {"normal", "die-idle", "no-start"}},
    };
    for (const row& r : rows) {
        std::filesystem::remove(folder.file("launches"));
        setUp(r.script, 2, 4);
        dumpObserver quiet;
        workerPool pool(settings, *plan, quiet, 0);
        ASSERT_TRUE(pool.start()) << r.what << ": " << pool.failure();
        EXPECT_EQ(takeAll(pool), (std::vector<noteOutcome>{done, done, done, done})) << r.what;
        EXPECT_TRUE(pool.skippedRecordings().empty()) << r.what;
    }
}

// A "done" it cannot read fails the worker at once, as a crash would: the recording is made
// again in a fresh one, not waited for until the plugin's timeout (an hour here).
TEST_F(WorkerPool, AnAnswerItCannotReadFailsTheWorker) {
    setUp({"garbled-done", "normal"}, 1, 2);
    settings.pluginTimeoutSeconds = 3600;
    dumpObserver quiet;
    workerPool pool(settings, *plan, quiet, 0);
    ASSERT_TRUE(pool.start()) << pool.failure();
    EXPECT_EQ(takeAll(pool), (std::vector<noteOutcome>{done, done}));
    EXPECT_TRUE(pool.skippedRecordings().empty());
}

// Answers that come out of order (the second worker finishes first) reach the recordings they
// belong to.
TEST_F(WorkerPool, AnswersOutOfOrder) {
    setUp({"slow", "normal"}, 2, 5);
    dumpObserver quiet;
    workerPool pool(settings, *plan, quiet, 0);
    ASSERT_TRUE(pool.start()) << pool.failure();
    EXPECT_EQ(takeAll(pool), std::vector<noteOutcome>(5, done));
}

// A stop while a fresh worker loads ends it at once, rather than after the plugin timeout.
TEST_F(WorkerPool, AStopDuringARelaunch) {
    setUp({"normal", "die-idle", "hang-load"}, 2, 4);
    stopWhen loading([this] { return exists("loading"); });
    workerPool pool(settings, *plan, loading, 0);
    ASSERT_TRUE(pool.start()) << pool.failure();
    noteOutcome last = done;
    for (std::size_t i = 0; i < plan->recordings.size() && last != noteOutcome::stopped; ++i)
        last = pool.take(i).note.outcome;
    EXPECT_EQ(last, noteOutcome::stopped);
    EXPECT_TRUE(pool.wasStopped());
    EXPECT_FALSE(exists("woke")) << "the loading worker was waited for";
}

// A dump whose settings keep its workers leaves them idle among the spares, and the next dump
// of the same plugin takes them rather than starting any; without, each dump starts its own.
TEST_F(WorkerPool, KeptWorkersServeTheNextDump) {
    for (const bool keep : {true, false}) {
        std::filesystem::remove(folder.file("launches"));
        setUp({}, 2, 3);
        settings.keepWorkers = keep;
        spareWorkers spares;
        dumpObserver quiet;
        for (int dump = 0; dump < 2; ++dump) {
            workerPool pool(settings, *plan, quiet, 0, &spares);
            ASSERT_TRUE(pool.start()) << pool.failure();
            EXPECT_EQ(takeAll(pool), std::vector<noteOutcome>(3, done)) << keep;
        }
        EXPECT_EQ(testing::readFile(folder.file("launches")), keep ? "2\n" : "4\n") << keep;
    }
}

} // namespace
} // namespace kelvanorix
