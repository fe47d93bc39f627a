#pragma once

#include "kernel/machineHost.h"
#include "record/dumpSettings.h"
#include "record/soundChoice.h"
#include "workers/workerClient.h"
#include "workers/workerMessages.h"
#include "workers/workerProtocol.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace kelvanorix {

// The worker's side of a dump (docs/worker-protocol.md): it reads messages from in and answers
// on out, one line each. It loads one plugin into slot 0 of a host of its own, as the window
// does, and records the notes it is given, each into the capture file the message names and no
// other, with the timing, end detection and flush of a dump in one process. Anything it cannot
// read ends the session with an "error" line.
class workerSession {
public:
    static constexpr int exitDone = 0;       // after "quit", or the end of the input
    static constexpr int exitLoadFailed = 1; // the plugin did not load
    static constexpr int exitBadMessage = 2; // a message it could not read

    workerSession(std::FILE* in, std::FILE* out);
    ~workerSession();
    workerSession(const workerSession&) = delete;
    workerSession& operator=(const workerSession&) = delete;

    int run();

    // Sends the dump a message of the protocol.
    template <typename message> void say(const message& m) { write(workerProtocol::line(m)); }

private:
    // live: the session shows the plugin's editor or plays it live from now on (workerLive.cpp).
    enum class step { next, quit, failed, live };
    struct liveParts;

    step handle(const std::vector<std::string>& fields);
    step load(const std::vector<std::string>& fields);
    step names();
    step set(const std::vector<std::string>& fields);
    step record(const std::vector<std::string>& fields);
    step sound(const std::vector<std::string>& fields);
    step param(const std::vector<std::string>& fields);
    step save(const std::vector<std::string>& fields);
    step chooseProgram(const std::vector<std::string>& fields);
    void selectProgram(machineBody& machine, int number);

    // Live: messages come from a thread of their own, so that the editor and the audio go on
    // between them.
    // The plugin, with the live parts made for it; none before a plugin was loaded.
    machineBody* goLive();
    step edit();
    step play();
    step key(const std::vector<std::string>& fields);
    step stopPlaying();
    step meter();
    int runLive();
    // Lets the editor redraw, and closes it when the user asked to; false when it is closed.
    void tendEditor();
    void endLive();
    step refuse(const std::string& why);
    void send(const std::vector<std::string>& fields);
    void write(const std::string& text);

    std::FILE* in;
    std::FILE* out;
    machineHost host;
    dumpSettings settings;
    soundChoice chosen;
    bool greeted = false;
    // As the "set" lines left it; what the default settings give before them.
    workerProtocol::recordingSetup setup = recordingSetupOf(dumpSettings{});
    int program = -1;
    bool recordedBefore = false;
    // The stream buffer of every capture, made once: one of its size made for each recording
    // would be new memory, mapped and faulted in, every time.
    std::vector<char> captureBuffer;
    bool warmedUp = false; // the plugin has played its probe notes (warmUp)
    int exitCode = exitDone;
    std::unique_ptr<liveParts> live; // after host: it stops playing before the plugin goes
};

} // namespace kelvanorix
