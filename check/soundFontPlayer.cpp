#include "check/soundFontPlayer.h"

#include <algorithm>
#include <fluidsynth.h>
#include <vector>

namespace kelvanorix {

struct soundFontPlayer::synthesizer {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    ~synthesizer() {
        if (synth)
            delete_fluid_synth(synth);
        if (settings)
            delete_fluid_settings(settings);
    }
};

soundFontPlayer::soundFontPlayer(std::unique_ptr<synthesizer> made) : synth(std::move(made)) {}
soundFontPlayer::~soundFontPlayer() = default;

std::unique_ptr<soundFontPlayer> soundFontPlayer::open(const std::string& path, int rate,
                                                       std::string& error) {
    auto made = std::make_unique<synthesizer>();
    made->settings = new_fluid_settings();
    if (!made->settings) {
        error = "FluidSynth could not start";
        return nullptr;
    }
    fluid_settings_setnum(made->settings, "synth.sample-rate", rate);
    fluid_settings_setnum(made->settings, "synth.gain", 1.0);
    fluid_settings_setint(made->settings, "synth.reverb.active", 0);
    fluid_settings_setint(made->settings, "synth.chorus.active", 0);
    fluid_settings_setint(made->settings, "synth.polyphony", 256);
    // Every controller stays as a fresh player has it (the channel's volume at 100, not full):
    // at full volume a zone's velocity curve that asks for more than unity gain is clamped,
    // and the check would hear a bank other than the one a player plays.
    // Its warning that the bank has no drum kit for channel 10, which the check never plays,
    // would only puzzle the reader of the check's summary.
    fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    made->synth = new_fluid_synth(made->settings);
    if (!made->synth) {
        error = "FluidSynth could not start";
        return nullptr;
    }
    if (fluid_synth_sfload(made->synth, path.c_str(), 1) == FLUID_FAILED) {
        error = "FluidSynth could not load \"" + path + "\"";
        return nullptr;
    }
    return std::unique_ptr<soundFontPlayer>(new soundFontPlayer(std::move(made)));
}

std::string soundFontPlayer::name() const {
    int major = 0;
    int minor = 0;
    int micro = 0;
    fluid_version(&major, &minor, &micro);
    return "FluidSynth " + std::to_string(major) + "." + std::to_string(minor) + "." +
           std::to_string(micro);
}

std::optional<noteTake> soundFontPlayer::play(int key, int velocity, long long noteOffFrame,
                                              long long frames) {
    fluid_synth_t* const s = synth->synth;
    noteTake take;
    take.noteOffFrame = noteOffFrame;
    const auto total = static_cast<std::size_t>(std::max(0LL, frames));
    std::vector<float> left(total);
    std::vector<float> right(total);
    const auto held = static_cast<std::size_t>(std::clamp(noteOffFrame, 0LL, frames));
    if (fluid_synth_noteon(s, 0, key, velocity) == FLUID_FAILED) {
        problem = "it refused the key";
        return std::nullopt;
    }
    if (held > 0)
        fluid_synth_write_float(s, static_cast<int>(held), left.data(), 0, 1, right.data(), 0, 1);
    fluid_synth_noteoff(s, 0, key);
    if (total > held)
        fluid_synth_write_float(s, static_cast<int>(total - held), left.data(),
                                static_cast<int>(held), 1, right.data(), static_cast<int>(held), 1);
    // The next note starts from silence.
    fluid_synth_all_sounds_off(s, -1);
    std::vector<float> rest(4096);
    fluid_synth_write_float(s, 4096, rest.data(), 0, 1, rest.data(), 0, 1);
    take.samples = std::move(left);
    take.second = std::move(right);
    return take;
}

} // namespace kelvanorix
