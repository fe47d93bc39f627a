#pragma once

#include "record/dumpSettings.h"
#include "workers/workerClient.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanorix {

// A front end's companion worker (kelvanorix-worker, docs/worker-protocol.md): it holds a
// plugin of its own, with the sound a dump would record, shows the plugin's editor in a window
// of its own and plays it live through the audio output. A crash in the plugin ends only it.
//
// Everything runs on the front end's thread. The calls that need an answer wait for it at
// most the plugin timeout, calling whileWaiting meanwhile, so that the front end's window lives
// on and its user can end a worker that hangs; the rest send and go on, and poll reads what the
// worker said since. While one call waits, another that needs an answer is refused ("busy")
// and poll reads nothing, so the answer goes to the call that waits for it.
class liveWorker {
public:
    liveWorker();
    // Called about every 20 ms while a call waits for the worker's answer, with the seconds it
    // has waited; answering true ends the worker (the call then says it was ended).
    std::function<bool(double seconds)> whileWaiting;
    // Called when a wait is over, answered or not.
    std::function<void()> waitOver;

    ~liveWorker();
    liveWorker(const liveWorker&) = delete;
    liveWorker& operator=(const liveWorker&) = delete;

    // Starts the worker of settings with their plugin, rate, sound and values, set to program
    // (-1: the plugin's first). Empty when it is loaded, else why not, for the user.
    std::string start(const dumpSettings& settings, int program);
    bool running() const;
    // Ends the worker, closing the editor and the audio.
    void stop();

    // Shows the plugin's editor: empty when it shows, else why not.
    std::string edit();
    bool editing() const { return editorOpen; }
    // Plays the plugin live: what the user reads ("Playing through Jack: 11.6 ms. MIDI from 2
    // inputs."), and in playing whether anything plays.
    std::string play(bool& playing);
    // Stops playing live: the audio output and the MIDI inputs close.
    void hush();
    void key(int note, int velocity);
    // Sets parameter index (0 to 1), as a turn of the editor's knob does.
    void setParameter(int index, float value);
    // Gives the plugin the sound and values of settings (none: its programs as they are), then
    // sets it to program (-1: leave it).
    void giveSound(const dumpSettings& settings, int program);

    // What the worker said since the last poll.
    enum class event { none, editorClosed, ended };
    event poll();
    // How the worker ended, for the user: "The plugin crashed (signal 11).".
    std::string endedHow();

    // Writes the plugin's sound as it is now (its current program) as a preset file at path:
    // empty when it is written, else why not.
    std::string saveSound(const std::string& path);

    // The frames played since play, and the loudest sample since the last reading.
    struct meterReading {
        long long frames = 0;
        float peak = 0.0f;
    };
    meterReading meter();

private:
    bool send(const std::string& lines);
    // Sends line and awaits its answer, unless a call waits already.
    bool request(const std::string& line, std::initializer_list<std::string_view> answers,
                 workerProtocol::fields& reply, std::string& whyNot);
    // Waits for a line of a kind in answers; false when the worker failed, ended or timed out
    // first, with why in whyNot (the worker is then stopped).
    bool await(std::initializer_list<std::string_view> answers, workerProtocol::fields& reply,
               std::string& whyNot);
    void heard(const workerProtocol::fields& fields);

    std::unique_ptr<workerClient> client;
    dumpSettings settings;
    bool editorOpen = false;
    bool closedSincePoll = false;
    std::string lastEnding; // how the last worker went, once it is stopped
    bool waiting = false;   // a call waits for an answer
};

} // namespace kelvanorix
