#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace kelvanorix {

// What the check measures of one note, the plugin's or a player's, from its mono samples: the
// same measure on both sides, so that a difference is the instrument's and not the method's.

// The floor of every level below: silence reads as this, never as minus infinity.
inline constexpr double levelFloorDb = -120.0;

// The RMS level of each window of windowFrames, in dBFS, floored at levelFloorDb; a last
// partial window counts too. With a second channel, of both (their mean power): a stereo sound
// whose channels differ (a detuned pad) is heard as both, not as their sum, which may beat.
std::vector<float> levelEnvelope(std::span<const float> samples, std::size_t windowFrames,
                                 std::span<const float> second = {});

// The RMS level of samples[from, from + count) (cut at the end), in dBFS, floored; with a second
// channel, of both.
double levelOf(std::span<const float> samples, std::size_t from, std::size_t count,
               std::span<const float> second = {});

// The time from window `from` of an envelope (windowSeconds apart) until it first lies dropDb
// below its level in the window before `from` (where the key went up), or falls silent (to
// levelFloorDb); between two windows, where the line through their levels crosses. none when
// it never does, or when it was silent at the key-up.
std::optional<double> fallSeconds(const std::vector<float>& envelope, std::size_t from,
                                  double dropDb, double windowSeconds);

// The fundamental of samples[from, from + count) near expectedHz (within two semitones), from
// the lag whose normalised autocorrelation is highest, refined between lags; none when the
// stretch is silent or too short for two periods, or when that correlation is below
// periodicity (a hit of noise, a pitch that sweeps, has no fundamental to compare).
std::optional<double> fundamentalHz(std::span<const float> samples, std::size_t from,
                                    std::size_t count, double rate, double expectedHz,
                                    double periodicity = -1.0);

// The share of the energy of samples[from, from + count) above the 4th harmonic of
// fundamentalHz, from 0 to 1: a bank of Goertzel filters at the harmonics and between them, up
// to the Nyquist frequency. none when the stretch is silent.
std::optional<double> brightnessShare(std::span<const float> samples, std::size_t from,
                                      std::size_t count, double rate, double fundamentalHz);

// The 95th percentile of |instrument - plugin| (dB) over the windows [from, to) where the plugin
// lies within audibleDb of its peak over them; none when no window does.
std::optional<double> heldDifferenceP95(const std::vector<float>& plugin,
                                        const std::vector<float>& instrument, std::size_t from,
                                        std::size_t to, double audibleDb = 50.0);

// The first window of [from, to) where the instrument has fallen silentDb below the plugin while
// the plugin still lies within audibleDb of its peak over them, and stays below until the plugin
// falls out of that range or to ends; none when it sounds as long as the plugin does.
std::optional<std::size_t> stopsSoundingAt(const std::vector<float>& plugin,
                                           const std::vector<float>& instrument, std::size_t from,
                                           std::size_t to, double silentDb = 40.0,
                                           double audibleDb = 40.0);

// The click a loop makes where it wraps: the energy of the second difference of samples in a
// window of windowFrames centred on each wrap (frames, fractional where a pitched playback puts
// them), against the median of the same over windows of [from, to) away from every wrap, in
// dB; the worst wrap's. With periodFrames, the windows compared are those at whole periods
// (up to 16) either side of the wrap, at the same phase of the wave: a wave with edges of its
// own (a saw's, a square's) bends as much there as at a clean wrap. Without, the windows that
// tile [from, to). A crossfaded or period-aligned loop reads near 0 dB, a step at the wrap far
// above; a bend a million times weaker than the wave's power counts as that much. none when no
// wrap lies whole within [from, to) with windows to compare, or the stretch is silent.
std::optional<double> wrapClickDb(std::span<const float> samples, std::span<const double> wraps,
                                  std::size_t from, std::size_t to, std::size_t windowFrames,
                                  std::optional<double> periodFrames = std::nullopt);

} // namespace kelvanorix
