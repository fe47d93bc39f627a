/*
 * Plays queued keys through a FluidSynth synth that holds one bank. load builds the settings, the
 * synth and the bank in a local object and hands it to the player only when the bank has a preset;
 * choose then sets channel 0, the one channel used. Each render passes the waiting keys to the
 * synth before it asks for samples, and raises the peak that takePeak reads and resets.
 */
#include "live/bankPlayer.h"

#include "kernel/sampleRoutines.h"

#include <fluidsynth.h>

#include <algorithm>
#include <memory>

namespace kelvanorix {

struct bankPlayer::fluid {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    int font = -1;

    // The synth was made from the settings and still uses them, so it is deleted first.
    ~fluid() {
        if (synth != nullptr)
            delete_fluid_synth(synth);
        if (settings != nullptr)
            delete_fluid_settings(settings);
    }
};

bankPlayer::bankPlayer() = default;

bankPlayer::~bankPlayer() = default;

std::string bankPlayer::load(const std::string& path, int rate) {
    // The old bank goes first: after a failed load the player has no synth, render writes silence
    // and choose answers false.
    synth.reset();
    auto made = std::make_unique<fluid>();
    made->settings = new_fluid_settings();
    if (made->settings == nullptr)
        return "FluidSynth could not start.";
    // The synth takes its sample rate from the settings when it is made, so they are filled in
    // before that.
    fluid_settings_setnum(made->settings, "synth.sample-rate", rate);
    fluid_settings_setnum(made->settings, "synth.gain", 1.0);
    fluid_settings_setint(made->settings, "synth.reverb.active", 0);
    fluid_settings_setint(made->settings, "synth.chorus.active", 0);
    made->synth = new_fluid_synth(made->settings);
    if (made->synth == nullptr)
        return "FluidSynth could not start.";
    made->font = fluid_synth_sfload(made->synth, path.c_str(), 1);
    if (made->font == FLUID_FAILED)
        return "FluidSynth cannot read the bank " + path + ".";
    fluid_sfont_t* const font = fluid_synth_get_sfont_by_id(made->synth, made->font);
    fluid_sfont_iteration_start(font);
    fluid_preset_t* const first = fluid_sfont_iteration_next(font);
    if (first == nullptr)
        return "The bank " + path + " holds no preset.";
    synth = std::move(made);
    choose(fluid_preset_get_banknum(first), fluid_preset_get_num(first));
    return {};
}

bool bankPlayer::choose(int bank, int preset) {
    if (synth == nullptr ||
        fluid_synth_program_select(synth->synth, 0, synth->font, bank, preset) != FLUID_OK)
        return false;
    // Noted only after FluidSynth accepted the preset, so a refused choice leaves the old numbers.
    chosenBank = bank;
    chosenPreset = preset;
    return true;
}

void bankPlayer::render(float* left, float* right, int frames) noexcept {
    if (synth == nullptr) {
        std::fill(left, left + frames, 0.0f);
        std::fill(right, right + frames, 0.0f);
        return;
    }
    waiting.drain([this](const noteQueue::key& k) {
        if (k.velocity > 0)
            fluid_synth_noteon(synth->synth, 0, k.note, k.velocity);
        else
            fluid_synth_noteoff(synth->synth, 0, k.note);
    });
    // Offset 0 and step 1 for each side fill two separate buffers rather than one interleaved one.
    fluid_synth_write_float(synth->synth, frames, left, 0, 1, right, 0, 1);
    const float loudest = std::max(peakLevel(left, frames), peakLevel(right, frames));
    if (loudest > peak.load(std::memory_order_relaxed))
        peak.store(loudest, std::memory_order_relaxed);
}

} // namespace kelvanorix
