/*
 * Stands in for the FluidSynth player so that callers still link: opening fails with a message, so
 * no player is ever handed out.
 */
#include "check/soundFontPlayer.h"

namespace kelvanorix {

// A build without FluidSynth plays no bank.
struct soundFontPlayer::synthesizer {};

soundFontPlayer::soundFontPlayer(std::unique_ptr<synthesizer> made) : synth(std::move(made)) {}
// Defined here, where synthesizer is complete, because unique_ptr cannot delete an incomplete
// type.
soundFontPlayer::~soundFontPlayer() = default;

std::unique_ptr<soundFontPlayer> soundFontPlayer::open(const std::string&, int,
                                                       std::string& error) {
    error = "this build has no FluidSynth to play a bank";
    return nullptr;
}

std::string soundFontPlayer::name() const {
    return "FluidSynth";
}

std::optional<noteTake> soundFontPlayer::play(int, int, long long, long long) {
    return std::nullopt;
}

} // namespace kelvanorix
