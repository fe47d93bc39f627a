#pragma once

// What the worker holds while it plays live or shows the plugin's editor (workerLive.cpp).

#include "live/audioOutput.h"
#include "live/editorWindow.h"
#include "live/machinePlayer.h"
#include "live/midiInput.h"
#include "live/noteQueue.h"
#include "worker/workerSession.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace kelvanorix {

// The lines the reading thread has read, waiting for the session's thread.
struct lineInbox {
    std::mutex guard;
    std::condition_variable arrived;
    std::deque<std::string> lines;
    bool ended = false;   // the input ended, or a line too long for a message came
    bool tooLong = false; // and why: a line too long, or the input ended in the middle of one
    bool readerDone = false;

    // Reads lines into lines until the input ends, a line is too long, or "quit" comes.
    void read(std::FILE* in);
};

struct workerSession::liveParts {
    std::mutex pluginLock;
    noteQueue keys;
    std::unique_ptr<machinePlayer> player;
    editorWindow window;
    audioOutput output;
    midiInput midi;
    std::shared_ptr<lineInbox> inbox = std::make_shared<lineInbox>();
};

} // namespace kelvanorix
