#include "outputs/soundFontVelocity.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace kelvanorix {

namespace {

constexpr std::uint16_t attenuation = 48; // the generator a modulator drives
// Velocity, negative unipolar, of each curve type: concave (the default's), linear, convex.
constexpr std::array<std::uint16_t, 3> sources = {0x0502, 0x0102, 0x0902};
constexpr double ownWeight = 1000.0; // as good as exact there

// What source s gives at velocity, 0 to 1, as the SoundFont curves define it.
double shape(std::size_t s, int velocity) {
    const double y = 1.0 - velocity / 128.0; // negative: 1 at velocity 0
    if (s == 1)
        return y;
    if (s == 0)
        return y >= 1.0 ? 1.0 : std::min(1.0, -(5.0 / 12.0) * std::log10(1.0 - y));
    return y <= 0.0 ? 0.0 : std::max(0.0, 1.0 + (5.0 / 12.0) * std::log10(y));
}

// Solves a * x = b for the first n unknowns by elimination; false when they are not determined.
bool solve(std::array<std::array<double, 3>, 3> a, std::array<double, 3> b, std::size_t n,
           std::array<double, 3>& x) {
    for (std::size_t c = 0; c < n; ++c) {
        std::size_t pivot = c;
        for (std::size_t r = c + 1; r < n; ++r)
            if (std::abs(a[r][c]) > std::abs(a[pivot][c]))
                pivot = r;
        if (std::abs(a[pivot][c]) < 1e-9)
            return false;
        std::swap(a[c], a[pivot]);
        std::swap(b[c], b[pivot]);
        for (std::size_t r = 0; r < n; ++r)
            if (r != c) {
                const double f = a[r][c] / a[c][c];
                for (std::size_t k = c; k < n; ++k)
                    a[r][k] -= f * a[c][k];
                b[r] -= f * b[c];
            }
    }
    for (std::size_t c = 0; c < n; ++c)
        x[c] = b[c] / a[c][c];
    return true;
}

// The amounts, in centibels, of the first n sources that fit the curve best, if they can be
// written.
bool fit(const std::vector<velocityPoint>& curve, int recordedVelocity, std::size_t n,
         std::array<double, 3>& amounts) {
    std::array<std::array<double, 3>, 3> a{};
    std::array<double, 3> b{};
    for (const velocityPoint& p : curve) {
        const double w = p.velocity == recordedVelocity ? ownWeight : 1.0;
        const double wanted = -10.0 * p.decibels; // the attenuation, in centibels
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t k = 0; k < n; ++k)
                a[i][k] += w * shape(i, p.velocity) * shape(k, p.velocity);
            b[i] += w * shape(i, p.velocity) * wanted;
        }
    }
    amounts = {};
    return solve(a, b, n, amounts) && std::all_of(amounts.begin(), amounts.begin() + n,
                                                  [](double c) { return std::abs(c) <= 32767.0; });
}

} // namespace

std::vector<sf_modulator> velocityModulators(const std::vector<velocityPoint>& curve,
                                             int recordedVelocity) {
    std::array<double, 3> amounts{};
    // Fewer sources where the points do not determine three.
    for (std::size_t n = std::min<std::size_t>(3, curve.size()); n > 0; --n)
        if (fit(curve, recordedVelocity, n, amounts))
            break;
    std::vector<sf_modulator> modulators;
    for (std::size_t s = 0; s < sources.size(); ++s) {
        const auto amount = static_cast<std::int16_t>(std::lround(amounts[s]));
        if (s == 0 || amount != 0) // the first replaces the player's default, even at 0
            modulators.push_back({sources[s], attenuation, amount, 0, 0});
    }
    return modulators;
}

double modulatedAttenuation(const std::vector<sf_modulator>& modulators, int velocity) {
    double centibels = 0.0;
    for (const sf_modulator& m : modulators)
        for (std::size_t s = 0; s < sources.size(); ++s)
            if (m.srcOper == sources[s] && m.destOper == attenuation && m.amtSrcOper == 0)
                centibels += m.amount * shape(s, velocity);
    return centibels / 10.0;
}

} // namespace kelvanorix
