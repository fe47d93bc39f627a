#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kelvanorix {

// One note as heard, the plugin's or a player's, at the check's rate: its first channel, its
// second (none for a mono sound), and where its key went up. Levels are of both channels;
// pitch and brightness of the first.
struct noteTake {
    std::vector<float> samples;
    std::vector<float> second;
    long long noteOffFrame = 0;
};

// What the check plays at each test key: a tap and a hold at the loudest velocity, and a tap at
// each velocity (the tap at the loudest is one of them).
struct checkPlan {
    std::vector<int> keys;       // rising
    std::vector<bool> roots;     // of each key: a sampled root, or a key between roots
    std::vector<int> velocities; // rising, the last the loudest
    // The loudest velocity recorded, among velocities: where the player's gain is calibrated.
    int calibrationVelocity = 127;
    double tapSeconds = 0.3;
    double holdSeconds = 8.0;
    int rate = 44100;
};

// The test keys of a dump's recorded roots: each root, and the key halfway between two
// neighbours more than a semitone apart. Velocities 1, 9, 17, ... and 127, and the loudest the
// dump recorded.
checkPlan planFor(const std::vector<int>& roots, int rate, int loudest = 127);

// The sustain loop of the zone an instrument plays a key's hold from, in frames of its sample
// (recorded at the check's rate at rootKey, tuned tuneCents): from start up to, not including,
// end. A player reads the sample faster or slower by the key's distance from the root, so the
// hold wraps at end, then every loop length, on that scale.
struct heldLoop {
    int rootKey = 60;
    double tuneCents = 0.0;
    long long start = 0;
    long long end = 0;
};

// The plugin's takes at a key, in the order of the plan's velocities, and its hold.
struct keyTakes {
    std::vector<noteTake> taps;
    noteTake hold;
};

// Where the plugin's takes come from: the plugin itself, recorded as a dump records.
class referenceSource {
public:
    virtual ~referenceSource() = default;
    // none, with failure() saying why, when the plugin could not be recorded.
    virtual std::optional<keyTakes> takesAt(int key, const checkPlan& plan) = 0;
    virtual std::string failure() const = 0;
};

// An instrument played in a player, the way the plugin was: key down at velocity, key up at
// noteOffFrame, frames in all.
class notePlayer {
public:
    virtual ~notePlayer() = default;
    // none, with failure() saying why, when the player could not play it.
    virtual std::optional<noteTake> play(int key, int velocity, long long noteOffFrame,
                                         long long frames) = 0;
    virtual std::string failure() const = 0;
    // Its name as the report gives it: "FluidSynth 2.3.1".
    virtual std::string name() const = 0;
};

} // namespace kelvanorix
