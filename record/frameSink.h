#pragma once

#include <cstdio>
#include <string>

namespace kelvanorix {

class wavWriter;

// Where the frames of a note go, a block at a time.
class frameSink {
public:
    virtual ~frameSink() = default;
    // False once the frames cannot be kept (a write failed).
    virtual bool write(const float* left, const float* right, int n) = 0;
    // Why the frames could not be kept, in the system's words.
    virtual std::string failureText() const = 0;
};

// Into an open WAV file.
class wavSink : public frameSink {
public:
    explicit wavSink(wavWriter& writer) : writer(writer) {}
    bool write(const float* left, const float* right, int n) override;
    std::string failureText() const override;

private:
    wavWriter& writer;
};

// Into next, every value scaled by gain.
class scaledSink : public frameSink {
public:
    scaledSink(frameSink& next, double gain) : next(next), gain(gain) {}
    bool write(const float* left, const float* right, int n) override;
    std::string failureText() const override { return next.failureText(); }

private:
    frameSink& next;
    double gain;
};

// Into the capture file: 8 bytes a frame, left then right, little-endian floats.
class captureSink : public frameSink {
public:
    explicit captureSink(std::FILE* file) : file(file) {}
    bool write(const float* left, const float* right, int n) override;
    std::string failureText() const override { return failure; }

private:
    std::FILE* file;
    std::string failure;
};

} // namespace kelvanorix
