#pragma once

#include "check/checkTakes.h"

#include <memory>
#include <string>

namespace kelvanorix {

// A bank played by FluidSynth (libfluidsynth), offline: reverb and chorus off, a fixed gain,
// channel 0 at full volume on the bank's first preset, at the check's rate. Build one with
// open; a build without FluidSynth has none (soundFontPlayerMissing.cpp).
class soundFontPlayer : public notePlayer {
public:
    // none, with error set, when FluidSynth is missing or cannot load path.
    static std::unique_ptr<soundFontPlayer> open(const std::string& path, int rate,
                                                 std::string& error);
    ~soundFontPlayer() override;
    soundFontPlayer(const soundFontPlayer&) = delete;
    soundFontPlayer& operator=(const soundFontPlayer&) = delete;

    std::optional<noteTake> play(int key, int velocity, long long noteOffFrame,
                                 long long frames) override;
    std::string failure() const override { return problem; }
    std::string name() const override;

private:
    struct synthesizer;
    explicit soundFontPlayer(std::unique_ptr<synthesizer> synth);

    std::unique_ptr<synthesizer> synth;
    std::string problem;
};

} // namespace kelvanorix
