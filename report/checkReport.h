#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelvanorix {

// A check's report as the check writes it (BASE.check.json, version 1), read for the pictures
// and the page: only what they show. Times are seconds from the key-down, levels dBFS.

struct checkPlayed {
    std::string format, player, file;
};

struct checkSkipped {
    std::string format, reason;
};

// A release that never came: whose ("plugin", "instrument"), the fall it never made, and what
// the take held after the key-up.
struct checkUnreached {
    std::string side;
    double fallDb = 0, withinSeconds = 0;
};

struct checkWorst {
    std::string note;
    int key = 0;
    int velocity = 0;
    std::optional<double> value; // none with unreached
    std::optional<checkUnreached> unreached;
};

struct checkCriterion {
    std::string criterion, format, unit;
    std::optional<double> tolerance;
    int passed = 0;
    int checked = 0;
    std::optional<checkWorst> worst; // none when no note was checked
};

// One take's level over time, the plugin's and the instrument's, a value every envelope step.
struct checkEnvelope {
    double keyUpSeconds = 0;
    std::vector<double> plugin, instrument;
};

struct checkVelocity {
    int velocity = 0;
    double pluginDb = 0, instrumentDb = 0;
    double pluginBrightness = 0, instrumentBrightness = 0; // share of energy, 0..1
};

// The wave around a loop's first wrap, the plugin's and the instrument's, a value every step.
struct checkWave {
    double fromSeconds = 0, stepSeconds = 0;
    std::vector<double> plugin, instrument;
};

// The loop a note's hold plays: its first pass, the click at its wraps, the wave around them.
struct checkLoop {
    double startSeconds = 0, endSeconds = 0;
    std::optional<double> clickDb;
    std::optional<checkWave> aroundWrap;
};

struct checkNote {
    std::string format, note;
    int key = 0;
    bool root = false;
    std::optional<double> pitchCents;
    double envelopeStepSeconds = 0;
    checkEnvelope tap, hold;
    std::optional<double> stopsSoundingAt;
    std::vector<checkVelocity> velocities;
    std::optional<checkLoop> loop;
    std::vector<std::pair<std::string, bool>> verdicts; // in the check's order of criteria
};

struct checkStructure {
    std::string format, file, zone, problem;
};

struct checkReport {
    std::string instrument, plugin, programName;
    std::optional<int> program;
    std::vector<checkPlayed> played;
    std::vector<checkSkipped> skipped;
    std::vector<checkCriterion> criteria;
    std::vector<checkNote> notes;
    std::vector<checkStructure> structure;
    // The releases' tolerance beside their factor (a criterion's tolerance): none in a report
    // that does not say.
    std::optional<double> releaseSlackSeconds;
};

// Reads and checks a report file. On failure the text says why: the file's error, where the
// JSON is broken, or which field is missing or of the wrong kind ("notes[1].tap.plugin: ...").
struct checkReportReading {
    checkReport report;
    std::string error;
};
checkReportReading readCheckReport(const std::string& path);
// The same, of the report's text already read.
checkReportReading parseCheckReport(const std::string& text);

} // namespace kelvanorix
