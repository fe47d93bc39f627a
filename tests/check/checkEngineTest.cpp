#include "check/checkEngine.h"
#include "check/checkReport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <numbers>
#include <set>

using namespace kelvanorix;

namespace {

constexpr int rate = 44100;

// A synthesiser voice, the plugin's or an instrument's: a tone whose level and brightness follow
// the velocity, with an attack, a hold that may fall, and an exponential release.
struct voice {
    double release60 = 0.5;       // seconds to fall 60 dB after the key-up
    double fallDbPerSecond = 0.0; // while the key is held
    double loopAfter = -1.0;      // seconds: from here on the held level no longer falls
    double gain = 1.0;            // a player's own gain
    int semitoneUpAt = -1;        // this key sounds a semitone up
    int layerFrom = 128;          // velocities from here ...
    int layerTo = 128;            // ... to before here play ...
    int layerVelocity = 0;        // ... at this one's level and brightness
    double noise = 0.0;           // the share of noise in the sound, from 0 to 1 ...
    unsigned seed = 1;            // ... and which noise: another take of a noisy plugin
    // A sampler's loop: the wave, as a sample of the root below the key holds it, replays from
    // loopFrom (seconds of the sample) once it has played loopPeriods of the root's more.
    double loopFrom = 0.5;
    double loopPeriods = 0.0;  // 0: no loop
    double tailSeconds = -1.0; // recorded after the key-up; by default till it fell 90 dB
};

// Noise of its own for each voice, key and velocity, the same each time it is played.
class noiseSource {
public:
    noiseSource(unsigned seed, int key, int velocity)
        : state(seed * 2654435761u + static_cast<unsigned>(key * 131 + velocity)) {}
    double next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
    }

private:
    unsigned state;
};

int rootOf(int key) {
    return key < 64 ? 60 : 64;
}

double keyHz(int key) {
    return 440.0 * std::pow(2.0, (key - 69) / 12.0);
}

// The time of the wave that sounds at t: the sample is read at the key's ratio to its root.
double waveTime(const voice& v, int key, double t) {
    if (v.loopPeriods <= 0.0)
        return t;
    const double ratio = std::pow(2.0, (key - rootOf(key)) / 12.0);
    const double length = v.loopPeriods / keyHz(rootOf(key));
    double s = t * ratio;
    if (s >= v.loopFrom + length)
        s = v.loopFrom + std::fmod(s - v.loopFrom - length, length);
    return s / ratio;
}

// The loop a voice's zone at key plays, as the instrument file says.
std::optional<heldLoop> loopOf(const voice& v, int key) {
    if (v.loopPeriods <= 0.0)
        return std::nullopt;
    const double length = v.loopPeriods / keyHz(rootOf(key));
    return heldLoop{rootOf(key), 0.0, std::lround(v.loopFrom * rate),
                    std::lround((v.loopFrom + length) * rate)};
}

noteTake render(const voice& v, int key, int velocity, long long noteOff, long long frames) {
    if (velocity >= v.layerFrom && velocity < v.layerTo)
        velocity = v.layerVelocity;
    const double hz = keyHz(key + (key == v.semitoneUpAt ? 1 : 0));
    const double strength = velocity / 127.0;
    const double amplitude = 0.4 * v.gain * strength * strength;
    const double bright = 0.6 * strength;
    noteTake take;
    take.noteOffFrame = noteOff;
    take.samples.resize(static_cast<std::size_t>(frames));
    double heldDb = 0.0;
    noiseSource noise(v.seed, key, velocity);
    for (long long i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double held = std::min(t, static_cast<double>(noteOff) / rate);
        const double falling = v.loopAfter >= 0.0 ? std::min(held, v.loopAfter) : held;
        heldDb = -v.fallDbPerSecond * falling;
        double envelope = std::min(1.0, t / 0.02) * std::pow(10.0, heldDb / 20.0);
        if (i >= noteOff)
            envelope *= std::pow(10.0, -3.0 * (t - held) / v.release60);
        const double phase = 2.0 * std::numbers::pi * hz * waveTime(v, key, t);
        const double tone = std::sin(phase) + bright * std::sin(6.0 * phase);
        take.samples[static_cast<std::size_t>(i)] = static_cast<float>(
            amplitude * envelope * ((1.0 - v.noise) * tone + v.noise * noise.next()));
    }
    return take;
}

class synthReference : public referenceSource {
public:
    explicit synthReference(voice v) : v(v) {}
    std::optional<keyTakes> takesAt(int key, const checkPlan& plan) override {
        keyTakes takes;
        const auto length = [&](double seconds) {
            const double tail = v.tailSeconds >= 0.0 ? v.tailSeconds : 1.5 * v.release60 + 0.3;
            return static_cast<long long>((seconds + tail) * rate);
        };
        const auto tap = static_cast<long long>(plan.tapSeconds * rate);
        for (const int velocity : plan.velocities)
            takes.taps.push_back(render(v, key, velocity, tap, length(plan.tapSeconds)));
        const auto hold = static_cast<long long>(plan.holdSeconds * rate);
        takes.hold = render(v, key, plan.velocities.back(), hold, length(plan.holdSeconds));
        return takes;
    }
    std::string failure() const override { return {}; }

private:
    voice v;
};

// Plays its voice, made wrong at one key (a zone of its own) when faultKey says so.
class synthPlayer : public notePlayer {
public:
    synthPlayer(voice v, voice wrong = {}, int faultKey = -1)
        : v(v), wrong(wrong), faultKey(faultKey) {}
    std::optional<noteTake> play(int key, int velocity, long long noteOff,
                                 long long frames) override {
        return render(key == faultKey ? wrong : v, key, velocity, noteOff, frames);
    }
    std::string failure() const override { return {}; }
    std::string name() const override { return "a synthesiser of the test"; }

private:
    voice v;
    voice wrong;
    int faultKey;
};

checkResult checked(const voice& plugin, const voice& instrument, const voice& wrong = {},
                    int faultKey = -1, int loudest = 127) {
    checkPlan plan = planFor({60, 64}, rate, loudest);
    plan.holdSeconds = 2.0;
    synthReference reference(plugin);
    std::string error;
    const std::optional<std::vector<keyTakes>> takes = recordReference(plan, reference, error);
    EXPECT_TRUE(takes) << error;
    checkResult result;
    result.played.push_back({"sf2", "a synthesiser of the test", "Pad.sf2"});
    synthPlayer player(instrument, wrong, faultKey);
    std::vector<std::optional<heldLoop>> loops;
    for (const int key : plan.keys)
        loops.push_back(loopOf(key == faultKey ? wrong : instrument, key));
    EXPECT_TRUE(checkFormat(plan, *takes, player, "sf2", result, error, loops)) << error;
    summarize(result);
    return result;
}

std::set<std::string> failing(const checkResult& result) {
    std::set<std::string> names;
    for (const criterionSummary& c : result.criteria)
        if (c.passed < c.checked)
            names.insert(c.criterion);
    return names;
}

const criterionSummary& criterionOf(const checkResult& result, const std::string& name) {
    for (const criterionSummary& c : result.criteria)
        if (c.criterion == name)
            return c;
    throw std::runtime_error("no criterion " + name);
}

// A loop of whole periods of the root: the wave runs on across the wrap.
voice loopedSmoothly(voice v) {
    v.loopPeriods = 200.0;
    return v;
}

} // namespace

TEST(CheckEngine, AnInstrumentThatPlaysLikeItsPluginPassesEveryCriterion) {
    voice pad;
    voice louderPlayer = loopedSmoothly(pad); // the plugin's steady wave, looped
    louderPlayer.gain = 3.0;                  // the player's gain is taken out
    const checkResult result = checked(pad, louderPlayer);
    EXPECT_TRUE(failing(result).empty());
    EXPECT_TRUE(result.passed());
    ASSERT_EQ(result.notes.size(), 3u); // C-4, D-4 between the roots, E-4
    for (const std::string& name : checkCriteria)
        EXPECT_GT(criterionOf(result, name).checked, 0) << name;
    EXPECT_EQ(criterionOf(result, "loopClicks").checked, 3); // between the roots too
    EXPECT_NEAR(*result.notes[0].pitchCents, 0.0, 0.1);
    // A note that never stopped has no figure of where it did.
    EXPECT_NE(checkSummaryText(result).find(
                  "  stopsSounding ok   3 of 3 pass; none stops while the plugin sounds\n"),
              std::string::npos)
        << checkSummaryText(result);
    EXPECT_NEAR(result.notes[0].velocities.back().instrumentDb,
                result.notes[0].velocities.back().pluginDb, 1e-6);
}

// Instruments made wrong on purpose: each fails its criterion, naming the note.
TEST(CheckEngine, AnInstrumentMadeWrongFailsItsCriterionAtItsNote) {
    struct testCase {
        const char* fault;
        voice plugin;
        voice instrument;
        std::set<std::string> fails;
        int key; // the worst note named
    };
    voice pad;
    voice fastRelease = pad;
    fastRelease.release60 = pad.release60 / 5.0;
    voice falling = pad;
    falling.fallDbPerSecond = 6.0;
    voice loopedFalling = falling;
    loopedFalling.loopAfter = 0.5;
    voice otherLayer = pad;
    otherLayer.layerFrom = 65; // the layer of 65 to 96 recorded at 40
    otherLayer.layerTo = 97;
    otherLayer.layerVelocity = 40;
    voice semitoneOff = pad;
    semitoneOff.semitoneUpAt = 64;
    voice loopCutOffPeriod = pad; // a quarter period short of whole ones: the wave steps
    loopCutOffPeriod.loopPeriods = 199.75;
    const std::vector<testCase> cases = {
        {"a release written 5 times too fast", pad, fastRelease, {"releaseTap", "releaseHold"}, 60},
        {"a loop on a falling note", falling, loopedFalling, {"held"}, 64},
        {"a layer recorded at another velocity",
         pad,
         otherLayer,
         {"level", "step", "brightness"},
         62},
        {"a zone a semitone off", pad, semitoneOff, {"pitch"}, 64},
        {"a loop cut off the wave's period", pad, loopCutOffPeriod, {"loopClicks"}, 64},
    };
    for (const testCase& c : cases) {
        const checkResult result = checked(c.plugin, c.plugin, c.instrument, c.key);
        EXPECT_FALSE(result.passed()) << c.fault;
        const std::set<std::string> failed = failing(result);
        EXPECT_EQ(failed, c.fails) << c.fault;
        for (const std::string& criterion : c.fails) {
            const criterionSummary& summary = criterionOf(result, criterion);
            ASSERT_TRUE(summary.worst) << c.fault;
            EXPECT_FALSE(summary.worst->passed) << c.fault;
            EXPECT_EQ(summary.worstKey, c.key) << c.fault << ": " << criterion;
            EXPECT_EQ(summary.passed, summary.checked - 1) << c.fault << ": " << criterion;
        }
    }
}

TEST(CheckEngine, ReleasesAreJudgedBothWays) {
    const checkTolerances t;
    EXPECT_TRUE(releaseAgrees({0.5, 0.8}, 5.0, t));
    EXPECT_FALSE(releaseAgrees({0.5, 0.9}, 5.0, t));          // too slow: above 1.5 x 0.5 + 0.1
    EXPECT_FALSE(releaseAgrees({0.5, 0.25}, 5.0, t));         // too fast: 1.5 x 0.25 + 0.1 < 0.5
    EXPECT_FALSE(releaseAgrees({0.5, std::nullopt}, 5.0, t)); // never fell in 5 s
    EXPECT_TRUE(releaseAgrees({0.5, std::nullopt}, 0.8, t));  // the take ended first
    EXPECT_FALSE(releaseAgrees({std::nullopt, 0.2}, 5.0, t)); // the plugin outlasted 5 s
}

TEST(CheckEngine, TheJsonReportHoldsEveryFigureOfTheResult) {
    voice semitoneOff;
    semitoneOff.semitoneUpAt = 62;
    checkResult result = checked(voice{}, voice{}, semitoneOff, 62);
    result.instrument = "Pad.sf2";
    result.plugin = "/usr/lib/vst/pad.so";
    const nlohmann::json report = nlohmann::json::parse(checkReportJson(result));
    EXPECT_EQ(report["version"], 1);
    EXPECT_EQ(report["instrument"], "Pad.sf2");
    EXPECT_EQ(report["tolerances"]["releaseFactor"], 1.5);
    EXPECT_EQ(report["tolerances"]["loopClickDb"], 6.0);
    EXPECT_EQ(report["played"][0]["format"], "sf2");
    ASSERT_EQ(report["notes"].size(), result.notes.size());
    const nlohmann::json& d4 = report["notes"][1];
    EXPECT_EQ(d4["note"], "D-4");
    EXPECT_FALSE(d4["root"]);
    EXPECT_NEAR(d4["pitchCents"].get<double>(), 100.0, 0.5);
    EXPECT_FALSE(d4["verdicts"]["pitch"]);
    EXPECT_TRUE(d4["loop"].is_null()); // its zone does not loop
    EXPECT_EQ(d4["velocities"].size(), result.notes[1].velocities.size());
    EXPECT_EQ(d4["tap"]["plugin"].size(), result.notes[1].tap.plugin.size());
    EXPECT_NEAR(d4["hold"]["release60"]["plugin"].get<double>(), 0.5, 0.02);
    bool pitchFound = false;
    for (const nlohmann::json& c : report["criteria"])
        if (c["criterion"] == "pitch") {
            pitchFound = true;
            EXPECT_EQ(c["checked"], 3);
            EXPECT_EQ(c["passed"], 2);
            EXPECT_EQ(c["worst"]["note"], "D-4");
            EXPECT_EQ(c["unit"], "cents");
        }
    EXPECT_TRUE(pitchFound);
    const std::string summary = checkSummaryText(result);
    EXPECT_NE(summary.find("pitch         FAIL 2 of 3 pass; worst D-4: +99.9"), std::string::npos)
        << summary;
    EXPECT_NE(summary.find("loopClicks    not checked"), std::string::npos) << summary;
}

// A dump whose loudest layer is 100 is calibrated there: the velocities it recorded play as loud
// as the plugin's, and only those above it, which it never recorded, differ.
TEST(CheckEngine, ThePlayersGainIsCalibratedAtTheLoudestVelocityRecorded) {
    voice topAt100;
    topAt100.layerFrom = 101;
    topAt100.layerVelocity = 100;
    const checkResult result = checked(voice{}, topAt100, voice{}, -1, 100);
    for (const velocityFigures& v : result.notes[0].velocities)
        if (v.velocity <= 100)
            EXPECT_NEAR(v.instrumentDb, v.pluginDb, 0.05) << v.velocity;
        else
            EXPECT_LT(v.instrumentDb, v.pluginDb - 0.3) << v.velocity;
    EXPECT_EQ(criterionOf(result, "level").worst->velocity, 127);
}

TEST(CheckEngine, ANoteCutToSilenceHasFallenWhateverThePlayersGain) {
    // A quiet plugin, and a player quieter still, whose gain the check lifts by 6 dB: the
    // instrument's silence after its cut must not be lifted with it above the fall's target.
    voice quiet;
    quiet.gain = 0.001;
    voice cut = quiet;
    cut.gain = 0.0005;
    cut.release60 = 0.003;
    const checkResult result = checked(quiet, cut);
    for (const checkedNote& note : result.notes) {
        ASSERT_TRUE(note.tap.release60.instrument) << note.key;
        EXPECT_LT(*note.tap.release60.instrument, 0.03) << note.key;
    }
}

TEST(CheckEngine, AHitsPitchIsHeardWhereItSoundsAndNoiseHasNone) {
    voice hit;
    hit.fallDbPerSecond = 200.0; // 20 dB down by 0.1 s
    voice hitOff = hit;
    hitOff.semitoneUpAt = 64;
    const checkResult off = checked(hit, hit, hitOff, 64);
    EXPECT_EQ(failing(off), std::set<std::string>{"pitch"});
    EXPECT_EQ(criterionOf(off, "pitch").worstKey, 64);
    EXPECT_NEAR(criterionOf(off, "pitch").worst->value, 100.0, 1.0);

    // A hit of noise, recorded once and played from another take: no pitch to compare.
    voice noise = hit;
    noise.noise = 1.0;
    voice otherTake = noise;
    otherTake.seed = 2;
    const checkResult noisy = checked(noise, otherTake);
    EXPECT_EQ(criterionOf(noisy, "pitch").checked, 0);
    EXPECT_EQ(failing(noisy).count("pitch"), 0u);
}

// A release that never came within the take (an instrument whose note never lets go, a plugin
// that outlasts the take) is no figure of +0.00 s: the summary says what happened, the report
// gives no value and says whose fall it was, and it is the criterion's worst.
TEST(CheckEngine, AReleaseThatNeverCameIsToldAsSuch) {
    struct testCase {
        const char* fault;
        voice plugin;
        voice instrument;
        const char* side;
        const char* says;
    };
    voice pad;
    voice endless = pad;
    endless.release60 = 100.0; // 33 s to fall 20 dB: not within the take
    endless.tailSeconds = 1.0;
    const std::vector<testCase> cases = {
        {"an instrument that never lets go", pad, endless, "instrument",
         "releaseHold   FAIL 2 of 3 pass; worst C-4: the instrument never fell 20 dB within 1.1 "
         "s\n"},
        {"a plugin that outlasts the take", endless, pad, "plugin",
         "releaseHold   FAIL 0 of 1 pass; worst C-4: the plugin never fell 20 dB within 1.0 s\n"},
    };
    for (const testCase& c : cases) {
        const checkResult result = checked(c.plugin, c.plugin, c.instrument, 60);
        const criterionSummary& release = criterionOf(result, "releaseHold");
        ASSERT_TRUE(release.worst) << c.fault;
        EXPECT_EQ(release.worstKey, 60) << c.fault;
        ASSERT_TRUE(release.worst->unreached) << c.fault;
        EXPECT_EQ(release.worst->unreached->side, c.side) << c.fault;
        const std::string summary = checkSummaryText(result);
        EXPECT_NE(summary.find(c.says), std::string::npos) << c.fault << "\n" << summary;
        const nlohmann::json report = nlohmann::json::parse(checkReportJson(result));
        for (const nlohmann::json& criterion : report["criteria"])
            if (criterion["criterion"] == "releaseHold") {
                EXPECT_TRUE(criterion["worst"]["value"].is_null()) << c.fault;
                EXPECT_EQ(criterion["worst"]["unreached"]["side"], c.side) << c.fault;
                EXPECT_EQ(criterion["worst"]["unreached"]["fallDb"], 20.0) << c.fault;
                EXPECT_NEAR(criterion["worst"]["unreached"]["withinSeconds"].get<double>(), 1.0,
                            0.1)
                    << c.fault;
            }
    }
}
