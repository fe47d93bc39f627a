#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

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

// Into each of several sinks, in turn. The first that fails ends the writing: failed() says
// which it was.
class teeSink : public frameSink {
public:
    // sinks: not null; the caller's, and kept as they are.
    explicit teeSink(std::vector<frameSink*> sinks) : sinks(std::move(sinks)) {}
    bool write(const float* left, const float* right, int n) override;
    std::string failureText() const override;
    // The sink that failed, or null.
    const frameSink* failed() const { return failing; }

private:
    std::vector<frameSink*> sinks;
    const frameSink* failing = nullptr;
};

// Into memory: the two channels of one recording, until cleared. The memory grows to the
// longest recording and stays for the next; reserved for it first, none is made while frames
// come.
class heldSink : public frameSink {
public:
    void reserve(std::int64_t frames);
    bool write(const float* left, const float* right, int n) override;
    std::string failureText() const override { return {}; }
    void clear();
    std::int64_t frames() const { return static_cast<std::int64_t>(channels[0].size()); }

    std::vector<float> channels[2];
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
