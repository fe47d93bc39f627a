#pragma once

// The voices of the fixture instruments of the newer formats: a sine per note at a level times
// the velocity, dying away over 20 ms after its note-off, so that a recording of them says
// exactly what the host sent.

#include <array>
#include <cmath>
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
        for (int i = 0; i < frames; ++i) {
            double sum = 0.0;
            for (voice& v : voices) {
                if (v.note < 0)
                    continue;
                const double hz = 440.0 * std::pow(2.0, (v.note - 69) / 12.0);
                sum += v.amplitude * std::min(v.fade, 1.0) * std::sin(v.phase);
                v.phase += 2.0 * std::numbers::pi * hz / rate;
                if (v.fade < 1.0 && (v.fade -= fadeStep) <= 0.0)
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
    };
    std::array<voice, 16> voices{};
};

// As a faulty plugin writes; kept from the undefined-behaviour sanitizer, so that its builds see
// the same segmentation fault.
[[gnu::no_sanitize("undefined")]] inline void writeThroughNull() {
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
}

} // namespace kelvanorix::fixture
