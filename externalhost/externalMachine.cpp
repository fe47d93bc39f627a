/*
 * Plays an external instrument as if it were a loaded plugin: notes and programs go out as MIDI
 * over the link, and work() gives back the audio captured from it. load() opens the link, sends
 * the starting messages, measures the noise and then the round trip with a probe note, in that
 * order, since the probe is judged against the noise. noteOn() only marks that the recording must
 * be aligned; the next work() finds its start from the frame the note went out at and the latency.
 * Audio comes in real time, so work() waits for it. A null link stands for nothing loaded.
 */
#include "externalhost/externalMachine.h"

#include "externalhost/alsaLink.h"
#include "externalhost/jackLink.h"
#include "kernel/sampleRoutines.h"
#include "platform/assertion.h"
#include "platform/diagnostics.h"
#include "platform/fixedText.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace kelvanorix {

namespace {

constexpr int answerTimeoutMs = 2000;
constexpr int portCheckMs = 20;
constexpr int noiseMs = 500;
constexpr int probeHeldMs = 300;
constexpr int probeAttempts = 3;
constexpr int quietWaitMs = 3000;
constexpr double quietMarginDb = 6.0;
constexpr std::size_t measureBlock = 64;
// Within 0.01 dB of full scale: what a converter gives when it has run out of headroom.
constexpr float inputFullScale = 0.999f;

// Takes a power, so a peak is squared by its caller: 0.01 squared is 0.0001, or -40 dB. Silence
// gives -200 in place of minus infinity.
double decibels(double power) {
    return power > 0.0 ? 10.0 * std::log10(power) : -200.0;
}

} // namespace

externalMachine::externalMachine() = default;

externalMachine::~externalMachine() {
    if (!link)
        return;
    // Every note of the channel is let go, whatever the dump left held (a stop).
    const auto ch = static_cast<std::uint8_t>(0xB0 | setup.channel);
    // Controller 123 is all notes off and 120 all sound off, so ringing voices are stopped as
    // well; both should leave before the link is destroyed.
    sendMessage({ch, 123, 0});
    sendMessage({ch, 120, 0});
    letQueuedGo();
}

// Waits until the messages queued so far are out, giving up after 200 sleeps of a millisecond or
// when the link fails. With a link that sends at once, such as ALSA's, it does not wait at all.
void externalMachine::letQueuedGo() {
    const std::uint64_t wanted = link->queuedCount();
    for (int i = 0; i < 200 && link->alive() && link->sentCount() < wanted; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool externalMachine::refuse(const std::string& reason) {
    // A probe's note-off, queued, goes out before the link does: a synth would hold the note.
    if (link)
        letQueuedGo();
    // Without a link the playing calls take their unloaded path. The false returned lets a caller
    // refuse and return in one statement.
    link.reset();
    loadError = reason;
    return false;
}

bool externalMachine::sendMessage(std::vector<std::uint8_t> bytes) {
    return link && link->send(bytes.data(), bytes.size());
}

void externalMachine::waitMs(int ms) {
    // The input goes on coming meanwhile: it is read, and passed over.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    float scratch[256];
    while (std::chrono::steady_clock::now() < until) {
        // Draining while waiting keeps the ring from filling up, which would lose the newer cycles
        // and keep the old ones.
        while (link->captured().read(scratch, nullptr, std::size(scratch)) > 0) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool externalMachine::sendStarting() {
    std::vector<midiMessage> messages;
    std::string why;
    if (!setup.startingMessages(messages, why))
        return refuse(why);
    for (const midiMessage& m : messages) {
        // A bank of sysex fills the link's queue: what is queued goes out first.
        if (!sendMessage(m)) {
            letQueuedGo();
            if (!sendMessage(m))
                return refuse("the external instrument's messages could not be sent");
        }
    }
    if (!messages.empty())
        waitMs(setup.settleMs);
    return true;
}

bool externalMachine::readFrames(float* left, float* right, std::size_t frames) {
    std::size_t done = 0;
    // One deadline for the whole request, not renewed as frames arrive, so a request has to stay
    // well under two seconds of audio; the probe asks for one second.
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(answerTimeoutMs);
    while (done < frames) {
        if (!portsStillThere())
            return false;
        done += link->captured().read(left ? left + done : nullptr, right ? right + done : nullptr,
                                      frames - done);
        if (done == frames)
            break;
        if (!link->alive() || std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::string externalMachine::lostText() const {
    return "the connections to the external instrument's ports were lost: " + lostPortsText +
           " (is it still running?)";
}

bool externalMachine::portsStillThere() {
    // An instrument whose ports went away plays on as silence: every few milliseconds of the
    // stream, its connections are looked at.
    const auto now = std::chrono::steady_clock::now();
    // Nothing here clears the text, so ports once lost count as lost even if they come back, and
    // lostText() can still name them.
    if (!lostPortsText.empty())
        return false;
    if (now < nextPortCheck)
        return true;
    // readFrames() asks about every millisecond while it waits; the connections themselves are
    // looked up at most once in 20 ms.
    nextPortCheck = now + std::chrono::milliseconds(portCheckMs);
    const std::vector<std::string> lost = link->lostPorts();
    for (const std::string& port : lost)
        lostPortsText += (lostPortsText.empty() ? "" : ", ") + port;
    return lost.empty();
}

void externalMachine::measureNoise() {
    waitMs(50); // what was held back before the client started
    const std::size_t frames = static_cast<std::size_t>(link->rate()) * noiseMs / 1000;
    std::vector<float> left(frames), right(frames);
    if (!readFrames(left.data(), right.data(), frames))
        return;
    double sum = 0.0, loudest = 0.0;
    // The peak is taken over whole blocks: at 44100 Hz, 22050 frames make 344 of them, and the
    // last 34 frames count in the average alone.
    for (std::size_t from = 0; from + measureBlock <= frames; from += measureBlock) {
        double block = 0.0;
        for (std::size_t i = from; i < from + measureBlock; ++i)
            block = std::max<double>(block, std::max(std::abs(left[i]), std::abs(right[i])));
        loudest = std::max(loudest, block);
    }
    // The floor is the mean power of the two channels together, hence the half.
    for (std::size_t i = 0; i < frames; ++i)
        sum += 0.5 * (left[i] * left[i] + right[i] * right[i]);
    noiseDb = decibels(sum / static_cast<double>(frames));
    noisePeakDb = decibels(loudest * loudest);
}

std::string externalMachine::measureLatency() {
    // A cycle the audio system missed while the probe sounded may have moved its onset by a
    // period: such a probe is played again, and one spoiled every time measures nothing.
    for (int attempt = 0; attempt < probeAttempts; ++attempt) {
        const std::uint64_t xrunsBefore = link->xrunCount();
        const probeOutcome outcome = probeLatency();
        // Lost ports also end in no audio, so they are looked at first as the truer cause.
        if (outcome == probeOutcome::noAudio && !lostPortsText.empty())
            return lostText();
        if (outcome == probeOutcome::noAudio)
            return "the external instrument gave no audio for its probe note (is its audio "
                   "output \"" +
                   setup.audioIn.front() + "\"?)";
        if (outcome == probeOutcome::silent) {
            // Frames came, but none of the note: a wrong input, a synth muted or on another
            // channel. Recording on would make a bank of silence.
            std::string inputs;
            for (std::size_t i = 0; i < setup.audioIn.size(); ++i)
                inputs += (i > 0 ? " and " : "") + setup.audioIn[i];
            return "the probe note on " + setup.midiOut + " was not heard on " + inputs +
                   " (check that the instrument's audio goes there, that it is not muted, and "
                   "that it plays on MIDI channel " +
                   std::to_string(setup.channel + 1) + ")";
        }
        // An unchanged count means no cycle was reported missed from before the note-on to the end
        // of the probe, so the latency just measured stands.
        if (link->xrunCount() == xrunsBefore)
            return {};
    }
    return "the audio system missed a cycle in each of " + std::to_string(probeAttempts) +
           " probe notes, so the round trip cannot be measured (is the machine busy?)";
}

externalMachine::probeOutcome externalMachine::probeLatency() {
    const auto ch = static_cast<std::uint8_t>(setup.channel);
    if (!sendMessage({static_cast<std::uint8_t>(0x90 | ch), probeNote, probeVelocity}))
        return probeOutcome::noAudio;
    // Counted after the note-on was queued, so reaching it means the note has gone and
    // lastSentFrame() gives its frame.
    const std::uint64_t wanted = link->queuedCount();
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(answerTimeoutMs);
    while (link->sentCount() < wanted && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (link->sentCount() < wanted)
        return probeOutcome::noAudio;
    const std::int64_t sentAt = link->lastSentFrame();
    link->captured().skipTo(sentAt);
    // The onset: the first frame well above the loudest of the silence (and above -70 dBFS).
    const double threshold = std::max(std::pow(10.0, (noisePeakDb + 12.0) / 20.0), 3.2e-4);
    const auto frames = static_cast<std::size_t>(link->rate());
    std::vector<float> left(frames), right(frames);
    // Read after the skip, which may end elsewhere than asked: past sentAt when cycles were lost,
    // before it when they have not come yet.
    const std::int64_t from = link->captured().readPosition();
    const bool came = readFrames(left.data(), right.data(), frames);
    // Sent before the result is looked at, so that the note is let go even when no audio came.
    sendMessage({static_cast<std::uint8_t>(0x80 | ch), probeNote, 0x40});
    if (!came)
        return probeOutcome::noAudio;
    std::size_t onset = 0;
    // With a noise peak of -60 dBFS the threshold is 10^(-48/20), about 0.004; with -90 the fixed
    // 3.2e-4 takes over.
    while (onset < frames && std::max(std::abs(left[onset]), std::abs(right[onset])) <= threshold)
        ++onset;
    if (onset == frames)
        return probeOutcome::silent;
    // Counting from where the reading began keeps this right wherever the skip ended: sent at
    // 48000, read from 48100 with the onset at 380, the latency is 480 frames, or 10 ms at 48 kHz.
    latencyFrames = from + static_cast<std::int64_t>(onset) - sentAt;
    // The note is already released; its tail is passed over so that it runs less into the next
    // probe or the recording.
    waitMs(probeHeldMs);
    return probeOutcome::heard;
}

bool externalMachine::load(const char* text) {
    loadError.clear();
    std::string why;
    if (!externalSetup::read(text ? text : "", setup, why))
        return refuse(why);
    // ALSA is given one capture device and takes up to two of its channels, while JACK is given
    // the whole list of inputs.
    if (setup.audioSystem == "alsa")
        link = alsaLink::open(setup.midiOut, setup.audioIn.front(), 2, setup.rate, why);
    else
        link = jackLink::open(setup.midiOut, setup.audioIn, why);
    if (!link)
        return refuse(why);
    // The reason is already set and the link gone: sendStarting() has refused by itself.
    if (!sendStarting())
        return false;
    measureNoise();
    if (const std::string problem = measureLatency(); !problem.empty())
        return refuse(problem);
    copyTerminated(name, "External instrument (" + setup.midiOut + ")");
    copyTerminated(path, setup.midiOut);
    kind = kindInstrument;
    audioOutputs = static_cast<std::int32_t>(setup.audioIn.size());
    // A MIDI program change carries 0 to 127.
    nPrograms = 128;
    programNames.assign(128, programName{});
    // With no file named, this does not open and each getline below fails, which gives "Program 1"
    // to "Program 128"; only a named file that cannot be read is refused.
    std::ifstream names(setup.programNames);
    if (!setup.programNames.empty() && !names)
        return refuse("the file of program names \"" + setup.programNames + "\" cannot be read");
    std::string named;
    for (std::size_t p = 0; p < programNames.size(); ++p) {
        // A line of its own names a program; those past the file's end, or left empty, go by
        // their number.
        if (!std::getline(names, named))
            named.clear();
        // A file with Windows line ends leaves a carriage return, which getline does not take off.
        if (!named.empty() && named.back() == '\r')
            named.pop_back();
        copyTerminated(programNames[p].data(), programNames[p].size(),
                       named.empty() ? "Program " + std::to_string(p + 1) : named);
    }
    currentProgram = 0;
    diagnostic("external instrument: %s\n", remark().c_str());
    return true;
}

double externalMachine::latencyMs() const {
    return link ? 1000.0 * static_cast<double>(latencyFrames) / link->rate() : 0.0;
}

std::string externalMachine::remark() const {
    if (!link)
        return {};
    char text[96];
    std::snprintf(text, sizeof text, "latency %.1f ms, noise floor %.0f dBFS", latencyMs(),
                  noiseDb);
    return text;
}

long long externalMachine::keyUpLagFrames() const {
    // The note-off is heard a round trip after it went out; the recording had reached offAsked.
    if (!link || offAsked < 0 || link->sentCount() < offAfter)
        return 0;
    // With the recording read up to 100000, the note-off sent at 100050 and a latency of 480, the
    // key-up is heard 530 frames after the point where it was asked for.
    return static_cast<long long>(link->lastSentFrame() + latencyFrames - offAsked);
}

long long externalMachine::dropouts() const {
    return link ? static_cast<long long>(link->xrunCount()) : 0;
}

float externalMachine::clipLevel() const {
    return inputFullScale;
}

// With a noise peak of -60 dBFS this is -54, a little above what the silent input itself reached.
double externalMachine::quietLevelDb() const {
    return noisePeakDb + quietMarginDb;
}

bool externalMachine::noteOn(int channel, std::int8_t note, int velocity) {
    KELVANORIX_ASSERT(channel >= 0 && channel < 16, "channel<16", "externalhost");
    if (note < 0 || !link)
        return false;
    // The channel argument is only checked; messages go out on the setup's channel. Velocity 0
    // would be a note-off in MIDI, hence at least 1.
    const auto ch = static_cast<std::uint8_t>(setup.channel);
    if (!sendMessage({static_cast<std::uint8_t>(0x90 | ch), static_cast<std::uint8_t>(note),
                      static_cast<std::uint8_t>(std::clamp(velocity, 1, 127))}))
        return false;
    // The recording starts at the note's onset less the pre-roll, once it is known when the
    // note went out.
    alignAfter = link->queuedCount();
    aligning = true;
    lastNote = note;
    return true;
}

bool externalMachine::noteOff(int channel) {
    return lastNote >= 0 && noteOffNote(channel, lastNote);
}

bool externalMachine::noteOffNote(int channel, int note) {
    KELVANORIX_ASSERT(channel >= 0 && channel < 16, "channel<16", "externalhost");
    // A negative note means the last one played. noteOff() calls back only with a note of 0 or
    // more, so the two cannot go round in circles.
    if (note < 0)
        return noteOff(channel);
    if (note == lastNote)
        lastNote = -1;
    if (!sendMessage({static_cast<std::uint8_t>(0x80 | setup.channel),
                      static_cast<std::uint8_t>(note & 0x7F), 0x40}))
        return false;
    offAfter = link->queuedCount();
    // How far the recording has been read, from which keyUpLagFrames() measures.
    offAsked = link->captured().readPosition();
    return true;
}

bool externalMachine::setProgram(int program) {
    if (!link || program < 0 || program >= nPrograms)
        return false;
    currentProgram = program;
    // Bank select goes before the program change, since a synth applies the bank when the program
    // change arrives. A negative bank number is not sent.
    const auto control = static_cast<std::uint8_t>(0xB0 | setup.channel);
    if (setup.bankMsb >= 0)
        sendMessage({control, 0, static_cast<std::uint8_t>(setup.bankMsb)});
    if (setup.bankLsb >= 0)
        sendMessage({control, 32, static_cast<std::uint8_t>(setup.bankLsb)});
    if (!sendMessage(
            {static_cast<std::uint8_t>(0xC0 | setup.channel), static_cast<std::uint8_t>(program)}))
        return false;
    // The instrument gets time to switch before a note follows.
    waitMs(setup.settleMs);
    return true;
}

// The stream already runs at its own rate, so another is turned down rather than converted to.
bool externalMachine::setSampleRate(int rate) {
    return link && rate == link->rate();
}

int externalMachine::fixedRate() const {
    return link ? link->rate() : 0;
}

int externalMachine::work(machineSignal* input, int nSamples) {
    KELVANORIX_ASSERT(input && nSamples, "input && nSamples", "externalhost");
    // Silence first, so that channels the instrument does not fill, and all of them when there is
    // no link, hold no old samples.
    for (float* channel : signal.channel)
        zeroSamples(channel, nSamples);
    worked = true;
    if (!link)
        return nSamples;
    if (aligning) {
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(answerTimeoutMs);
        // The note must have gone out first, or lastSentFrame() would still be that of an earlier
        // message.
        while (link->sentCount() < alignAfter && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        const std::int64_t preRoll =
            static_cast<std::int64_t>(std::lround(setup.preRollMs * link->rate() / 1000.0));
        // At 48000 Hz with 480 frames of latency, a pre-roll of 5 ms is 240 frames and the
        // recording starts 240 after the send; one of 20 ms would reach back before the send and
        // is held at it.
        const std::int64_t start =
            link->lastSentFrame() + std::max<std::int64_t>(latencyFrames - preRoll, 0);
        while (link->captured().readPosition() < start && link->alive()) {
            // A skip passes over only what has already come, so it is repeated until the start is
            // reached or the link fails.
            link->captured().skipTo(start);
            if (link->captured().readPosition() < start)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        aligning = false;
    }
    // Frames that do not come end the work with an exception, since a block of zeros would
    // otherwise pass for the instrument's sound.
    if (!readFrames(signal.channel[0], signal.channel[1], static_cast<std::size_t>(nSamples)))
        throw std::runtime_error(
            !lostPortsText.empty()
                ? lostText()
                : "the external instrument stopped answering: no audio came for " +
                      std::to_string(answerTimeoutMs / 1000) + " s");
    return nSamples;
}

machineFactory externalMachine::factory() {
    return {[] { return std::make_unique<externalMachine>(); }, [](const char*) { return 0; }};
}

} // namespace kelvanorix
