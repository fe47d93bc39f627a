/*
 * Works out the linear factor that brings a peak to the normalising target, taking the peak from
 * the recording itself or from the whole dump.
 */
#include "record/normalizing.h"

#include "record/dumpSettings.h"

#include <algorithm>
#include <cmath>

namespace kelvanorix {

double levelOf(double decibels) {
    return std::pow(10.0, decibels / 20.0);
}

double normalizingGain(const dumpSettings& settings, float peak, float loudest) {
    const auto lifting = [](float level) {
        if (level <= levelOf(silentPeakDb))
            return 1.0;
        // A peak of 0.5 gets 0.891 / 0.5, about 1.78; a peak of 0.0001 would need 8913 and is held
        // to 1000.
        return std::min(levelOf(normalizedPeakDb) / level, levelOf(largestGainDb));
    };
    switch (settings.normalize) {
    case normalization::note:
        return lifting(peak);
    case normalization::bank:
        return lifting(loudest);
    case normalization::off:
        break;
    }
    return 1.0;
}

} // namespace kelvanorix
