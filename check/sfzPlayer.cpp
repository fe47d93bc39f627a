/*
 * Renders single notes of an SFZ file by running sfizz_render as a child process. open checks the
 * program, writes a copy of the file beside it and makes a scratch folder; the object then owns
 * both until its destructor removes them. play writes a one-note MIDI file from oneNoteMidi into
 * that folder, runs the program on the copy, and reads the WAV file back as a take. Each play
 * reuses the same two file names, so calls on one player must not overlap.
 */
#include "check/sfzPlayer.h"

#include "audiofile/recordedWavReader.h"
#include "check/sampleTake.h"
#include "platform/childProcess.h"
#include "platform/temporaryFile.h"
#include "soundfont/h8v2_sample.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <unistd.h>

namespace kelvanorix {

namespace {

namespace fs = std::filesystem;

// 960 ticks a quarter note of 0.5 s: a tick is about 23 frames at 44100 Hz.
constexpr int ticksPerQuarter = 960;
constexpr double ticksPerSecond = ticksPerQuarter * 2.0;

// MIDI's variable-length number: seven bits a byte, the highest group first, the top bit set on
// all but the last byte. 576 is 4 * 128 + 64 and gives 84 40 in hex; 0 gives a single zero byte.
std::string variableLength(unsigned long long n) {
    std::string bytes(1, static_cast<char>(n & 0x7F));
    while (n >>= 7)
        bytes.insert(bytes.begin(), static_cast<char>((n & 0x7F) | 0x80));
    return bytes;
}

std::string big32(std::size_t n) {
    return {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
            static_cast<char>(n)};
}

std::string readAll(const std::string& path, bool& read) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    read = static_cast<bool>(in) || in.eof();
    return text.str();
}

// The name is the same throughout a process, so one player at a time may be open there, as in
// checkInstruments, where each is gone before the next is opened.
std::string ownName(const std::string& stem) {
    return stem + "-" + std::to_string(::getpid()) + "-" + machineName();
}

} // namespace

// Times become ticks at 1920 a second: a key-up at frame 13230 of 44100 Hz is 0.3 s, or 576 ticks.
std::string oneNoteMidi(int key, int velocity, long long noteOffFrame, long long frames, int rate) {
    const auto ticks = [rate](long long f) {
        return static_cast<unsigned long long>(
            std::llround(static_cast<double>(std::max(0LL, f)) * ticksPerSecond / rate));
    };
    const unsigned long long down = ticks(noteOffFrame);
    // At least down, or the unsigned total - down below would wrap around.
    const unsigned long long total = std::max(down, ticks(frames));
    // Tempo, key down, the time held, key up, the time left, end of track. The tempo bytes 07 A1
    // 20 are 500000 microseconds a quarter note, which ticksPerSecond relies on. The literals with
    // zero bytes are given their length, since a plain C string would stop at the first one.
    const std::string track = std::string("\0\xFF\x51\x03\x07\xA1\x20", 7) + '\0' + '\x90' +
                              static_cast<char>(key & 127) + static_cast<char>(velocity & 127) +
                              variableLength(down) + '\x80' + static_cast<char>(key & 127) +
                              '\x40' + variableLength(total - down) + std::string("\xFF\x2F\0", 3);
    return std::string("MThd\0\0\0\x06\0\0\0\x01", 12) + static_cast<char>(ticksPerQuarter >> 8) +
           static_cast<char>(ticksPerQuarter & 0xFF) + "MTrk" + big32(track.size()) + track;
}

// An empty entry stands for the current folder. The first executable found wins; an empty string
// means there is none, which open reports.
std::string sfzPlayer::onPath() {
    const char* const path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const fs::path candidate = fs::path(folder.empty() ? "." : folder) / "sfizz_render";
        if (::access(candidate.string().c_str(), X_OK) == 0)
            return candidate.string();
    }
    return {};
}

sfzPlayer::sfzPlayer(std::string program, std::string copy, std::string folder, int rate)
    : program(std::move(program)), copy(std::move(copy)), folder(std::move(folder)), rate(rate) {}

sfzPlayer::~sfzPlayer() {
    std::error_code ignored;
    fs::remove(copy, ignored);
    fs::remove_all(folder, ignored);
}

std::unique_ptr<sfzPlayer> sfzPlayer::open(const std::string& sfz, const std::string& program,
                                           int rate, std::string& error) {
    if (program.empty() || ::access(program.c_str(), X_OK) != 0) {
        error = program.empty() ? "no sfizz_render on the PATH (--sfizz names one)"
                                : "cannot run \"" + program + "\"";
        return nullptr;
    }
    bool read = false;
    const std::string text = readAll(sfz, read);
    if (!read || text.empty()) {
        error = "cannot read \"" + sfz + "\"";
        return nullptr;
    }
    // The copy lies in the SFZ's own folder because relative sample paths are looked up from where
    // the file is.
    const fs::path beside =
        fs::path(sfz).parent_path() / ("." + ownName("kelvanorix-check") + ".sfz");
    {
        std::ofstream out(beside, std::ios::binary);
        out << "<control> hint_ram_based=1\n" << text;
        if (!out) {
            error = "cannot write \"" + beside.string() + "\"";
            std::error_code ignored;
            fs::remove(beside, ignored);
            return nullptr;
        }
    }
    std::error_code made;
    const fs::path runs = fs::temp_directory_path(made) / ("." + ownName("kelvanorix-sfizz"));
    fs::create_directories(runs, made);
    // No sfzPlayer exists yet whose destructor would clean up, so the copy is removed here.
    if (made) {
        error = "cannot make \"" + runs.string() + "\": " + made.message();
        std::error_code ignored;
        fs::remove(beside, ignored);
        return nullptr;
    }
    return std::unique_ptr<sfzPlayer>(new sfzPlayer(program, beside.string(), runs.string(), rate));
}

std::optional<noteTake> sfzPlayer::play(int key, int velocity, long long noteOffFrame,
                                        long long frames) {
    const std::string midi = (fs::path(folder) / "note.mid").string();
    const std::string wav = (fs::path(folder) / "played.wav").string();
    {
        std::ofstream out(midi, std::ios::binary);
        out << oneNoteMidi(key, velocity, noteOffFrame, frames, rate);
        if (!out) {
            problem = "cannot write \"" + midi + "\"";
            return std::nullopt;
        }
    }
    std::error_code ignored;
    // An earlier note's WAV must go, or a run that wrote nothing would be read as this note.
    fs::remove(wav, ignored);
    // Its standard error says "Enabling freewheeling" on every run: nothing for the user.
    childProcess run("/bin/sh", {"-c", "exec \"$0\" \"$@\" 2>/dev/null", program, "--sfz", copy,
                                 "--midi", midi, "--wav", wav, "-s", std::to_string(rate)});
    if (!run.started()) {
        problem = "cannot start \"" + program + "\"";
        return std::nullopt;
    }
    std::vector<std::string> said;
    while (run.receive(said, 1000))
        said.clear();
    if (const int code = run.wait(); code != 0) {
        problem = "it ended with " + std::to_string(code);
        return std::nullopt;
    }
    recordedWavReader reader;
    h8v2_sample sample;
    if (!reader.load(wav, &sample)) {
        problem = "cannot read what it played: " + reader.errorText;
        return std::nullopt;
    }
    // Cut or padded to frames, so the take has the asked length however long the rendering is.
    return takeOf(sample, noteOffFrame, frames);
}

} // namespace kelvanorix
