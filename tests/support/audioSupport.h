#pragma once

// Real readers for the files we write, for tests: WAV files through libsndfile, banks played by
// FluidSynth; and a few measurements of what they give.

#include <string>
#include <vector>

typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_synth_t fluid_synth_t;

namespace kelvanorix::testing {

constexpr int testRate = 44100;

struct stereo {
    std::vector<float> left;
    std::vector<float> right;
};

// A 16-bit stereo WAV file at 44100 Hz, read through libsndfile (checked as it is read).
stereo readWav(const std::string& path);

// A bank loaded into FluidSynth, with reverb and chorus off and a gain of 1, so that what it
// plays compares with the recordings.
class bankPlayer {
public:
    explicit bankPlayer(const std::string& path);
    ~bankPlayer();
    bankPlayer(const bankPlayer&) = delete;
    bankPlayer& operator=(const bankPlayer&) = delete;

    // Plays key at velocity from program N (preset N % 128 of bank N / 128), at channelVolume,
    // for heldFrames, lets it go and goes on for releaseFrames; then silences
    // everything.
    stereo play(int key, int heldFrames, int velocity = 127, int program = 0,
                int releaseFrames = 0);

    bool loaded = false;
    // Full, so that levels compare with the recordings; 100 is a fresh player's.
    int channelVolume = 127;

private:
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
};

// sfizz_render, a real SFZ player (from the shared tools beside the project), playing one key
// of an SFZ instrument held for heldFrames and let go, then releaseFrames more: its output as
// stereo at testRate, nothing when it could not play.
stereo playSfz(const std::string& sfz, int key, int heldFrames, int releaseFrames,
               int velocity = 127);

// The fluidsynth command line rendering a bank offline (`-F`, reverb and chorus off, a gain of
// 1, the channel as a fresh player has it): one key of program 0 held for heldFrames and let go,
// then releaseFrames more, read back through libsndfile; nothing when it could not render.
stereo renderBank(const std::string& sf2, int key, int heldFrames, int releaseFrames,
                  int velocity = 127);

// The root-mean-square level of x[from, from + n) in decibels.
double levelDb(const std::vector<float>& x, std::size_t from, std::size_t n);
// The same of both channels together.
double levelDb(const stereo& x, std::size_t from, std::size_t n);
// The fundamental frequency of x[from, from + n) near expected (within a semitone), from the
// lag whose autocorrelation is highest, refined between samples.
double fundamental(const std::vector<float>& x, std::size_t from, std::size_t n, double expected);

} // namespace kelvanorix::testing
