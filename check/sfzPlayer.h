#pragma once

#include "check/checkTakes.h"

#include <memory>
#include <string>

namespace kelvanorix {

// An SFZ instrument played by sfizz_render, a child process, one note a run: a MIDI file of the
// note written for it, the WAV file it renders read back. sfizz_render has a constant gain of
// its own, which the check takes out with every player's. Its copy of the instrument, which
// asks sfizz to hold every sample in memory before it plays (it would otherwise drop a voice
// whose data came late on a busy machine), lies beside the instrument under a hidden name while
// it plays, since the samples' paths are relative to it.
class sfzPlayer : public notePlayer {
public:
    // program: sfizz_render's path. none, with error set, when it or the instrument is missing.
    static std::unique_ptr<sfzPlayer> open(const std::string& sfz, const std::string& program,
                                           int rate, std::string& error);
    ~sfzPlayer() override;
    sfzPlayer(const sfzPlayer&) = delete;
    sfzPlayer& operator=(const sfzPlayer&) = delete;

    std::optional<noteTake> play(int key, int velocity, long long noteOffFrame,
                                 long long frames) override;
    std::string failure() const override { return problem; }
    std::string name() const override { return "sfizz_render"; }

    // The first sfizz_render on the PATH, or empty.
    static std::string onPath();

private:
    sfzPlayer(std::string program, std::string copy, std::string folder, int rate);

    std::string program;
    std::string copy;   // the instrument, beside it
    std::string folder; // for the MIDI and WAV files of each run
    int rate;
    std::string problem;
};

// A standard MIDI file of one note on channel 1: key down at frame 0, up at noteOffFrame, the
// track ending at frames (at rate).
std::string oneNoteMidi(int key, int velocity, long long noteOffFrame, long long frames, int rate);

} // namespace kelvanorix
