// The worker as the window's live companion: it shows the plugin's editor in a window of its
// own and plays the plugin through the audio output, while the window's messages keep coming.
// A thread reads them, so that the editor is tended between them; the audio has a thread of
// its own, and a lock keeps it out of the plugin while a message changes the plugin's sound.

#include "worker/liveParts.h"
#include "worker/messageReading.h"
#include "workers/workerProtocol.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace kelvanorix {

namespace {

// How often the editor is given time to redraw.
constexpr auto editorIdle = std::chrono::milliseconds(15);

} // namespace

void lineInbox::read(std::FILE* in) {
    std::string text;
    bool longLine = false;
    bool more = true;
    while (more) {
        more = readLine(in, text, longLine) && !longLine;
        const std::lock_guard lock(guard);
        if (more)
            lines.push_back(text);
        else {
            ended = true;
            tooLong = longLine;
        }
        // After "quit" nothing more is read: the session ends.
        if (more && text == "quit")
            more = false;
        readerDone = !more;
        arrived.notify_one();
    }
}

machineBody* workerSession::goLive() {
    machineBody* const machine = host.machineAt(machineHost::masterSlot);
    if (machine && !live)
        live = std::make_unique<liveParts>();
    return machine;
}

workerSession::step workerSession::edit() {
    machineBody* const machine = goLive();
    if (!machine)
        return refuse("an edit message before a plugin was loaded");
    if (live->window.isOpen())
        return step::live;
    std::string whyNot = machine->hasEditor() ? live->window.open(machine->name, 400, 300)
                                              : "This plugin has no editor of its own.";
    int width = 0;
    int height = 0;
    if (whyNot.empty()) {
        editorWindow& window = live->window;
        machine->editorResized = [&window](int w, int h) { window.resize(w, h); };
        whyNot = machine->openEditor(window.handle(), width, height);
    }
    if (!whyNot.empty()) {
        machine->editorResized = nullptr;
        live->window.close();
        send({"uneditable", whyNot});
        return step::live;
    }
    live->window.resize(width, height);
    send({"editing", std::to_string(width), std::to_string(height)});
    return step::live;
}

workerSession::step workerSession::play() {
    machineBody* const machine = goLive();
    if (!machine)
        return refuse("a play message before a plugin was loaded");
    if (live->output.playing())
        return step::live;
    if (!live->player)
        live->player = std::make_unique<machinePlayer>(*machine, live->pluginLock, live->keys);
    const std::string whyNot = live->output.open(*live->player, settings.sampleRate);
    if (!whyNot.empty()) {
        send({"silent", whyNot});
        return step::live;
    }
    say(workerProtocol::playingMessage{live->output.device(), live->output.latencyFrames(),
                                       live->midi.open(live->keys)});
    return step::live;
}

workerSession::step workerSession::stopPlaying() {
    if (live) {
        live->midi.close();
        live->output.close();
    }
    return step::next;
}

workerSession::step workerSession::key(const std::vector<std::string>& fields) {
    workerProtocol::keyMessage m;
    if (!workerProtocol::read(fields, m))
        return refuse("this key message");
    if (live)
        live->keys.push(m.note, m.velocity);
    return step::next;
}

workerSession::step workerSession::meter() {
    say(workerProtocol::meterMessage{live ? live->output.framesPlayed() : 0,
                                     live && live->player ? live->player->takePeak() : 0.0f});
    return step::next;
}

void workerSession::tendEditor() {
    if (!live->window.isOpen())
        return;
    machineBody* const machine = host.machineAt(machineHost::masterSlot);
    if (live->window.pump()) {
        machine->idleEditor();
        return;
    }
    {
        const std::lock_guard lock(live->pluginLock);
        machine->closeEditor();
        machine->editorResized = nullptr;
    }
    live->window.close();
    send({"closed"});
}

int workerSession::runLive() {
    const std::shared_ptr<lineInbox> inbox = live->inbox;
    // The reader may still wait for a line when the session ends on a message it cannot read;
    // it is left behind then, and the process ends without waiting for it.
    std::thread([inbox, from = in] { inbox->read(from); }).detach();
    for (;;) {
        std::deque<std::string> lines;
        bool ended = false;
        bool cutShort = false;
        {
            std::unique_lock lock(inbox->guard);
            inbox->arrived.wait_for(lock, editorIdle,
                                    [&] { return !inbox->lines.empty() || inbox->ended; });
            lines.swap(inbox->lines);
            ended = inbox->ended;
            cutShort = inbox->tooLong;
        }
        for (const std::string& text : lines) {
            const auto fields = workerProtocol::decode(text);
            if (!fields) {
                refuse("a message that is not well encoded");
                endLive();
                return exitCode;
            }
            // Keys and the meter leave the plugin to the audio; the rest holds it.
            const bool touchesPlugin = (*fields)[0] != "key" && (*fields)[0] != "meter";
            std::unique_lock lock(live->pluginLock, std::defer_lock);
            if (touchesPlugin)
                lock.lock();
            const step next = handle(*fields);
            if (next == step::quit || next == step::failed) {
                endLive();
                return exitCode;
            }
        }
        if (ended) {
            if (cutShort)
                refuse("a message cut short by the end of the input, or longer than " +
                       std::to_string(workerProtocol::longestLine) + " bytes");
            endLive();
            return exitCode;
        }
        tendEditor();
    }
}

void workerSession::endLive() {
    live->midi.close();
    live->output.close();
    if (live->window.isOpen()) {
        machineBody* const machine = host.machineAt(machineHost::masterSlot);
        machine->closeEditor();
        machine->editorResized = nullptr;
        live->window.close();
    }
    bool readerDone = false;
    {
        const std::lock_guard lock(live->inbox->guard);
        readerDone = live->inbox->readerDone;
    }
    if (!readerDone) {
        std::fflush(out);
        std::_Exit(exitCode);
    }
}

} // namespace kelvanorix
