#pragma once

#include "record/captureFile.h"
#include "record/dumpObserver.h"
#include "record/dumpPlan.h"
#include "record/dumpSettings.h"
#include "record/noteRenderer.h"
#include "workers/pluginDescription.h"
#include "workers/workerClient.h"

#include <chrono>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanorix {

class spareWorkers;
class temporaryFile;

// Records the recordings of a plan in worker processes (kelvanorix-worker, see
// docs/worker-protocol.md), settings.jobs at once, and hands them out in the plan's order.
//
// A worker that dies, ends without "done", or sends nothing for the plugin timeout while it
// records is ended; its recording is tried once more in a fresh worker, and skipped if that
// fails too. Everything runs on the dump's thread: take polls the workers, reports progress,
// and asks the observer whether to stop, in which case every worker is ended at once.
class workerPool {
public:
    // currentProgram: the program the dump's own plugin is set to, which the workers take for
    // recordings of no program of their own. Workers that spares holds for the same plugin are
    // taken before any is started.
    workerPool(const dumpSettings& settings, const dumpPlan& plan, dumpObserver& observer,
               int currentProgram, spareWorkers* spares = nullptr);
    ~workerPool();
    workerPool(const workerPool&) = delete;
    workerPool& operator=(const workerPool&) = delete;

    // Starts the workers, each loading the plugin. False, with the reason in failure(), when
    // the plugin does not load in a worker, or crashes or hangs while loading.
    bool start();
    // Leaves out the recordings made already (made[i] true): no worker is given them, and they
    // are never taken. Before the first take.
    void passOver(std::vector<bool> made) { madeAlready = std::move(made); }
    // Recording index of the plan: waits for it, keeping the workers busy with those after it.
    // Asked for in the plan's order. Throws std::runtime_error, with the plugin's words, when a
    // worker refused the dump's sound: no note would be recorded with it.
    capturedRecording take(std::size_t index);

    // Why the start failed, or what happened to the first recording that was skipped: "The
    // plugin crashed while recording C-4 (signal 11)".
    const std::string& failure() const { return firstFailure; }
    // The recordings skipped, as the user reads them, in the plan's order.
    std::vector<std::string> skippedRecordings() const;
    // Whether the observer asked to stop.
    bool wasStopped() const { return stopped; }

private:
    // A recording given to a worker, and the file it records into.
    struct job {
        long long index = -1; // of the plan; -1: none
        std::unique_ptr<temporaryFile> capture;
    };
    // A place of the pool: the worker in it (none once none could be started), the recording
    // it is making, and the one it holds to make next.
    struct worker {
        std::unique_ptr<workerClient> client;
        job current;
        job next;
    };

    // Starts a worker that loads the plugin and takes the dump's settings; nothing, with
    // whyNot, when none does.
    std::unique_ptr<workerClient> startWorker(std::string& whyNot);
    // Has the client ask the observer whether to stop while it waits.
    void watch(workerClient& client);
    // Gives the workers recordings up to upTo of the plan: each one to make, and, while more
    // are left than there are workers, one to hold.
    void dispatch(std::size_t upTo);
    // Sends recording index to w, into slot; false when w failed (it is replaced).
    bool give(worker& w, job& slot, std::size_t index);
    void listen(worker& w);
    void noteRefusal(const workerProtocol::fields& f);
    void fail(worker& w, const workerEnding& how);
    // Puts a fresh worker in w's place, or leaves the place empty when none starts or the
    // dump is stopping.
    void replace(worker& w);

    const dumpSettings& settings;
    const dumpPlan& plan;
    dumpObserver& observer;
    std::vector<worker> workers;
    std::deque<std::size_t> waiting; // recordings not yet given to a worker, in order
    std::size_t nextToGive = 0;
    std::vector<bool> madeAlready; // by the plan's index; empty: none
    std::map<std::size_t, int> attempts;
    std::map<std::size_t, capturedRecording> finished;
    std::map<std::size_t, std::string> skipped; // by the plan's index
    std::string firstFailure;
    std::string refusal; // why a worker refused the dump's settings, which ends the dump
    bool stopped = false;
    dumpProgress awaited; // the recording take waits for, as progress reports it
    int currentProgram;
    spareWorkers* spares;
};

// Workers that have loaded a plugin and wait for a dump. A front end loads every plugin in a
// worker first, so that one that crashes while loading is found before it is loaded in the
// front end's own process; the worker is kept here, and the next dump of that plugin starts
// with it instead of loading the plugin once more.
class spareWorkers {
public:
    spareWorkers();
    ~spareWorkers();
    spareWorkers(const spareWorkers&) = delete;
    spareWorkers& operator=(const spareWorkers&) = delete;

    // Loads settings.plugin in a worker of settings.workerProgram and keeps it, in place of
    // any kept before: empty when it loads, otherwise what the user is told ("The plugin
    // crashed while loading (signal 11).", or "Error while loading VST plugin." and the reason).
    // With description, the worker also tells what it loaded, program names included. While
    // it loads, stopRequested is asked whether to give up (a true answer ends the worker at
    // once). With others, that many more workers start loading it alongside, not waited for,
    // for a dump that follows at once: a dump takes them before the one checked.
    std::string checkLoad(const dumpSettings& settings, pluginDescription* description = nullptr,
                          const std::function<bool()>& stopRequested = {}, int others = 0);

    // Has the kept worker give its plugin the sound of settings, set it to program (-1: leave
    // it), and write the sound it then makes (with bank every program) as a preset file at
    // path. Empty when the file is written, else why not; a worker that refused the sound is
    // no longer kept.
    std::string saveSound(const dumpSettings& settings, int program, bool bank,
                          const std::string& path);

    // A kept worker of the program and plugin of settings, if there is one.
    std::unique_ptr<workerClient> take(const dumpSettings& settings);
    // Keeps worker, which has loaded the plugin of settings and is idle, for the next dump of
    // it; a worker of another plugin than those kept is ended.
    void keep(const dumpSettings& settings, std::unique_ptr<workerClient> worker);

private:
    std::string program;
    pluginReference plugin;
    std::vector<std::unique_ptr<workerClient>> workers;
};

} // namespace kelvanorix
