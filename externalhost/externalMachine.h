#pragma once

#include "externalhost/externalSetup.h"
#include "kernel/machineBody.h"
#include "kernel/machineFactory.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kelvanorix {

class instrumentLink;

// A machine that plays an external instrument in real time: a hardware synth, or a program, on
// JACK's MIDI and audio, or ALSA's (its instrumentLink). Loading it connects the ports, sends
// the sysex files and messages first, measures the input's noise floor (half a second of
// silence) and the round trip of a probe note (MIDI out to its onset in the input), again when
// the audio system missed a cycle as it sounded. Each note's recording then starts at its onset
// less the pre-roll: work gives the frames captured from there on, waiting for them as they
// come. Notes, program changes and the rest go out on one MIDI channel. A probe note that is
// not heard fails the load; a device that gives no audio for two seconds ends the dump
// ("stopped answering"), as do the ports it is connected to going away; going, the machine lets
// every note of its channel go.
//
// One thread calls it, as every machine; the audio system's own thread moves the MIDI and the
// audio.
class externalMachine : public machineBody {
public:
    static constexpr int probeNote = 60;
    static constexpr int probeVelocity = 100;

    externalMachine();
    ~externalMachine() override;

    // setup is an externalSetup's text.
    bool load(const char* setup) override;
    bool noteOn(int channel, std::int8_t note, int velocity) override;
    bool noteOff(int channel) override;
    bool noteOffNote(int channel, int note) override;
    // A program change, then the settle time before anything else.
    bool setProgram(int program) override;
    // The audio system's rate is the only one it runs at.
    bool setSampleRate(int rate) override;
    int fixedRate() const override;
    int work(machineSignal* input, int nSamples) override;
    double quietLevelDb() const override;
    long long keyUpLagFrames() const override;
    // The server's missed cycles (xruns).
    long long dropouts() const override;
    // Full scale at the input.
    float clipLevel() const override;
    std::string remark() const override;

    // What was measured as it loaded.
    double latencyMs() const;
    double noiseFloorDb() const { return noiseDb; }

    static machineFactory factory();

private:
    bool refuse(const std::string& reason);
    // Waits, a little, for the messages queued to go out.
    void letQueuedGo();
    bool sendMessage(std::vector<std::uint8_t> bytes);
    bool sendStarting();
    void waitMs(int ms);
    void measureNoise();
    enum class probeOutcome {
        heard,
        silent, // frames came, none of them the note's
        noAudio
    };
    // Empty when the round trip was measured, else why not.
    std::string measureLatency();
    probeOutcome probeLatency();
    // False when they did not come in time, or the ports it is connected to went away.
    bool readFrames(float* left, float* right, std::size_t frames);
    bool portsStillThere();
    std::string lostText() const;

    externalSetup setup;
    std::unique_ptr<instrumentLink> link;
    std::int64_t latencyFrames = 0;
    double noiseDb = -200.0;      // mean power of the silence
    double noisePeakDb = -200.0;  // the loudest block of it
    std::uint64_t alignAfter = 0; // a note-on waits to go out: the messages sent by then
    bool aligning = false;
    std::uint64_t offAfter = 0; // the note-off's place among the messages
    std::int64_t offAsked = -1; // the stream frame the recording had reached when it was asked
    int lastNote = -1;
    std::chrono::steady_clock::time_point nextPortCheck;
    std::string lostPortsText; // the ports that went away, once they did
};

} // namespace kelvanorix
