#pragma once

namespace kelvanorix {

// What an audio output plays: called on the output's own thread for every buffer, it must fill
// both channels and may neither wait nor allocate.
class audioSource {
public:
    virtual ~audioSource() = default;
    virtual void render(float* left, float* right, int frames) noexcept = 0;
};

} // namespace kelvanorix
