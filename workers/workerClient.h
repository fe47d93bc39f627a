#pragma once

#include "record/dumpSettings.h"
#include "workers/pluginDescription.h"
#include "workers/workerMessages.h"

#include <chrono>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanorix {

class childProcess;

// How a worker went: "crashed", "(signal 11)"; what is empty when the worker said why itself
// (a "failed" or "error" line), and detail holds its reason.
struct workerEnding {
    std::string what;
    std::string detail;
};

// How a worker that ended with status (an exit code, or minus a signal) went.
workerEnding howItEnded(int status);
// A path of this process as the worker of settings sees it.
std::string workerSidePath(const dumpSettings& settings, const std::string& path);
// The messages that give a worker's plugin the sound of settings: its preset file and values.
std::string soundMessages(const dumpSettings& settings);
// How a worker records a dump of settings, as its "set" lines say it. A worker starts with
// what the default settings give, and a setting no line names keeps that.
workerProtocol::recordingSetup recordingSetupOf(const dumpSettings& settings);

// One worker process (kelvanorix-worker, docs/worker-protocol.md) and the protocol with it: it
// starts the worker with its plugin, sends messages, and reads the answers on the caller's
// thread, telling how the worker went when it ends. What to record, and when, is the caller's.
class workerClient {
public:
    // Starts the worker of settings and sends it the greeting and the load of settings.plugin
    // (none when it names none) without waiting, so that workers started together load
    // together. Nothing, with whyNot for the user, when the worker cannot be started.
    static std::unique_ptr<workerClient> launch(const dumpSettings& settings, std::string& whyNot);
    ~workerClient();
    workerClient(const workerClient&) = delete;
    workerClient& operator=(const workerClient&) = delete;

    // Waits for the worker to greet and load the plugin; false, with the user's message (the
    // host's reason, or how the worker went), when it does not.
    bool settle(std::string& whyNot);
    // What the worker said it loaded (once settled).
    const workerProtocol::loadedMessage& loaded() const { return plugin; }
    // Asks a settled worker for the plugin's program and parameter names.
    bool describe(pluginDescription& description, std::string& whyNot);
    // Tells a worker how the dump of settings records, and the sound it records.
    bool configure(const dumpSettings& settings, std::string& whyNot);
    // Gives the plugin the sound of settings, sets it to program (-1: leave it), and writes the
    // sound it then makes (with bank every program) as a preset file at path. Empty when the
    // file is written, else why not; ended tells whether the worker went with it.
    std::string saveSound(const dumpSettings& settings, int program, bool bank,
                          const std::string& path, bool& ended);

    bool send(const std::string& lines);
    // Reads the worker's lines until one of a kind in answers, which goes into reply. A
    // "failed" or "error" line, the worker's end, the plugin timeout, or stopRequested
    // answering true (which ends the worker) is false, with how in whyNot. Other lines go to
    // aside.
    bool await(std::initializer_list<std::string_view> answers, workerProtocol::fields& reply,
               workerEnding& whyNot);
    // Appends what the worker said since (lines it could not have meant are left out), waiting
    // at most milliseconds for the first; false once it has ended.
    bool receive(std::vector<workerProtocol::fields>& messages, int milliseconds);
    // How a worker that has ended went: its "crashed" message, or its exit status.
    workerEnding ending();
    workerEnding timedOut() const;
    bool wasStopped() const { return stopped; }
    void kill();
    childProcess& process() { return *child; }
    // When it last said anything, or was last sent anything: what it has been silent since.
    std::chrono::steady_clock::time_point lastHeard() const { return heard; }

    // Asked while await waits: true gives up at once, ending the worker.
    std::function<bool()> stopRequested;
    // Lines await reads besides the answers it waits for.
    std::function<void(const workerProtocol::fields&)> aside;

private:
    workerClient() = default;
    void take(std::vector<std::string>& lines, std::vector<workerProtocol::fields>& messages);

    std::unique_ptr<childProcess> child;
    std::string program; // the worker, or Wine
    std::string format;  // of the plugin, as the user reads it: "VST"
    bool underWine = false;
    int timeoutSeconds = 60;
    std::deque<workerProtocol::fields> unread; // received after the answer awaited
    workerProtocol::loadedMessage plugin;
    std::string crash; // what its "crashed" message said
    std::chrono::steady_clock::time_point heard;
    bool stopped = false;
};

} // namespace kelvanorix
