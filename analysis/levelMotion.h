#pragma once

#include <cstddef>
#include <vector>

namespace kelvanorix {

// The level of a held sound over time, and what it does: how a synthesiser's sustain moves (an
// LFO's tremolo, beating oscillators, a rotary speaker) and whether it has stopped changing. The
// loop finder looks for loops with these, and the renderer asks them whether a held note has
// shown enough of itself to be let go.
//
// A curve is a level in decibels per window of equal length, oldest first.

// Room the functions below work in: a caller that judges often keeps one, reserved once, and
// they then allocate nothing.
struct motionScratch {
    std::vector<double> first;
    std::vector<double> second;
    void reserve(std::size_t windows) {
        first.reserve(windows);
        second.reserve(windows);
    }
};

// The fewest windows a motion is looked for in, and a level averaged over when it holds still
// (about a quarter of a second).
inline constexpr std::size_t fewestWindows = 10;

// A power (mean square) in decibels; silence is about -300 dB.
double decibelsOf(double power);

// The period, in windows (with a fraction), at which curve[from..] repeats best: the first
// strong peak of its autocorrelation at lags from 5 windows to two thirds of the stretch. 0 when
// the level holds still (a ripple under 0.25 dB) or moves without repeating.
double motionPeriod(const std::vector<double>& curve, std::size_t from, motionScratch& scratch);

// The level of curve averaged, as a power, over the p windows up to and including window i.
double averagedLevel(const std::vector<double>& curve, std::size_t i, std::size_t p);

// How far the straight line through levels[from..] moves over that stretch, or over span
// windows if the stretch is shorter, in decibels: up is positive.
double trend(const std::vector<double>& levels, std::size_t from, std::size_t span);

// How far it moves, up or down.
double drift(const std::vector<double>& levels, std::size_t from, std::size_t span);

// Whether the level averaged over one period of the motion (averaged, from window p - 1 on)
// falls, by its trend, more than fallDecibels over the stretch from window first to its end,
// or over the last two seconds (two `second`s of windows, no further back than the later half
// of the curve) when the stretch is shorter; or half as much, along a line that explains at
// least 80% of the level's variance there. A decay, however slow, falls over a loop and would
// ring on at the level it had at the key-up: a shorter stretch must not hide it, and averaging
// over the period keeps a tremolo's swing from hiding or faking it. Where that period may be
// wrong (a motion that did not repeat well enough to loop), a fall counts only along a line
// that explains at least leastExplained of the variance: a swing the averaging missed can
// fake a fall of a dB or two over a stretch, but no straight line.
bool fallsSteadily(const std::vector<double>& averaged, std::size_t p, std::size_t first,
                   std::size_t second, double fallDecibels, double leastExplained = 0.0);

// averaged[i], for i from p - 1 on, is the level of curve averaged over the p windows up to i
// (averagedLevel); the windows before are 0.
void averageOver(const std::vector<double>& curve, std::size_t p, std::vector<double>& averaged);

// The first window of the steady stretch that ends at the last window of curve, judged on the
// level averaged over p windows: it spans at most steadyDecibels and its trend moves it by at
// most driftDecibels (over the stretch, or over `second` windows when it is shorter), and
// down by at most fallDecibels. curve.size() when there is none, or when the level still falls
// there (fallsSteadily: over two seconds, should the stretch be shorter).
std::size_t steadyFrom(const std::vector<double>& curve, std::size_t p, std::size_t second,
                       double steadyDecibels, double driftDecibels, double fallDecibels,
                       motionScratch& scratch);

} // namespace kelvanorix
