#pragma once

#include "live/audioSource.h"
#include "live/noteQueue.h"

#include <atomic>
#include <memory>
#include <string>

namespace kelvanorix {

// Plays a finished SoundFont bank live through FluidSynth, as a player of the bank would hear
// it: at unit gain, without FluidSynth's reverb and chorus, so that layers, loops and releases
// sound as they were recorded. The keys of keys() play the preset chosen.
class bankPlayer : public audioSource {
public:
    bankPlayer();
    ~bankPlayer() override;
    bankPlayer(const bankPlayer&) = delete;
    bankPlayer& operator=(const bankPlayer&) = delete;

    // Loads the bank at path to play at rate, set to its first preset: empty when it is
    // loaded, else why not. Not while an output plays the player.
    std::string load(const std::string& path, int rate);
    // The preset the keys play, by the bank's numbers; false when the bank has none such.
    bool choose(int bank, int preset);
    // The bank and preset numbers of the preset chosen.
    int bank() const { return chosenBank; }
    int preset() const { return chosenPreset; }

    noteQueue& keys() { return waiting; }
    void render(float* left, float* right, int frames) noexcept override;
    // The loudest sample played since the last call, and back to silence.
    float takePeak() { return peak.exchange(0.0f); }

private:
    struct fluid;
    std::unique_ptr<fluid> synth;
    int chosenBank = 0;
    int chosenPreset = 0;
    noteQueue waiting;
    std::atomic<float> peak{0.0f};
};

} // namespace kelvanorix
