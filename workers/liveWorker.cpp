/*
 * Turns a front end's calls into protocol lines for a worker process, and the worker's answers
 * into values or text for the user. Calls that need an answer go through request and await, which
 * hold waiting true while the client reads; the others send their lines and return at once.
 * Messages that no call awaits reach heard, from a wait or from poll, and closedSincePoll keeps a
 * closed editor until poll can report it. Without a client, send returns false, so start has to
 * come first.
 */
#include "workers/liveWorker.h"

#include "platform/childProcess.h"
#include "workers/workerProtocol.h"

#include <chrono>
#include <cstdio>

namespace kelvanorix {

liveWorker::liveWorker() = default;

liveWorker::~liveWorker() {
    stop();
}

bool liveWorker::running() const {
    return client != nullptr;
}

bool liveWorker::send(const std::string& lines) {
    return client && client->send(lines);
}

std::string liveWorker::start(const dumpSettings& chosen, int program) {
    // whileWaiting can call back into here. stop does nothing during a wait, so going on would
    // replace the client whose await is still running.
    if (waiting)
        return "The plugin is still busy with the last request.";
    stop();
    lastEnding.clear(); // a worker started again has not ended
    settings = chosen;
    std::string whyNot;
    client = workerClient::launch(settings, whyNot);
    if (!client)
        return whyNot;
    client->aside = [this](const workerProtocol::fields& fields) { heard(fields); };
    // launch has already sent the greeting and the load, so these lines stand behind them in the
    // worker's input.
    std::string lines = workerProtocol::line(workerProtocol::fields{
                            "set", "rate", std::to_string(settings.sampleRate)}) +
                        soundMessages(settings);
    if (program >= 0)
        lines += workerProtocol::line(workerProtocol::programMessage{program});
    workerProtocol::fields reply;
    // "ready" has to be awaited before "loaded": a wait hands other messages to heard, which drops
    // them, so the opposite order would lose "ready" and then time out on it.
    if (!send(lines) || !await({"ready"}, reply, whyNot) || !await({"loaded"}, reply, whyNot))
        return whyNot;
    return {};
}

void liveWorker::stop() {
    if (!client || waiting) // a call that waits ends the worker itself when it must
        return;
    send(workerProtocol::line(workerProtocol::fields{"quit"}));
    client->kill();
    client.reset();
    // These belong to the worker that went. Left set, a close it reported would be told as an
    // event of the next one.
    editorOpen = false;
    closedSincePoll = false;
}

// Kinds other than "closed" are dropped. The client passes on no empty message, so fields[0]
// exists.
void liveWorker::heard(const workerProtocol::fields& fields) {
    if (fields[0] == "closed") {
        editorOpen = false;
        closedSincePoll = true;
    }
}

bool liveWorker::request(const std::string& line, std::initializer_list<std::string_view> answers,
                         workerProtocol::fields& reply, std::string& whyNot) {
    if (waiting) { // called from whileWaiting: the answer awaited must not go to this call
        whyNot = "The plugin is still busy with the last request.";
        return false;
    }
    if (!send(line)) {
        whyNot = endedHow();
        return false;
    }
    return await(answers, reply, whyNot);
}

bool liveWorker::await(std::initializer_list<std::string_view> answers,
                       workerProtocol::fields& reply, std::string& whyNot) {
    if (!client) {
        whyNot = endedHow();
        return false;
    }
    const auto started = std::chrono::steady_clock::now();
    // Set anew for each wait, so the seconds given to whileWaiting count from this call's start.
    client->stopRequested = [this, started] {
        const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - started;
        return whileWaiting && whileWaiting(waited.count());
    };
    // whileWaiting runs inside the client's await and may call this object again; stop, poll,
    // start and request look at this flag.
    waiting = true;
    workerEnding problem;
    const bool answered = client->await(answers, reply, problem);
    // Cleared before the stop below, which returns early while it is set.
    waiting = false;
    if (waitOver)
        waitOver();
    if (answered)
        return true;
    // An empty what means that the worker gave a reason itself, in detail. Otherwise the two are
    // joined: "crashed" and "(signal 11)" give "The plugin crashed (signal 11)."
    whyNot = client->wasStopped() ? "The plugin did not answer and was ended."
             : problem.what.empty()
                 ? (problem.detail.empty() ? "The worker failed." : problem.detail)
                 : "The plugin " + problem.what + " " + problem.detail + ".";
    // stop drops the client, after which endedHow has only this text to answer with.
    lastEnding = whyNot;
    stop();
    return false;
}

std::string liveWorker::endedHow() {
    if (!client)
        return lastEnding.empty() ? "The worker has ended." : lastEnding;
    const workerEnding how = client->ending();
    return "The plugin " + how.what + " " + how.detail + ".";
}

std::string liveWorker::edit() {
    if (editorOpen)
        return {};
    workerProtocol::fields reply;
    std::string whyNot;
    if (!request(workerProtocol::line(workerProtocol::fields{"edit"}), {"editing", "uneditable"},
                 reply, whyNot))
        return whyNot;
    // A refusal is an answer, not a failed wait, so the worker keeps running and can still play.
    if (reply[0] == "uneditable")
        return reply.size() > 1 ? reply[1] : "The plugin's editor did not open.";
    editorOpen = true;
    return {};
}

std::string liveWorker::play(bool& playing) {
    playing = false;
    workerProtocol::fields reply;
    std::string whyNot;
    if (!request(workerProtocol::line(workerProtocol::fields{"play"}), {"playing", "silent"}, reply,
                 whyNot))
        return whyNot;
    workerProtocol::playingMessage live;
    if (!workerProtocol::read(reply, live))
        return reply.size() > 1 ? reply[1] : "No audio output.";
    playing = true;
    char latency[32];
    // For example, 512 frames at a rate of 44100 are 1000 * 512 / 44100, shown as "11.6".
    std::snprintf(latency, sizeof latency, "%.1f",
                  1000.0 * static_cast<double>(live.latencyFrames) / settings.sampleRate);
    return "Playing through " + live.output + ", " + latency + " ms. " + live.midi + ".";
}

void liveWorker::hush() {
    send(workerProtocol::line(workerProtocol::fields{"stop"}));
}

void liveWorker::key(int note, int velocity) {
    send(workerProtocol::line(workerProtocol::keyMessage{note, velocity}));
}

void liveWorker::setParameter(int index, float value) {
    send(workerProtocol::line(workerProtocol::paramMessage{index, value}));
}

void liveWorker::giveSound(const dumpSettings& chosen, int program) {
    // The form of the sound file's path follows chosen, not the settings that start kept, so
    // chosen must agree with the running worker on workerUnderWine.
    std::string lines = soundMessages(chosen);
    if (program >= 0)
        lines += workerProtocol::line(workerProtocol::programMessage{program});
    send(lines);
}

liveWorker::event liveWorker::poll() {
    if (!client || waiting)
        return event::none;
    std::vector<workerProtocol::fields> messages;
    const bool open = client->receive(messages, 0);
    for (const workerProtocol::fields& fields : messages)
        heard(fields);
    // A close is reported before an end found by the same read; the client stays, so the end is
    // left for a later poll.
    if (closedSincePoll) {
        closedSincePoll = false;
        return event::editorClosed;
    }
    // The client is not reset here, so endedHow can still ask it for the exit status.
    if (!open) {
        editorOpen = false;
        return event::ended;
    }
    return event::none;
}

std::string liveWorker::saveSound(const std::string& path) {
    workerProtocol::fields reply;
    std::string whyNot;
    if (!request(workerProtocol::line(
                     workerProtocol::saveMessage{-1, false, workerSidePath(settings, path)}),
                 {"saved", "unsaved"}, reply, whyNot))
        return whyNot;
    if (reply[0] == "unsaved")
        return reply.size() > 1 ? reply[1] : "The plugin gave no sound.";
    return {};
}

liveWorker::meterReading liveWorker::meter() {
    workerProtocol::fields reply;
    std::string whyNot;
    workerProtocol::meterMessage reading;
    // A refused or failed request gives zero frames and zero peak, which the reading alone does
    // not tell apart from silence.
    if (!request(workerProtocol::line(workerProtocol::fields{"meter"}), {"meter"}, reply, whyNot) ||
        !workerProtocol::read(reply, reading))
        return {};
    return {reading.frames, reading.peak};
}

} // namespace kelvanorix
