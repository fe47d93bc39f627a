#pragma once

// The voices of the fixture instruments of the newer formats: a sine per note at a level times
// the velocity, dying away over 20 ms after its note-off, so that a recording of them says
// exactly what the host sent; or, as the environment asks, decaying while held and released
// exponentially (envelopeShape).

#include <array>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace kelvanorix::fixture {

class sineVoices {
public:
    void start(int note, double velocity, double level) {
        for (voice& v : voices)
            if (v.note < 0) {
                v = {note, 0.0, level * velocity, 1.0};
                return;
            }
    }
    void stop(int note) {
        for (voice& v : voices)
            if (v.note == note && v.fade >= 1.0)
                v.fade = 0.999;
    }
    // Adds nothing: writes the next frames into each of the outputs given.
    void render(float* const* outputs, int outputCount, int frames, double rate) {
        const double fadeStep = 1.0 / (0.02 * rate);
        const double decayStep = fallPerFrame(shape.decayMs, rate);
        const double releaseStep = fallPerFrame(shape.releaseMs, rate);
        for (int i = 0; i < frames; ++i) {
            double sum = 0.0;
            for (voice& v : voices) {
                if (v.note < 0)
                    continue;
                const double hz = 440.0 * std::pow(2.0, (v.note - 69) / 12.0);
                sum += v.amplitude * v.gain * std::min(v.fade, 1.0) * std::sin(v.phase);
                v.phase += 2.0 * std::numbers::pi * hz / rate;
                const bool held = v.fade >= 1.0;
                v.gain *= held ? decayStep : releaseStep;
                if (v.gain < silentGain ||
                    (!held && shape.releaseMs <= 0 && (v.fade -= fadeStep) <= 0.0))
                    v.note = -1;
            }
            for (int c = 0; c < outputCount; ++c)
                outputs[c][i] = static_cast<float>(sum);
        }
    }

private:
    struct voice {
        int note = -1;
        double phase = 0.0;
        double amplitude = 0.0;
        double fade = 1.0; // below 1 once the note is let go
        double gain = 1.0; // of its decay and exponential release
    };
    // How the voices fall, from the environment: KELVANORIX_SINE_DECAY_MS, over which a held
    // note falls 60 dB (a pluck; none when unset), and KELVANORIX_SINE_RELEASE_MS, over which a
    // note let go falls 60 dB in place of the 20 ms fade.
    struct envelopeShape {
        double decayMs = 0.0;
        double releaseMs = 0.0;
    };
    static envelopeShape shapeFromEnvironment() {
        const auto ms = [](const char* name) {
            const char* const value = std::getenv(name);
            return value ? std::atof(value) : 0.0;
        };
        return {ms("KELVANORIX_SINE_DECAY_MS"), ms("KELVANORIX_SINE_RELEASE_MS")};
    }
    static double fallPerFrame(double ms60, double rate) {
        return ms60 > 0.0 ? std::pow(10.0, -3.0 / (ms60 * 0.001 * rate)) : 1.0;
    }
    static constexpr double silentGain = 1e-5; // 100 dB down: the voice ends

    envelopeShape shape = shapeFromEnvironment();
    std::array<voice, 16> voices{};
};

// As a faulty plugin writes; kept from the undefined-behaviour sanitizer, so that its builds see
// the same segmentation fault.
[[gnu::no_sanitize("undefined")]] inline void writeThroughNull() {
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
}

} // namespace kelvanorix::fixture
