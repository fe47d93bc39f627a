/*
 * Reads sound back as two float channels and measures it. Notes come either from a FluidSynth
 * instance inside the test process or from command-line players, which are handed a one-note MIDI
 * file built here and whose WAV output is read through libsndfile. The level and pitch functions
 * then work on the resulting channel vectors. A player that fails shows up as a non-fatal test
 * failure and an empty result, so a test should look at the length before it measures.
 */
#include "tests/support/audioSupport.h"

#include "tests/support/testSupport.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fluidsynth.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sndfile.h>

namespace kelvanorix::testing {

namespace {

// The frames of a stereo file opened as info says; closes it.
stereo framesOf(SNDFILE* file, const SF_INFO& info) {
    // Two floats a frame, since sf_readf_float counts frames and not single values; the loop below
    // relies on the left, right, left, right order.
    std::vector<float> frames(static_cast<std::size_t>(info.frames) * 2);
    sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    stereo r;
    for (std::size_t i = 0; i < frames.size(); i += 2) {
        r.left.push_back(frames[i]);
        r.right.push_back(frames[i + 1]);
    }
    return r;
}

} // namespace

stereo readWav(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr) << path;
    if (!file)
        return {};
    EXPECT_EQ(info.samplerate, testRate);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // The length must be a whole number of 64-frame blocks: 4416 frames pass, 4410 do not.
    EXPECT_EQ(info.frames % 64, 0) << path;
    return framesOf(file, info);
}

// The synth takes its sample rate and effects from the settings as it is created, so they are set
// first. A bank that cannot be loaded leaves loaded false and does not throw.
bankPlayer::bankPlayer(const std::string& path) {
    settings = new_fluid_settings();
    fluid_settings_setnum(settings, "synth.sample-rate", testRate);
    fluid_settings_setnum(settings, "synth.gain", 1.0);
    fluid_settings_setint(settings, "synth.reverb.active", 0);
    fluid_settings_setint(settings, "synth.chorus.active", 0);
    synth = new_fluid_synth(settings);
    loaded = fluid_synth_sfload(synth, path.c_str(), 1) != FLUID_FAILED;
}

// The synth still refers to the settings, so it has to go first.
bankPlayer::~bankPlayer() {
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
}

// Renders in two pieces into one buffer, with the note-off between them: 44100 held and 22050
// release frames give 66150 frames, the release starting at index 44100. Neither count may be
// negative.
stereo bankPlayer::play(int key, int heldFrames, int velocity, int program, int releaseFrames) {
    const auto total = static_cast<std::size_t>(heldFrames + releaseFrames);
    stereo r{std::vector<float>(total), std::vector<float>(total)};
    // Full channel volume: MIDI's default of 100 would play everything 3 dB below the
    // recordings.
    fluid_synth_cc(synth, 0, 7, channelVolume);
    // The bank is chosen before the program, because the program change is what looks up the
    // preset. Program 130 becomes preset 2 of bank 1.
    fluid_synth_bank_select(synth, 0, static_cast<unsigned>(program / 128));
    fluid_synth_program_change(synth, 0, program % 128);
    fluid_synth_noteon(synth, 0, key, velocity);
    fluid_synth_write_float(synth, heldFrames, r.left.data(), 0, 1, r.right.data(), 0, 1);
    fluid_synth_noteoff(synth, 0, key);
    if (releaseFrames > 0)
        fluid_synth_write_float(synth, releaseFrames, r.left.data() + heldFrames, 0, 1,
                                r.right.data() + heldFrames, 0, 1);
    // Rendering 4096 frames that nobody reads lets the silenced voices finish, so that the next
    // play does not start with remains of this one. Both channels may share a buffer, as it is
    // thrown away.
    fluid_synth_all_sounds_off(synth, 0);
    std::vector<float> rest(4096);
    fluid_synth_write_float(synth, 4096, rest.data(), 0, 1, rest.data(), 0, 1);
    return r;
}

namespace {

// A MIDI file of one track: key at velocity from the start, let go after heldFrames, the track
// ending releaseFrames later (at 120 beats a minute and 480 ticks a beat, a tick is 1/960 s).
std::string oneNote(int key, int velocity, int heldFrames, int releaseFrames) {
    // 44100 frames make 960 ticks. A tick is about 46 frames, so a note's end can be off by up to
    // 23 frames from what was asked.
    const auto ticks = [](int frames) {
        return static_cast<unsigned>(std::lround(frames * 960.0 / testRate));
    };
    // MIDI's variable-length number: seven bits a byte, highest group first, with the top bit set
    // on every byte but the last. 960 gives 0x40 first and then 0x87 in front of it; 0 still gives
    // one byte.
    const auto variable = [](unsigned n) {
        std::string bytes(1, static_cast<char>(n & 0x7F));
        while (n >>= 7)
            bytes.insert(bytes.begin(), static_cast<char>((n & 0x7F) | 0x80));
        return bytes;
    };
    // Lengths are passed explicitly because the literals hold zero bytes. The sum starts with a
    // std::string, so the characters after it are appended and not added up as numbers. Key and
    // velocity must stay within 0 to 127, and a velocity of 0 would mean note-off.
    std::string track = std::string("\0\xFF\x51\x03\x07\xA1\x20", 7) + '\0' + '\x90' +
                        static_cast<char>(key) + static_cast<char>(velocity) +
                        variable(ticks(heldFrames)) + '\x80' + static_cast<char>(key) + '\x40' +
                        variable(ticks(releaseFrames)) + std::string("\xFF\x2F\0", 3);
    const auto big32 = [](std::size_t n) {
        return std::string{static_cast<char>(n >> 24), static_cast<char>(n >> 16),
                           static_cast<char>(n >> 8), static_cast<char>(n)};
    };
    // Format 0, one track, and 0x01E0 = 480 ticks a beat, on which the tick arithmetic above
    // depends.
    return std::string("MThd\0\0\0\x06\0\0\0\x01\x01\xE0", 14) + "MTrk" + big32(track.size()) +
           track;
}

// What a player rendered into a stereo file, read through libsndfile; nothing when it wrote
// none.
stereo renderedBy(const std::string& out) {
    SF_INFO info{};
    SNDFILE* file = sf_open(out.c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr) << out;
    // framesOf takes two values a frame, so a file with another channel count must stop here.
    // Sample format and rate are left open, unlike in readWav.
    if (!file || info.channels != 2) {
        sf_close(file);
        return {};
    }
    return framesOf(file, info);
}

} // namespace

stereo playSfz(const std::string& sfz, int key, int heldFrames, int releaseFrames, int velocity) {
    const temporaryFolder folder;
    const std::string midi =
        folder.write("note.mid", oneNote(key, velocity, heldFrames, releaseFrames));
    const std::string out = folder.file("played.wav");
    // sfizz streams its samples from disk on threads of its own, and on a busy machine ends a
    // voice whose data came late: a copy beside the instrument (its sample paths are relative)
    // asks it to hold every sample in memory first.
    const std::string copy = sfz + ".played.sfz";
    {
        // The block closes the stream, so the whole copy is on disk before the player opens it.
        std::ofstream written(copy, std::ios::binary);
        written << "<control> hint_ram_based=1\n" << readFile(sfz);
    }
    const std::string command = "'" + std::string(KELVANORIX_SFIZZ_RENDER) + "' --sfz '" + copy +
                                "' --midi '" + midi + "' --wav '" + out + "' -s " +
                                std::to_string(testRate) + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    // The copy lies beside the instrument and not in the temporary folder, so nothing else removes
    // it. The check above does not return early, so this runs after a failed rendering too.
    std::remove(copy.c_str());
    return renderedBy(out);
}

stereo renderBank(const std::string& sf2, int key, int heldFrames, int releaseFrames,
                  int velocity) {
    const temporaryFolder folder;
    const std::string midi =
        folder.write("note.mid", oneNote(key, velocity, heldFrames, releaseFrames));
    const std::string out = folder.file("rendered.wav");
    // With -n and -i the program opens no MIDI input and no shell, so it ends with the song. Float
    // output keeps quiet tails from being rounded to 16 bits.
    const std::string command = "fluidsynth -ni -q -R 0 -C 0 -g 1 -r " + std::to_string(testRate) +
                                " -O float -T wav -F '" + out + "' '" + sf2 + "' '" + midi +
                                "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return renderedBy(out);
}

// A constant 1.0 gives 0 dB, a constant 0.5 about -6 dB. The tiny addend holds silence at -300 dB
// instead of minus infinity. Samples past the end count as silence, because the sum is still
// divided by n, which must not be 0.
double levelDb(const std::vector<float>& x, std::size_t from, std::size_t n) {
    double sum = 0.0;
    for (std::size_t i = from; i < from + n && i < x.size(); ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return 10.0 * std::log10(sum / static_cast<double>(n) + 1e-30);
}

// Averages powers, not decibels: one channel at 0 dB beside a silent one gives -3 dB, where the
// mean of the two levels would be -150.
double levelDb(const stereo& x, std::size_t from, std::size_t n) {
    return 10.0 * std::log10(0.5 * (std::pow(10.0, levelDb(x.left, from, n) / 10.0) +
                                    std::pow(10.0, levelDb(x.right, from, n) / 10.0)));
}

// For 441 Hz the expected lag is 100 samples and lags 94 to 107 are tried. The refinement also
// reads one lag further on, so x must hold at least from + n + 108 samples in that case; nothing
// here checks it.
double fundamental(const std::vector<float>& x, std::size_t from, std::size_t n, double expected) {
    const double expectedLag = testRate / expected;
    const auto lowest = static_cast<std::size_t>(expectedLag / 1.06);
    const auto highest = static_cast<std::size_t>(expectedLag * 1.06) + 1;
    const auto correlation = [&](std::size_t lag) {
        double sum = 0.0;
        for (std::size_t i = from; i < from + n; ++i)
            sum += static_cast<double>(x[i]) * x[i + lag];
        return sum;
    };
    std::size_t best = lowest;
    for (std::size_t lag = lowest; lag <= highest; ++lag)
        if (correlation(lag) > correlation(best))
            best = lag;
    const double before = correlation(best - 1);
    const double at = correlation(best);
    const double after = correlation(best + 1);
    // Puts a parabola through the best lag and its two neighbours and takes its peak. Correlations
    // of 8, 10 and 9 around lag 100 shift it by 1/6, giving 440.27 Hz instead of 441.
    const double shift = 0.5 * (before - after) / (before - 2.0 * at + after);
    return testRate / (static_cast<double>(best) + shift);
}

} // namespace kelvanorix::testing
