// External instruments through kelvanorix-cli, on a JACK server of the test's own (the dummy
// driver, in real time without sound hardware), played against our test device: a JACK client
// that answers MIDI with a sine after a set latency, over noise at a set level.

#include "externalhost/externalSetup.h"
#include "platform/childProcess.h"
#include "tests/support/audioSupport.h"
#include "tests/support/testSupport.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace kelvanorix {
namespace {

using testing::cli;

constexpr int period = 256; // the server's frames a cycle
constexpr double rate = 44100.0;

// Asks process to end and gives it five seconds to: a JACK server or client that is killed
// leaves its name registered.
void endInTime(childProcess& process) {
    process.askToEnd();
    for (int i = 0; i < 100 && !process.hasEnded(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// A JACK server of the dummy driver, called name, at rate, for as long as the object lives.
class jackServer {
public:
    jackServer(const std::string& name, int serverRate)
        : process("/usr/bin/jackd", {"--no-realtime", "-n", name, "-d", "dummy", "-r",
                                     std::to_string(serverRate), "-p", std::to_string(period)}) {
        const std::string wait = "jack_wait -w -t 10 -s " + name + " >/dev/null 2>&1";
        up = process.started() && std::system(wait.c_str()) == 0;
    }
    ~jackServer() { endInTime(process); }

    childProcess process;
    bool up = false;
};

// The server of this test program, named after it and its process, and the one its clients
// find (JACK_DEFAULT_SERVER).
class testServer : public ::testing::Environment {
public:
    void SetUp() override {
        const std::string name = "kelvanorix-external-" + std::to_string(::getpid());
        server = std::make_unique<jackServer>(name, static_cast<int>(rate));
        ASSERT_TRUE(server->up) << "jackd (Debian's jackd2) did not come up";
        ::setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
    }
    void TearDown() override { server.reset(); }

private:
    std::unique_ptr<jackServer> server;
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new testServer);

// The arguments of the test device: with log, the file it writes the MIDI it receives to.
std::vector<std::string> deviceArguments(const std::string& name, double latencyMs, double noiseDb,
                                         const std::string& log) {
    std::vector<std::string> arguments = {name, std::to_string(latencyMs), std::to_string(noiseDb)};
    if (!log.empty())
        arguments.push_back(log);
    return arguments;
}

// The test device, as a JACK client called name, for as long as the object lives.
class testDevice {
public:
    testDevice(const std::string& name, double latencyMs, double noiseDb,
               const std::string& log = "")
        : process(std::filesystem::canonical("/proc/self/exe").parent_path() /
                      "kelvanorix-test-device",
                  deviceArguments(name, latencyMs, noiseDb, log)),
          midi(name + ":midi_in"), audio(name + ":out") {
        std::vector<std::string> lines;
        for (int i = 0; i < 100 && lines.empty() && process.receive(lines, 50); ++i) {
        }
        ready = !lines.empty() && lines.front() == "ready";
    }
    ~testDevice() { endInTime(process); }

    std::vector<std::string> ports() const { return {"--midi-out", midi, "--audio-in", audio}; }
    // arguments, and the ports after them.
    std::vector<std::string> with(std::vector<std::string> arguments) const {
        const std::vector<std::string> mine = ports();
        arguments.insert(arguments.end(), mine.begin(), mine.end());
        return arguments;
    }

    childProcess process;
    std::string midi;
    std::string audio;
    bool ready = false;
};

// The first frame of x whose magnitude passes level.
std::size_t firstAbove(const std::vector<float>& x, float level) {
    std::size_t i = 0;
    while (i < x.size() && std::abs(x[i]) <= level)
        ++i;
    return i;
}

// What info says it measured: "latency 12.4 ms, noise floor -71 dBFS".
bool measured(const std::string& said, double& latencyMs, double& noiseDb) {
    const std::size_t at = said.find("latency ");
    return at != std::string::npos &&
           std::sscanf(said.c_str() + at, "latency %lf ms, noise floor %lf dBFS", &latencyMs,
                       &noiseDb) == 2;
}

// The round trip is the device's latency and the cycle JACK takes to carry its audio back. A
// probe note whose cycle the server missed (the device stalls it) is played again.
TEST(ExternalInstrument, InfoMeasuresTheLatencyAndTheNoiseFloor) {
    const struct {
        double latencyMs;
        double noiseDb;
        const char* send;
    } rows[] = {{12.4, -71.0, ""}, {3.0, -55.0, ""}, {40.0, -90.0, ""}, {12.4, -71.0, "cc 118 1"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.latencyMs) + " " + row.send);
        testDevice device("kvdevice", row.latencyMs, row.noiseDb);
        ASSERT_TRUE(device.ready);
        std::vector<std::string> arguments = {"info", "external", "--send", row.send};
        arguments = device.with(arguments);
        const auto info = cli(arguments);
        ASSERT_EQ(info.exitCode, 0) << info.err;
        double latencyMs = 0.0, noiseDb = 0.0;
        ASSERT_TRUE(measured(info.out, latencyMs, noiseDb)) << info.out;
        EXPECT_NEAR(latencyMs, row.latencyMs + 1000.0 * period / rate, 1.0);
        EXPECT_NEAR(noiseDb, row.noiseDb, 2.0);
    }
}

// Each recording starts at its note's onset less the 5 ms pre-roll, at the device's level
// (half of full scale at velocity 127: -9 dB RMS) and pitch; the key-up the manifest gives is
// where the device let the note go in the recording (it fades over 5 ms); a program change
// reaches the device (program 64 plays at half the level of 128: 6 dB below).
TEST(ExternalInstrument, NotesStartAtTheirOnsetAndProgramsReachTheDevice) {
    testDevice device("kvdevice", 12.4, -71.0);
    ASSERT_TRUE(device.ready);
    testing::temporaryFolder folder;
    std::vector<std::string> options = {
        "--programs",      "63,127",    "--from",   "C4",          "--to",         "E4",
        "--step",          "4",         "--format", "wav",         "--keydown-ms", "300",
        "--no-detect-end", "--note-ms", "500",      "--settle-ms", "100"};
    options = device.with(options);
    options.insert(options.end(), {"--manifest", folder.file("manifest.jsonl")});
    const std::string said = testing::dumpWithCli("external", folder, options);
    const std::string manifest = testing::readFile(folder.file("manifest.jsonl"));
    EXPECT_NE(said.find("latency "), std::string::npos) << said;
    for (const auto& [program, amplitude] :
         {std::pair{"Program 64", 0.25}, std::pair{"Program 128", 0.5}}) {
        for (const int key : {60, 64}) {
            const std::string file =
                folder.file(std::string(program) + (key == 60 ? "_C-4" : "_E-4") + ".wav");
            ASSERT_TRUE(std::filesystem::exists(file)) << file << "\n" << said;
            const testing::stereo take = testing::readWav(file);
            EXPECT_NEAR(static_cast<double>(firstAbove(take.left, 0.02f)), 0.005 * rate,
                        0.001 * rate)
                << file;
            EXPECT_NEAR(testing::levelDb(take, 2205, 8820),
                        20.0 * std::log10(amplitude / std::sqrt(2.0)), 0.5)
                << file;
            const double expected = 440.0 * std::pow(2.0, (key - 69) / 12.0);
            const double pitch = testing::fundamental(take.left, 2205, 8820, expected);
            EXPECT_NEAR(1200.0 * std::log2(pitch / expected), 0.0, 3.0) << file;
            const std::string name = std::filesystem::path(file).filename().string();
            const std::size_t line = manifest.find(name);
            ASSERT_NE(line, std::string::npos) << manifest;
            const std::size_t field = manifest.find("\"note_off_frame\":", line);
            ASSERT_NE(field, std::string::npos) << manifest;
            const auto keyUp = static_cast<std::size_t>(std::atoll(manifest.c_str() + field + 17));
            const auto loudest = [&take](std::size_t from, std::size_t to) {
                float most = 0.0f;
                for (std::size_t i = from; i < to && i < take.left.size(); ++i)
                    most = std::max(most, std::abs(take.left[i]));
                return most;
            };
            const auto ms = [](double t) { return static_cast<std::size_t>(t * rate / 1000.0); };
            EXPECT_GT(loudest(keyUp - ms(5), keyUp - ms(1)), 0.2f) << file << " " << keyUp;
            EXPECT_LT(loudest(keyUp + ms(6), keyUp + ms(10)), 0.02f) << file << " " << keyUp;
        }
    }
}

// A note whose recording the server missed a cycle of is recorded again, and one spoiled in
// every take is named and fails the dump, as a round trip that no probe could measure fails it
// before a note plays; a note that reaches the input's full scale is named as clipped there.
TEST(ExternalInstrument, DropoutsAreRetakenAndInputClippingIsNamed) {
    const struct {
        const char* send;
        int exitCode;
        const char* says; // empty: no message of either
    } rows[] = {
        // The probe note (C4) takes the first stall and is played again; D4 the second.
        {"cc 118 2", 0, ""},
        {"cc 119 127", 1,
         "The audio system missed a cycle in every take of these notes, so their recordings "
         "have a gap: D-4."},
        {"cc 118 127", 1,
         "the audio system missed a cycle in each of 3 probe notes, so the round trip cannot be "
         "measured"},
        {"cc 7 127", 0,
         "These notes clipped at the instrument's input (turn its level down): D-4."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.send);
        testDevice device("kvdevice", 5.0, -80.0);
        ASSERT_TRUE(device.ready);
        testing::temporaryFolder folder;
        std::vector<std::string> arguments = {
            "dump",      "external", "--program",    "127",    "--from",          "D4",
            "--note-ms", "300",      "--keydown-ms", "200",    "--no-detect-end", "--format",
            "wav",       "--out",    folder.path(),  "--send", row.send};
        arguments = device.with(arguments);
        const auto dump = cli(arguments);
        EXPECT_EQ(dump.exitCode, row.exitCode) << dump.err;
        if (*row.says) {
            EXPECT_NE(dump.err.find(row.says), std::string::npos) << dump.err;
        } else {
            EXPECT_EQ(dump.err.find("These notes"), std::string::npos) << dump.err;
        }
        if (row.exitCode == 0) {
            const testing::stereo take = testing::readWav(folder.file("Program 128_D-4.wav"));
            EXPECT_NEAR(static_cast<double>(firstAbove(take.left, 0.02f)), 0.005 * rate,
                        0.001 * rate);
        }
    }
}

// FluidSynth (Debian's, with the small General MIDI bank of timgm6mb-soundfont) as a JACK synth,
// for as long as the object lives: its MIDI input and its two outputs.
class fluidSynth {
public:
    static constexpr const char* bank = "/usr/share/sounds/sf2/TimGM6mb.sf2";

    fluidSynth()
        : process("/usr/bin/fluidsynth", {"-a", "jack",
                                          "-m", "jack",
                                          "-i", "-s",
                                          "-R", "0",
                                          "-C", "0",
                                          "-g", "0.5",
                                          "-r", "44100",
                                          "-o", "audio.jack.id=kvfluid",
                                          "-o", "midi.jack.id=kvfluid",
                                          "-o", "audio.jack.autoconnect=0",
                                          bank}) {
        // Its ports come once it has read the bank.
        for (int i = 0; i < 100 && !ready; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ready = std::system("jack_lsp | grep -q '^kvfluid:midi_00$'") == 0;
        }
    }
    ~fluidSynth() { endInTime(process); }

    childProcess process;
    bool ready = false;
};

// A standard MIDI file of one note: program, then key at velocity from 0 for heldMs, at 1 ms a
// tick (tempo 0.5 s a quarter, 500 ticks a quarter), ending at totalMs.
std::string oneNote(int program, int key, int velocity, int heldMs, int totalMs) {
    const auto quantity = [](int n) { // a variable-length quantity
        std::string bytes(1, static_cast<char>(n & 0x7F));
        for (n >>= 7; n > 0; n >>= 7)
            bytes.insert(bytes.begin(), static_cast<char>(0x80 | (n & 0x7F)));
        return bytes;
    };
    const auto bytes = [](std::initializer_list<int> values) {
        std::string out;
        for (const int v : values)
            out += static_cast<char>(v);
        return out;
    };
    const std::string events =
        quantity(0) + bytes({0xFF, 0x51, 3, 0x07, 0xA1, 0x20}) + quantity(0) +
        bytes({0xC0, program}) + quantity(0) + bytes({0x90, key, velocity}) + quantity(heldMs) +
        bytes({0x80, key, 64}) + quantity(totalMs - heldMs) + bytes({0xFF, 0x2F, 0});
    const auto be32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 8), static_cast<char>(v)};
    };
    return "MThd" + be32(6) + bytes({0, 0, 0, 1, 0x01, 0xF4}) + "MTrk" +
           be32(static_cast<std::uint32_t>(events.size())) + events;
}

// The first frame of x above -70 dBFS, where the measurement of the round trip finds an onset.
std::size_t onsetOf(const std::vector<float>& x) {
    return firstAbove(x, 3.2e-4f);
}

// A program's name comes from the file of names, and the bank select goes before each program
// change: program 128 of bank 1 plays at half its level in bank 0 (6 dB below).
TEST(ExternalInstrument, BankSelectAndProgramNamesReachTheDump) {
    testDevice device("kvdevice", 5.0, -80.0);
    ASSERT_TRUE(device.ready);
    testing::temporaryFolder folder;
    std::string names;
    for (int p = 0; p < 127; ++p)
        names += p == 3 ? "Warm Pad\n" : "\n";
    const std::string file = folder.write("names.txt", names + "Bright Lead\r\n");
    std::vector<std::string> options = {"--programs",
                                        "3,127",
                                        "--from",
                                        "A4",
                                        "--format",
                                        "wav",
                                        "--keydown-ms",
                                        "200",
                                        "--no-detect-end",
                                        "--note-ms",
                                        "300",
                                        "--settle-ms",
                                        "50",
                                        "--program-names",
                                        file};
    options = device.with(options);
    testing::dumpWithCli("external", folder, options);
    testing::temporaryFolder bankFolder;
    std::vector<std::string> banked = options;
    banked.insert(banked.end(), {"--bank-select", "1,0"});
    testing::dumpWithCli("external", bankFolder, banked);
    ASSERT_TRUE(std::filesystem::exists(folder.file("Warm Pad_A-4.wav")));
    const double own =
        testing::levelDb(testing::readWav(folder.file("Bright Lead_A-4.wav")), 2205, 4410);
    EXPECT_NEAR(own, 20.0 * std::log10(0.5 / std::sqrt(2.0)), 0.5);
    EXPECT_NEAR(
        testing::levelDb(testing::readWav(bankFolder.file("Bright Lead_A-4.wav")), 2205, 4410),
        own - 6.02, 0.5);
    const auto refused = cli({"info", "external", "--midi-out", device.midi, "--audio-in",
                              device.audio, "--bank-select", "200"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("--bank-select takes MSB[,LSB], each 0 to 127"), std::string::npos)
        << refused.err;
}

// The level (dB) of a less b over n frames from each's onset on, against a's own.
double apartDb(const std::vector<float>& a, std::size_t aOnset, const std::vector<float>& b,
               std::size_t bOnset, std::size_t n) {
    std::vector<float> difference(n);
    for (std::size_t i = 0; i < n; ++i)
        difference[i] = a[aOnset + i] - b[bOnset + i];
    return testing::levelDb(difference, 0, n) - testing::levelDb(a, aOnset, n);
}

// FluidSynth played live as a JACK synth records as it renders the same notes offline (its -F
// renderer). The round trip is measured on the first program's probe note, so that program's
// onset lies at the pre-roll, and every program's onsets lie as far from the offline rendering's
// as that one's, within 1 ms; once aligned, levels agree within 0.5 dB and the pitch within 3
// cents. Two programs (piano, flute) reach it as two sounds: each recording is far nearer its
// own program's rendering than the other's.
TEST(ExternalInstrument, FluidSynthRecordsAsItRendersOffline) {
    fluidSynth synth;
    ASSERT_TRUE(synth.ready) << "FluidSynth (Debian's fluidsynth, timgm6mb-soundfont) did not "
                                "come up as a JACK synth";
    testing::temporaryFolder folder;
    testing::dumpWithCli("external", folder,
                         {"--midi-out", "kvfluid:midi_00", "--audio-in",
                          "kvfluid:left,kvfluid:right", "--programs", "0,73", "--from", "C4",
                          "--velocity", "100", "--keydown-ms", "300", "--no-detect-end",
                          "--note-ms", "800", "--format", "wav", "--settle-ms", "100"});
    struct take {
        testing::stereo live, offline;
        std::size_t liveOnset = 0, offlineOnset = 0;
    };
    std::vector<take> takes;
    for (const auto& [program, name] : {std::pair{0, "Program 1"}, std::pair{73, "Program 74"}}) {
        const std::string midi =
            folder.write(std::string(name) + ".mid", oneNote(program, 60, 100, 300, 800));
        const std::string rendered = folder.file(std::string(name) + " offline.wav");
        const std::string render = "fluidsynth -ni -R 0 -C 0 -g 0.5 -r 44100 -F '" + rendered +
                                   "' '" + fluidSynth::bank + "' '" + midi + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(render.c_str()), 0);
        take t;
        t.live = testing::readWav(folder.file(std::string(name) + "_C-4.wav"));
        t.offline = testing::readWav(rendered);
        t.liveOnset = onsetOf(t.live.left);
        t.offlineOnset = onsetOf(t.offline.left);
        takes.push_back(std::move(t));
    }
    const auto shift = [](const take& t) {
        return static_cast<double>(t.liveOnset) - static_cast<double>(t.offlineOnset);
    };
    EXPECT_NEAR(static_cast<double>(takes[0].liveOnset), 0.005 * rate, 0.001 * rate);
    const double expected = 440.0 * std::pow(2.0, (60 - 69) / 12.0);
    for (std::size_t p = 0; p < takes.size(); ++p) {
        SCOPED_TRACE(p);
        const take& t = takes[p];
        EXPECT_NEAR(shift(t), shift(takes[0]), 0.001 * rate);
        for (const std::size_t after : {2205u, 4410u, 8820u})
            EXPECT_NEAR(testing::levelDb(t.live, t.liveOnset + after, 4410),
                        testing::levelDb(t.offline, t.offlineOnset + after, 4410), 0.5)
                << after;
        const double live = testing::fundamental(t.live.left, t.liveOnset + 2205, 8820, expected);
        const double own =
            testing::fundamental(t.offline.left, t.offlineOnset + 2205, 8820, expected);
        EXPECT_NEAR(1200.0 * std::log2(live / own), 0.0, 3.0);
        const take& other = takes[1 - p];
        EXPECT_LT(apartDb(t.live.left, t.liveOnset, t.offline.left, t.offlineOnset, 8820) + 10.0,
                  apartDb(t.live.left, t.liveOnset, other.offline.left, other.offlineOnset, 8820));
    }
}

// An instrument records at its server's rate, here 48 kHz, at its pitch; another rate asked for
// is refused before anything is played.
TEST(ExternalInstrument, RecordsAtItsServersRate) {
    const std::string name = "kelvanorix-external-48k-" + std::to_string(::getpid());
    const jackServer server(name, 48000);
    ASSERT_TRUE(server.up);
    const std::string ours = ::getenv("JACK_DEFAULT_SERVER");
    ::setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
    testing::temporaryFolder folder;
    {
        testDevice device("kvdevice", 5.0, -80.0);
        ASSERT_TRUE(device.ready);
        std::vector<std::string> arguments = {
            "dump",      "external", "--program",    "127", "--from",          "A4",
            "--note-ms", "400",      "--keydown-ms", "300", "--no-detect-end", "--format",
            "wav",       "--out",    folder.path()};
        arguments = device.with(arguments);
        const auto dump = cli(arguments);
        EXPECT_EQ(dump.exitCode, 0) << dump.err;
        arguments.insert(arguments.end(), {"--rate", "44100"});
        const auto refused = cli(arguments);
        EXPECT_NE(refused.exitCode, 0);
        EXPECT_NE(refused.err.find("The instrument runs at 48000 Hz, the rate of its audio "
                                   "system: it cannot be recorded at 44100 Hz."),
                  std::string::npos)
            << refused.err;
    }
    ::setenv("JACK_DEFAULT_SERVER", ours.c_str(), 1);
    SF_INFO info{};
    SNDFILE* const file = sf_open(folder.file("Program 128_A-4.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    std::vector<float> frames(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    EXPECT_EQ(info.samplerate, 48000);
    EXPECT_NEAR(static_cast<double>(info.frames), 0.4 * 48000, 64);
    std::vector<float> left(frames.size() / 2);
    for (std::size_t i = 0; i < left.size(); ++i)
        left[i] = frames[2 * i];
    // The lag is measured as if at 44.1 kHz: the pitch is what it gives, scaled to 48 kHz.
    const double scale = 48000.0 / rate;
    const double pitch = scale * testing::fundamental(left, 4800, 9600, 440.0 / scale);
    EXPECT_NEAR(1200.0 * std::log2(pitch / 440.0), 0.0, 3.0);
}

// Ports that are not there are named; without a server, the user is told to start one.
TEST(ExternalInstrument, WhatCannotBePlayedSaysWhy) {
    testDevice device("kvdevice", 5.0, -80.0);
    ASSERT_TRUE(device.ready);
    const struct {
        std::vector<std::string> ports;
        std::string says;
    } rows[] = {
        {{"--midi-out", "nosuch:midi_in", "--audio-in", device.audio},
         "no JACK MIDI input \"nosuch:midi_in\" to play"},
        {{"--midi-out", device.midi, "--audio-in", "nosuch:out"},
         "no JACK audio output \"nosuch:out\" to record"},
        {{"--audio-in", device.audio}, "an external instrument needs --midi-out PORT"},
    };
    for (const auto& row : rows) {
        std::vector<std::string> arguments = {"info", "external"};
        arguments.insert(arguments.end(), row.ports.begin(), row.ports.end());
        const auto info = cli(arguments);
        EXPECT_NE(info.exitCode, 0);
        EXPECT_NE(info.err.find(row.says), std::string::npos) << info.err;
    }
}

// With ALSA, a port that is not there is named with those that are; a machine without ALSA's
// sequencer (as a container without sound devices) says that instead.
TEST(ExternalInstrument, AnAlsaPortThatIsNotThereSaysWhy) {
    const auto info = cli({"info", "external", "--audio-system", "alsa", "--midi-out",
                           "kelvanorix-no-such-port", "--audio-in", "default"});
    EXPECT_NE(info.exitCode, 0);
    const bool noPort =
        info.err.find("no ALSA MIDI port \"kelvanorix-no-such-port\"") != std::string::npos;
    const bool noSequencer =
        info.err.find("ALSA's sequencer cannot be opened") != std::string::npos;
    EXPECT_TRUE(noPort || noSequencer) << info.err;
}

// The setup reads back as it was written, each audio system with its rate; a setup of before
// ALSA (ten fields) is JACK's.
TEST(ExternalInstrument, ASetupReadsBackAsItWasWritten) {
    externalSetup alsa;
    alsa.audioSystem = "alsa";
    alsa.midiOut = "Synth:Port 1";
    alsa.audioIn = {"hw:CARD=USB,0"};
    alsa.rate = 96000;
    alsa.channel = 9;
    alsa.send = "cc 74 20";
    externalSetup jack;
    jack.midiOut = "synth:midi_in";
    jack.audioIn = {"synth:out_l", "synth:out_r"};
    for (const externalSetup& written : {alsa, jack}) {
        externalSetup read;
        std::string why;
        ASSERT_TRUE(externalSetup::read(written.text(), read, why)) << why;
        EXPECT_EQ(read.text(), written.text());
        EXPECT_EQ(read.audioSystem, written.audioSystem);
        EXPECT_EQ(read.rate, written.rate);
    }
    externalSetup old;
    std::string why;
    ASSERT_TRUE(externalSetup::read("synth:midi_in|synth:out|1|500|5|||-1|-1|", old, why)) << why;
    EXPECT_EQ(old.audioSystem, "jack");
    std::string slow = jack.text();
    slow.replace(slow.rfind('|') + 1, std::string::npos, "fast");
    EXPECT_FALSE(externalSetup::read(slow, old, why));
    EXPECT_EQ(why, "the external instrument's rate is not a number");
}

// A dump stopped while a note is held lets it go: the device is back at its noise floor.
TEST(ExternalInstrument, AStopLeavesNoNoteSounding) {
    testDevice device("kvdevice", 5.0, -80.0);
    ASSERT_TRUE(device.ready);
    testing::temporaryFolder folder;
    std::vector<std::string> arguments = {
        "dump",      "external", "--from",   "C4",  "--no-detect-end", "--keydown-ms", "20000",
        "--note-ms", "30000",    "--format", "wav", "--out",           folder.path()};
    arguments = device.with(arguments);
    testing::runningProgram dump("kelvanorix-cli", arguments);
    ASSERT_TRUE(dump.waitForError("recording C-4", 20.0));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    dump.sendSignal(SIGINT);
    const testing::commandResult stopped = dump.finish();
    EXPECT_NE(stopped.exitCode, 0) << stopped.err;
    const auto after = cli(device.with({"info", "external"}));
    double latencyMs = 0.0, noiseDb = 0.0;
    ASSERT_TRUE(measured(after.out, latencyMs, noiseDb)) << after.out << after.err;
    EXPECT_NEAR(noiseDb, -80.0, 2.0);
}

// An instrument that gives no audio for the probe note (muted, on another channel, or recorded
// from an output that is not its own) fails before anything is recorded, naming the MIDI port and
// the audio input to check, where it used to record silence with "latency 0.0 ms" and exit 0. The
// probe note is let go all the same: a synth left holding it would sound once it is unmuted.
TEST(ExternalInstrument, AProbeNoteNotHeardFailsBeforeRecording) {
    testing::temporaryFolder logs;
    const std::string log = logs.file("midi.log");
    auto device = std::make_unique<testDevice>("kvdevice", 5.0, -80.0, log);
    testDevice other("kvother", 5.0, -80.0);
    ASSERT_TRUE(device->ready && other.ready);
    const struct {
        std::vector<std::string> arguments;
        std::string says;
    } rows[] = {
        {device->with({"--send", "cc 7 0"}),
         "the probe note on kvdevice:midi_in was not heard on kvdevice:out"},
        {{"--midi-out", device->midi, "--audio-in", other.audio},
         "the probe note on kvdevice:midi_in was not heard on kvother:out"},
        {device->with({"--midi-channel", "2"}),
         "the probe note on kvdevice:midi_in was not heard on kvdevice:out (check that the "
         "instrument's audio goes there, that it is not muted, and that it plays on MIDI "
         "channel 2)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.says);
        testing::temporaryFolder folder;
        std::vector<std::string> arguments = {
            "dump",      "external", "--from",   "C4",  "--no-detect-end", "--keydown-ms", "100",
            "--note-ms", "200",      "--format", "wav", "--out",           folder.path()};
        arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
        const auto dump = cli(arguments);
        EXPECT_NE(dump.exitCode, 0) << dump.err;
        EXPECT_NE(dump.err.find(row.says), std::string::npos) << dump.err;
        EXPECT_EQ(dump.err.find("latency "), std::string::npos) << dump.err;
        EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
    }
    device.reset();
    const std::string heard = testing::readFile(log);
    const auto count = [&heard](const std::string& message) {
        std::size_t n = 0;
        for (std::size_t at = heard.find(message); at != std::string::npos;
             at = heard.find(message, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("90 3C 64") + count("91 3C 64"), 3u) << heard;
    EXPECT_EQ(count("80 3C"), count("90 3C 64")) << heard;
    EXPECT_EQ(count("81 3C"), count("91 3C 64")) << heard;
}

// The instrument's program ending mid-dump (its JACK ports go) stops the dump at once, naming
// the ports, and fails it: no instrument file is written, and no later note is recorded as
// silence.
TEST(ExternalInstrument, PortsThatGoAwayFailTheDump) {
    testDevice device("kvdevice", 5.0, -80.0);
    ASSERT_TRUE(device.ready);
    testing::temporaryFolder folder;
    std::vector<std::string> arguments = {
        "dump", "external",        "--from",      "C4",           "--to",
        "C5",   "--no-detect-end", "--note-ms",   "400",          "--format",
        "sfz",  "--out",           folder.path(), "--keydown-ms", "300"};
    arguments = device.with(arguments);
    testing::runningProgram dump("kelvanorix-cli", arguments);
    ASSERT_TRUE(dump.waitForError("recording D-4", 30.0));
    endInTime(device.process);
    ASSERT_TRUE(device.process.hasEnded());
    const testing::commandResult failed = dump.finish();
    EXPECT_NE(failed.exitCode, 0) << failed.err;
    EXPECT_NE(failed.err.find("the connections to the external instrument's ports were lost: "
                              "kvdevice:midi_in, kvdevice:out"),
              std::string::npos)
        << failed.err;
    EXPECT_EQ(failed.err.find("recording G-4"), std::string::npos) << failed.err;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        EXPECT_NE(entry.path().extension(), ".sfz") << entry.path();
}

// The program changes the test device received, in order, from its log of MIDI messages.
std::vector<std::string> programChangesIn(const std::string& log) {
    std::vector<std::string> changes;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("C0 ", 0) == 0)
            changes.push_back(line);
    return changes;
}

// A dump sends a program change only for --program or --programs, after what --send sends:
// without them the synth keeps the sound it has (a hardware synth would throw away an unsaved
// one), and a "pc 5" sent first stays the program recorded.
TEST(ExternalInstrument, NoProgramChangeIsSentUnasked) {
    const struct {
        std::vector<std::string> options;
        std::vector<std::string> heard;
    } rows[] = {
        {{}, {}},
        {{"--send", "cc 74 20; pc 5"}, {"C0 05"}},
        {{"--program", "3"}, {"C0 03"}},
        {{"--send", "pc 5", "--programs", "2,4"}, {"C0 05", "C0 02", "C0 04"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.options.empty() ? "" : row.options.back());
        testing::temporaryFolder folder;
        const std::string log = folder.file("midi.log");
        testing::temporaryFolder out;
        {
            testDevice device("kvdevice", 5.0, -80.0, log);
            ASSERT_TRUE(device.ready);
            std::vector<std::string> arguments = {
                "dump",         "external",    "--from",    "C4",    "--no-detect-end",
                "--keydown-ms", "100",         "--note-ms", "200",   "--format",
                "wav",          "--settle-ms", "50",        "--out", out.path()};
            arguments.insert(arguments.end(), row.options.begin(), row.options.end());
            arguments = device.with(arguments);
            const auto dump = cli(arguments);
            EXPECT_EQ(dump.exitCode, 0) << dump.err;
        }
        EXPECT_EQ(programChangesIn(testing::readFile(log)), row.heard);
        if (row.options.empty()) {
            EXPECT_TRUE(std::filesystem::exists(
                out.file("External instrument (kvdevice_midi_in)_C-4.wav")));
        }
    }
}

// What --send and --sysex name is checked before anything is played: a message that is not
// one whole (a number with a fraction or an exponent, a word too many), a status byte inside a
// system exclusive message, and a file without end are refused as usage errors, naming what is
// wrong. A bank of sysex larger than the link's queue goes out whole.
TEST(ExternalInstrument, MessagesToSendAreChecked) {
    testing::temporaryFolder folder;
    const std::string log = folder.file("midi.log");
    auto device = std::make_unique<testDevice>("kvdevice", 5.0, -80.0, log);
    ASSERT_TRUE(device->ready);
    const auto syx = [&folder](const std::string& name, std::initializer_list<int> bytes) {
        std::string text;
        for (const int b : bytes)
            text += static_cast<char>(b);
        return folder.write(name, text);
    };
    const std::string statusInside = syx("inside.syx", {0xF0, 0x43, 0x10, 0x90, 0x3C, 0xF7});
    const std::string unended = syx("unended.syx", {0xF0, 0x43, 0x10});
    const std::string good =
        syx("good.syx", {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0xF0, 0x43, 0x10, 0xF7});
    std::string bank;
    for (int m = 0; m < 100; ++m)
        bank += "\xF0\x43\x10" + std::string(1000, static_cast<char>(m)) + "\xF7";
    const std::string large = folder.write("large.syx", bank);
    const std::string notMessage =
        " is not a message to send (cc NUMBER VALUE, or pc PROGRAM, each a whole number of 0 to "
        "127)";
    const struct {
        std::vector<std::string> options;
        int exitCode;
        std::string says;
    } rows[] = {
        {{"--send", "pc 1e3"}, 2, "\"pc 1e3\"" + notMessage},
        {{"--send", "cc 7 12.9"}, 2, "\"cc 7 12.9\"" + notMessage},
        {{"--send", "pc 3 4"}, 2, "\"pc 3 4\"" + notMessage},
        {{"--send", "cc 128 1"}, 2, "\"cc 128 1\"" + notMessage},
        {{"--send", "pc 3;  cc 7 "}, 2, "\"cc 7\"" + notMessage},
        {{"--send", "cc 74 20; pc 3"}, 0, ""},
        {{"--sysex", statusInside},
         2,
         "\"" + statusInside + "\" holds a status byte (0x90) inside a system exclusive message"},
        {{"--sysex", unended},
         2,
         "\"" + unended + "\" holds something that is no system exclusive"},
        {{"--sysex", "/dev/zero"},
         2,
         "the system exclusive file \"/dev/zero\" is larger than 1 MiB"},
        {{"--sysex", ""}, 2, "--sysex names no file"},
        {{"--sysex", good}, 0, ""},
        {{"--sysex", large}, 0, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.options.back());
        std::vector<std::string> arguments = {"info", "external"};
        arguments.insert(arguments.end(), row.options.begin(), row.options.end());
        const auto info = cli(device->with(arguments));
        EXPECT_EQ(info.exitCode, row.exitCode) << info.err;
        EXPECT_NE(info.err.find(row.says), std::string::npos) << info.err;
    }
    device.reset();
    std::istringstream heard(testing::readFile(log));
    int sysex = 0;
    for (std::string line; std::getline(heard, line);)
        sysex += line.rfind("F0 ", 0) == 0;
    EXPECT_EQ(sysex, 2 + 100);
}

// Any name a setup holds reads back as it was written: a field separator, a comma, a percent
// sign or a newline in a port or file name, a pre-roll of many digits. A name that cannot be
// (an empty audio input) is refused where it is given.
TEST(ExternalInstrument, EverySetupReadsBackEqual) {
    const auto setupOf = [](std::string midiOut, std::vector<std::string> audioIn,
                            std::string system) {
        externalSetup setup;
        setup.midiOut = std::move(midiOut);
        setup.audioIn = std::move(audioIn);
        setup.audioSystem = std::move(system);
        return setup;
    };
    std::vector<externalSetup> rows = {
        setupOf("synth|a:midi in", {"synth:out,1", "synth:100%"}, "jack"),
        setupOf("synth\nport:in", {"synth:out%7C"}, "jack"),
        setupOf("Synth:Port 1|2", {"hw:CARD=USB,0"}, "alsa"),
        setupOf("synth:in", {"synth:out"}, "jack"),
    };
    rows[0].sysex = {"/tmp/my,patch.syx", "/tmp/100%|.syx"};
    rows[0].programNames = "/tmp/names|v2.txt";
    rows[1].preRollMs = 5.123456789;
    rows[2].rate = 96000;
    rows[2].send = "cc 74 20; pc 3";
    rows[3].settleMs = 0;
    rows[3].channel = 15;
    rows[3].bankMsb = 3;
    rows[3].bankLsb = 7;
    for (const externalSetup& written : rows) {
        SCOPED_TRACE(written.text());
        externalSetup read;
        std::string why;
        EXPECT_TRUE(externalSetup::read(written.text(), read, why)) << why;
        EXPECT_TRUE(read == written) << read.text();
    }
    // A setup written by hand keeps a '%' that does not start %XX.
    externalSetup hand;
    std::string why;
    ASSERT_TRUE(externalSetup::read("a%zz:in|a:out|1|500|5|||-1|-1|", hand, why)) << why;
    EXPECT_EQ(hand.midiOut, "a%zz:in");
    EXPECT_FALSE(externalSetup::read(setupOf("a:in", {"a:out", ""}, "jack").text(), hand, why));
    EXPECT_EQ(why, "an audio input of the external instrument has no name");
    const auto refused = cli({"info", "external", "--midi-out", "a:in", "--audio-in", "a:out,"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("an audio input of the external instrument has no name"),
              std::string::npos)
        << refused.err;
}

} // namespace
} // namespace kelvanorix
