// The cost of our file writers against the fastest way to put the same bytes on disk.
//   WavWriter vs Libsndfile: 10 million stereo frames as a 16-bit WAV file.
//   WavWriter24 vs Libsndfile/24: the same as a 24-bit WAV file, as the dump writes it (blocks
//   of the two channels).
//   BankWrite vs RawWrite: a bank of 100 stereo samples of 100,000 frames vs one fwrite of as
//   many bytes.

#include "audiofile/wavWriter.h"
#include "platform/diagnostics.h"
#include "soundfont/sf_data.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sndfile.h>
#include <vector>

using namespace kelvanorix;

namespace {

constexpr int wavFrames = 10'000'000;
// Does not divide wavFrames evenly: 2441 full blocks leave a last one of 1664 frames.
constexpr int blockFrames = 4096;

std::string scratchPath(const char* name) {
    return (std::filesystem::temp_directory_path() / name).string();
}

// One block of interleaved stereo frames, reused over and over.
const std::vector<float>& signalBlock() {
    // Built on the first call only. The benchmarks fetch it before their timed loops, so the sines
    // are not measured.
    static const std::vector<float> block = [] {
        std::vector<float> b(2 * blockFrames);
        for (int i = 0; i < blockFrames; ++i) {
            // A peak of 0.8 stays clear of the saturation limits, and the two channels carry
            // different waves.
            b[2 * i] = static_cast<float>(0.8 * std::sin(i * 0.01));
            b[2 * i + 1] = static_cast<float>(0.8 * std::cos(i * 0.013));
        }
        return b;
    }();
    return block;
}

// Sets no format, so open falls back to 16-bit stereo at 44100 Hz.
void WavWriter(benchmark::State& state) {
    const std::vector<float>& block = signalBlock();
    const std::string path = scratchPath("kelvanorix-bench.wav");
    wavWriter writer;
    for (auto _ : state) {
        writer.open(path);
        // One call per frame, so the per-call cost of writeFrame is part of the result. The index
        // wraps within the block: frame 4097 reads frame 1, at offset 2.
        for (int i = 0; i < wavFrames; ++i)
            writer.writeFrame(&block[2 * (i % blockFrames)]);
        // The answers of open and writeFrame are ignored above, because a failure stays with the
        // writer until close reports it.
        if (!writer.close())
            state.SkipWithError("write failed");
    }
    std::filesystem::remove(path);
    // Two channels of 2 bytes make 4 bytes a frame, or 40 million bytes an iteration; headers are
    // not counted.
    state.SetBytesProcessed(state.iterations() * wavFrames * 4LL);
}

void WavWriter24(benchmark::State& state) {
    const std::vector<float>& block = signalBlock();
    std::vector<float> left(blockFrames);
    std::vector<float> right(blockFrames);
    // writeFrames wants one buffer per channel, so the interleaved block is split here, outside
    // the timing.
    for (int i = 0; i < blockFrames; ++i) {
        left[static_cast<std::size_t>(i)] = block[static_cast<std::size_t>(2 * i)];
        right[static_cast<std::size_t>(i)] = block[static_cast<std::size_t>(2 * i + 1)];
    }
    const std::string path = scratchPath("kelvanorix-bench-24.wav");
    wavWriter writer;
    // Once is enough: open keeps a format that was set before, so each iteration writes 24 bits.
    writer.setFormat(24, 44100, true);
    for (auto _ : state) {
        writer.open(path);
        // The minimum trims the last block, so that exactly wavFrames frames are written.
        for (int done = 0; done < wavFrames; done += blockFrames)
            writer.writeFrames(left.data(), right.data(), std::min(blockFrames, wavFrames - done));
        if (!writer.close())
            state.SkipWithError("write failed");
    }
    std::filesystem::remove(path);
    state.SetBytesProcessed(state.iterations() * wavFrames * 6LL);
}

void Libsndfile(benchmark::State& state) {
    const std::vector<float>& block = signalBlock();
    const std::string path = scratchPath("kelvanorix-bench-sndfile.wav");
    for (auto _ : state) {
        // Made anew for each file, since sf_open takes it by pointer and may change its fields.
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | (state.range(0) == 24 ? SF_FORMAT_PCM_24 : SF_FORMAT_PCM_16);
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        // sf_writef_float counts frames, not single floats, so the block length is passed without
        // doubling it for stereo.
        for (int done = 0; done < wavFrames; done += blockFrames)
            sf_writef_float(file, block.data(), std::min(blockFrames, wavFrames - done));
        sf_close(file);
    }
    std::filesystem::remove(path);
    // Two channels of bits / 8 bytes are bits / 4 bytes a frame: 4 for 16 bits, 6 for 24.
    state.SetBytesProcessed(state.iterations() * wavFrames * state.range(0) / 4);
}

constexpr int bankSamples = 100;
constexpr int sampleFrames = 100'000;

// Builds the bank at the first call and hands the same one to both bank benchmarks. It is never
// deleted and lives until the process ends. As floats its samples alone take 80 million bytes.
sf_data& bigBank() {
    static sf_data* bank = [] {
        setDiagnosticStream(nullptr);
        auto* b = new sf_data;
        for (int k = 0; k < bankSamples; ++k) {
            auto sample = std::make_unique<h8v2_sample>();
            // Has to come before the loops below, which index into channelData without growing it.
            sample->setSize(2, sampleFrames);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < sampleFrames; ++i)
                    sample->channelData[c][static_cast<std::size_t>(i)] =
                        static_cast<float>(0.5 * std::sin(i * 0.01 * (k + 1)));
            // The bank takes over the sample here; the local pointer is empty afterwards.
            b->samples.add(std::move(sample), k);
        }
        return b;
    }();
    return *bank;
}

void BankWrite(benchmark::State& state) {
    // Fetched ahead of the loop, so building the bank is not timed.
    sf_data& bank = bigBank();
    const std::string path = scratchPath("kelvanorix-bench.sf2");
    for (auto _ : state)
        if (!bank.write(path))
            state.SkipWithError("write failed");
    // Read while the file still exists; the iterations all write to one path, so this is the size
    // of a single bank.
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
    std::filesystem::remove(path);
}

void RawWrite(benchmark::State& state) {
    sf_data& bank = bigBank();
    const std::string probe = scratchPath("kelvanorix-bench-probe.sf2");
    // Written only to learn how many bytes a bank takes, which keeps both benchmarks at the same
    // size even if the bank constants change.
    bank.write(probe);
    // The content is a plain filler, as only the byte count has to match.
    const std::vector<char> bytes(std::filesystem::file_size(probe), 1);
    std::filesystem::remove(probe);
    const std::string path = scratchPath("kelvanorix-bench-raw.bin");
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        // Closing belongs to the timed part, since stdio may hold back buffered bytes until then.
        std::fclose(file);
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
    std::filesystem::remove(path);
}

} // namespace

BENCHMARK(WavWriter)->Unit(benchmark::kMillisecond);
// The argument arrives as state.range(0), where it picks the sample format and scales the byte
// count, so the two must stay in step if a depth is added.
BENCHMARK(Libsndfile)->Arg(16)->Arg(24)->ArgName("bits")->Unit(benchmark::kMillisecond);
BENCHMARK(WavWriter24)->Unit(benchmark::kMillisecond);
BENCHMARK(BankWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(RawWrite)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
