#include "workers/liveWorker.h"

#include "platform/childProcess.h"
#include "workers/workerPool.h"
#include "workers/workerProtocol.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>

namespace kelvanorix {

namespace {

using clock = std::chrono::steady_clock;

constexpr int pollMilliseconds = 20;

} // namespace

liveWorker::liveWorker() = default;

liveWorker::~liveWorker() {
    stop();
}

bool liveWorker::running() const {
    return process != nullptr;
}

bool liveWorker::send(const std::vector<std::string>& fields) {
    return process && process->send(workerProtocol::line(fields));
}

std::string liveWorker::start(const dumpSettings& chosen, int program) {
    stop();
    settings = chosen;
    process = std::make_unique<childProcess>(settings.workerProgram, settings.workerArguments,
                                             settings.workerEnvironment);
    if (!process->started()) {
        process.reset();
        return "The worker \"" + settings.workerProgram + "\" could not be started.";
    }
    std::string lines =
        workerProtocol::line({workerProtocol::greeting, std::to_string(workerProtocol::version)}) +
        workerProtocol::line({"load", workerSidePath(settings, settings.pluginPath)}) +
        workerProtocol::line({"set", "rate", std::to_string(settings.sampleRate)}) +
        soundMessages(settings);
    if (program >= 0)
        lines += workerProtocol::line({"program", std::to_string(program)});
    process->send(lines);
    std::vector<std::string> reply;
    std::string whyNot;
    if (!await({"ready"}, reply, whyNot) || !await({"loaded"}, reply, whyNot)) {
        stop();
        return whyNot;
    }
    return {};
}

void liveWorker::stop() {
    if (!process)
        return;
    send({"quit"});
    process->kill();
    process.reset();
    unread.clear();
    editorOpen = false;
    closedSincePoll = false;
    crash.clear(); // a worker started again has not crashed
}

void liveWorker::take(const std::vector<std::string>& fields) {
    if (fields.empty())
        return;
    if (fields[0] == "closed") {
        editorOpen = false;
        closedSincePoll = true;
    } else if (fields[0] == "crashed" && fields.size() == 2) {
        crash = fields[1];
    } else
        unread.push_back(fields);
}

bool liveWorker::await(std::initializer_list<std::string_view> answers,
                       std::vector<std::string>& reply, std::string& whyNot) {
    const auto deadline = clock::now() + std::chrono::seconds(settings.pluginTimeoutSeconds);
    for (;;) {
        while (!unread.empty()) {
            std::vector<std::string> fields = std::move(unread.front());
            unread.pop_front();
            if (std::find(answers.begin(), answers.end(), fields[0]) != answers.end()) {
                reply = std::move(fields);
                return true;
            }
            if (fields[0] == "failed" || fields[0] == "error") {
                whyNot = fields.size() > 1 ? fields[1] : "The worker failed.";
                return false;
            }
        }
        if (!process || clock::now() >= deadline) {
            whyNot = process ? "The plugin stopped answering (" +
                                   std::to_string(settings.pluginTimeoutSeconds) + " s)."
                             : "The worker has ended.";
            stop();
            return false;
        }
        std::vector<std::string> lines;
        const bool open = process->receive(lines, pollMilliseconds);
        for (const std::string& line : lines)
            if (const auto fields = workerProtocol::decode(line))
                take(*fields);
        if (!open && unread.empty()) {
            whyNot = endedHow();
            stop();
            return false;
        }
    }
}

std::string liveWorker::endedHow() {
    if (!crash.empty())
        return "The plugin crashed (" + crash + ").";
    if (!process)
        return "The worker has ended.";
    const workerPool::ending how = howItEnded(process->wait());
    return "The plugin " + how.what + " " + how.detail + ".";
}

std::string liveWorker::edit() {
    if (editorOpen)
        return {};
    std::vector<std::string> reply;
    std::string whyNot;
    if (!send({"edit"}) || !await({"editing", "uneditable"}, reply, whyNot))
        return whyNot.empty() ? endedHow() : whyNot;
    if (reply[0] == "uneditable")
        return reply.size() > 1 ? reply[1] : "The plugin's editor did not open.";
    editorOpen = true;
    return {};
}

std::string liveWorker::play(bool& playing) {
    playing = false;
    std::vector<std::string> reply;
    std::string whyNot;
    if (!send({"play"}) || !await({"playing", "silent"}, reply, whyNot))
        return whyNot.empty() ? endedHow() : whyNot;
    if (reply[0] == "silent" || reply.size() < 4)
        return reply.size() > 1 ? reply[1] : "No audio output.";
    playing = true;
    long frames = 0;
    std::from_chars(reply[2].data(), reply[2].data() + reply[2].size(), frames);
    char latency[32];
    std::snprintf(latency, sizeof latency, "%.1f",
                  1000.0 * static_cast<double>(frames) / settings.sampleRate);
    return "Playing through " + reply[1] + ", " + latency + " ms. " + reply[3] + ".";
}

void liveWorker::hush() {
    send({"stop"});
}

void liveWorker::key(int note, int velocity) {
    send({"key", std::to_string(note), std::to_string(velocity)});
}

void liveWorker::setParameter(int index, float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    send({"param", std::to_string(index), text});
}

void liveWorker::giveSound(const dumpSettings& chosen, int program) {
    if (!process)
        return;
    std::string lines = soundMessages(chosen);
    if (program >= 0)
        lines += workerProtocol::line({"program", std::to_string(program)});
    process->send(lines);
}

liveWorker::event liveWorker::poll() {
    if (!process)
        return event::none;
    std::vector<std::string> lines;
    const bool open = process->receive(lines, 0);
    for (const std::string& line : lines)
        if (const auto fields = workerProtocol::decode(line))
            take(*fields);
    if (closedSincePoll) {
        closedSincePoll = false;
        return event::editorClosed;
    }
    if (!open) {
        editorOpen = false;
        return event::ended;
    }
    return event::none;
}

std::string liveWorker::saveSound(const std::string& path) {
    std::vector<std::string> reply;
    std::string whyNot;
    if (!send({"save", "-1", "0", workerSidePath(settings, path)}) ||
        !await({"saved", "unsaved"}, reply, whyNot))
        return whyNot.empty() ? endedHow() : whyNot;
    if (reply[0] == "unsaved")
        return reply.size() > 1 ? reply[1] : "The plugin gave no sound.";
    return {};
}

liveWorker::meterReading liveWorker::meter() {
    std::vector<std::string> reply;
    std::string whyNot;
    if (!send({"meter"}) || !await({"meter"}, reply, whyNot) || reply.size() < 3)
        return {};
    meterReading reading;
    std::from_chars(reply[1].data(), reply[1].data() + reply[1].size(), reading.frames);
    std::from_chars(reply[2].data(), reply[2].data() + reply[2].size(), reading.peak);
    return reading;
}

} // namespace kelvanorix
