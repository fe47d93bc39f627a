#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kelvanorix {

// The named tolerances a check judges by, as the README states them.
struct checkTolerances {
    double pitchCents = 3.0;
    double levelDb = 1.5;
    double stepDb = 1.0;
    double brightnessDb = 2.0;
    double heldDb = 3.0;
    double releaseFactor = 1.5;
    double releaseSlackSeconds = 0.1;
    double loopClickDb = 6.0;     // the bend at a loop's wrap above that of the looped stretch
    int lowestLevelVelocity = 20; // level and step are judged from this velocity up
};

// The criteria a check judges, in the order the report gives them.
inline const std::vector<std::string> checkCriteria = {
    "pitch",      "level",       "step",       "brightness",   "held",
    "releaseTap", "releaseHold", "loopClicks", "stopsSounding"};

struct releasePair {
    std::optional<double> plugin; // seconds after the key-up, none: never within the take
    std::optional<double> instrument;
};

// A fall a release never made within its take: whose it was, how far, and how long the take held
// after the key-up.
struct unreachedFall {
    std::string side; // "plugin" or "instrument"
    double fallDb = 20.0;
    double withinSeconds = 0.0;
};

struct takeFigures {
    double seconds = 0.0; // the key-down time
    std::vector<float> plugin;
    std::vector<float> instrument; // with the player's gain taken out
    releasePair release20;
    releasePair release60;
};

struct velocityFigures {
    int velocity = 0;
    double pluginDb = 0.0;
    double instrumentDb = 0.0;
    std::optional<double> pluginBrightness;
    std::optional<double> instrumentBrightness;
};

// The loop a note's hold plays: its first pass, in seconds of the hold, the click at its wraps
// while the key is held (none: no wrap there to judge), and the wave around the first wrap, the
// instrument's (the player's gain taken out) and the plugin's at the same time, at the check's
// rate; no wave when the hold ends first.
struct loopFigures {
    double startSeconds = 0.0;
    double endSeconds = 0.0;
    std::optional<double> clickDb;
    double aroundFromSeconds = 0.0; // where the waves start
    std::vector<float> pluginAround;
    std::vector<float> instrumentAround;
};

// One test key of one format, and each criterion's verdict on it (none: not judged there).
struct checkedNote {
    std::string format;
    int key = 0;
    bool root = false;
    std::optional<double> pitchCents;
    takeFigures tap;
    takeFigures hold;
    std::optional<double> heldP95Db;
    std::optional<double> stopsSoundingAt;
    std::vector<velocityFigures> velocities;
    std::optional<loopFigures> loop; // none: its zone does not loop
    // Of each criterion: the verdict, and the figure it was judged by (the worst of the note's).
    struct verdict {
        std::string criterion;
        bool passed = true;
        double value = 0.0; // none with unreached
        int velocity = 0;
        // A release that never came: one side never fell so far within what the take held.
        std::optional<unreachedFall> unreached;
    };
    std::vector<verdict> verdicts;
};

struct criterionSummary {
    std::string criterion;
    std::string format;
    std::string unit;
    double tolerance = 0.0;
    int passed = 0;
    int checked = 0;
    // The note that did worst: the key, its velocity and the figure.
    std::optional<checkedNote::verdict> worst;
    int worstKey = 0;
};

struct playedFormat {
    std::string format;
    std::string player;
    std::string file;
};
struct skippedFormat {
    std::string format;
    std::string reason;
};
// A zone of an instrument file that differs from the same zone of the others (the SFZ's).
struct structureFinding {
    std::string format;
    std::string file; // from the dump's folder
    std::string zone;
    std::string problem;
};

// What a check found: the formats played and skipped, every note, each criterion's tally.
struct checkResult {
    std::string instrument;
    std::string plugin;
    int program = -1;
    std::string programName;
    int rate = 44100;
    checkTolerances tolerances;
    std::vector<playedFormat> played;
    std::vector<skippedFormat> skipped;
    std::vector<checkedNote> notes;
    std::vector<criterionSummary> criteria;
    // Every format's zones against the others': none when they hold the same instrument.
    std::vector<structureFinding> structure;
    int structureFiles = 0; // the instrument files compared
    double envelopeStepSeconds = 0.01;
    bool stopped = false; // asked to stop before it was through: nothing was reported

    // Whether every criterion checked passed everywhere, and every format holds the same zones.
    bool passed() const;
};

} // namespace kelvanorix
