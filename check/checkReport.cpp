/*
 * Turns a finished check into two texts: a full JSON report for programs and a short summary for
 * people to read. Both builders only read the result and return a string, so writing it anywhere
 * is the caller's task. The criteria are taken as already tallied, so summarize has to run first;
 * without it the JSON list is empty and the summary shows bare format headings. Small helpers each
 * turn one part into JSON and nest into each other, from single figures through takes and loops up
 * to whole notes. Missing measurements become null in the JSON, so a reader can tell them from a
 * measured zero.
 */
#include "check/checkReport.h"

#include "record/noteNames.h"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace kelvanorix {

namespace {

using nlohmann::json;

// The mask keeps the index within 0 to 127 whatever key comes in, so 128 would give the name of
// key 0. The string is built from a bare pointer, so the table's entries must end in a zero
// character.
std::string nameOf(int key) {
    return noteNames[static_cast<std::size_t>(key & 127)].data();
}

// Figures to a precision a reader needs, so that the file stays small.
double rounded(double value, double step = 0.001) {
    // Rounds to the nearest multiple of step, halves away from zero: 0.0126 at step 0.001 is 12.6
    // steps, becomes 13 and returns as 0.013. step must not be zero.
    return std::round(value / step) * step;
}

// Both branches are wrapped in json because the conditional needs one common type. The field stays
// in the report even when there is no figure.
json optionalJson(const std::optional<double>& value) {
    return value ? json(rounded(*value)) : json(nullptr);
}

json envelopeJson(const std::vector<float>& levels) {
    // Starting from an explicit array makes an empty envelope come out as [] rather than null.
    json values = json::array();
    for (const float level : levels)
        values.push_back(rounded(level, 0.01));
    return values;
}

json releaseJson(const releasePair& release) {
    return {{"plugin", optionalJson(release.plugin)},
            {"instrument", optionalJson(release.instrument)}};
}

json takeJson(const takeFigures& take) {
    return {{"seconds", rounded(take.seconds)},
            {"plugin", envelopeJson(take.plugin)},
            {"instrument", envelopeJson(take.instrument)},
            {"release20", releaseJson(take.release20)},
            {"release60", releaseJson(take.release60)}};
}

// Uses a finer step than the envelopes, as samples are small numbers: 0.0042 would shrink to 0 at
// the envelopes' 0.01 but is kept whole here.
json waveJson(const std::vector<float>& samples) {
    json wave = json::array();
    for (const float sample : samples)
        wave.push_back(rounded(sample, 0.0001));
    return wave;
}

// Gives null for a note without a loop. Times are rounded to 0.00001 s, because one sample at
// 48000 Hz lasts about 0.00002 s and the default millisecond step would blur the loop points by
// dozens of samples.
json loopJson(const std::optional<loopFigures>& loop, int rate) {
    if (!loop)
        return nullptr;
    // Stays null unless the instrument's samples around the wrap were kept; only that list is
    // tested, and the plugin's is written as it is.
    json around = nullptr;
    // The step between samples is left unrounded: 1/48000 is about 0.0000208, which the default
    // rounding would turn into 0. The 1.0 also keeps the division from being done in integers.
    if (!loop->instrumentAround.empty())
        around = {{"fromSeconds", rounded(loop->aroundFromSeconds, 0.00001)},
                  {"stepSeconds", 1.0 / rate},
                  {"plugin", waveJson(loop->pluginAround)},
                  {"instrument", waveJson(loop->instrumentAround)}};
    return {{"startSeconds", rounded(loop->startSeconds, 0.00001)},
            {"endSeconds", rounded(loop->endSeconds, 0.00001)},
            {"clickDb", optionalJson(loop->clickDb)},
            {"aroundWrap", around}};
}

json noteJson(const checkedNote& note, double envelopeStep, int rate) {
    // The hold is built as a plain take first, then given the two figures that only a held note
    // has.
    json hold = takeJson(note.hold);
    hold["heldP95Db"] = optionalJson(note.heldP95Db);
    hold["stopsSoundingAt"] = optionalJson(note.stopsSoundingAt);
    json velocities = json::array();
    for (const velocityFigures& v : note.velocities)
        velocities.push_back({{"velocity", v.velocity},
                              {"pluginDb", rounded(v.pluginDb, 0.01)},
                              {"instrumentDb", rounded(v.instrumentDb, 0.01)},
                              {"pluginBrightness", optionalJson(v.pluginBrightness)},
                              {"instrumentBrightness", optionalJson(v.instrumentBrightness)}});
    // Verdicts are keyed by criterion name, so a name must occur once per note; a second verdict
    // of the same name would replace the first.
    json verdicts = json::object();
    for (const checkedNote::verdict& v : note.verdicts)
        verdicts[v.criterion] = v.passed;
    return {{"format", note.format},
            {"key", note.key},
            {"note", nameOf(note.key)},
            {"root", note.root},
            {"pitchCents", optionalJson(note.pitchCents)},
            {"envelopeStepSeconds", envelopeStep},
            {"tap", takeJson(note.tap)},
            {"hold", hold},
            {"velocities", velocities},
            {"loop", loopJson(note.loop, rate)},
            {"verdicts", verdicts}};
}

} // namespace

std::string checkReportJson(const checkResult& result) {
    const checkTolerances& t = result.tolerances;
    // Key order here does not shape the file, since nlohmann's default json object sorts its keys.
    // Tolerances are written unrounded, as the limits the figures were judged by.
    json report = {{"version", 1},
                   {"instrument", result.instrument},
                   {"plugin", result.plugin},
                   {"program", result.program},
                   {"programName", result.programName},
                   {"rate", result.rate},
                   {"tolerances",
                    {{"pitchCents", t.pitchCents},
                     {"levelDb", t.levelDb},
                     {"stepDb", t.stepDb},
                     {"brightnessDb", t.brightnessDb},
                     {"heldDb", t.heldDb},
                     {"releaseFactor", t.releaseFactor},
                     {"releaseSlackSeconds", t.releaseSlackSeconds},
                     {"loopClickDb", t.loopClickDb}}}};
    json played = json::array();
    for (const playedFormat& p : result.played)
        played.push_back({{"format", p.format}, {"player", p.player}, {"file", p.file}});
    json skipped = json::array();
    for (const skippedFormat& s : result.skipped)
        skipped.push_back({{"format", s.format}, {"reason", s.reason}});
    json criteria = json::array();
    for (const criterionSummary& c : result.criteria) {
        // Stays null when the criterion has no worst verdict, which the summary words as "not
        // checked".
        json worst = nullptr;
        if (c.worst) {
            // A fall that never came has no figure, so value is null and unreached says which side
            // failed to fall, by how much and within what time.
            const std::optional<unreachedFall>& never = c.worst->unreached;
            worst = {{"note", nameOf(c.worstKey)},
                     {"key", c.worstKey},
                     {"velocity", c.worst->velocity},
                     {"value", never ? json(nullptr) : json(rounded(c.worst->value))},
                     {"unreached", never ? json{{"side", never->side},
                                                {"fallDb", never->fallDb},
                                                {"withinSeconds", rounded(never->withinSeconds)}}
                                         : json(nullptr)}};
        }
        criteria.push_back({{"criterion", c.criterion},
                            {"format", c.format},
                            {"unit", c.unit},
                            {"tolerance", c.tolerance},
                            {"passed", c.passed},
                            {"checked", c.checked},
                            {"worst", worst}});
    }
    json notes = json::array();
    for (const checkedNote& note : result.notes)
        notes.push_back(noteJson(note, result.envelopeStepSeconds, result.rate));
    report["played"] = played;
    report["skipped"] = skipped;
    report["criteria"] = criteria;
    report["notes"] = notes;
    json structure = json::array();
    for (const structureFinding& s : result.structure)
        structure.push_back(
            {{"format", s.format}, {"file", s.file}, {"zone", s.zone}, {"problem", s.problem}});
    report["structure"] = structure;
    // Indents by one space per level. dump throws on strings that are not valid UTF-8, so names
    // and paths in the result must be.
    return report.dump(1) + "\n";
}

std::string checkSummaryText(const checkResult& result) {
    std::string text;
    char line[256];
    for (const playedFormat& p : result.played) {
        std::snprintf(line, sizeof line, "check %s (%s):\n", p.file.c_str(), p.player.c_str());
        text += line;
        // Criteria of all formats share one list, so each played format picks out its own; those
        // of a format that was not played are not printed.
        for (const criterionSummary& c : result.criteria) {
            if (c.format != p.format)
                continue;
            // This test must come first, as the last branch reads through c.worst.
            if (!c.worst) {
                std::snprintf(line, sizeof line, "  %-13s not checked\n", c.criterion.c_str());
            } else if (c.criterion == "stopsSounding" && c.passed == c.checked) {
                // Where a note stopped is its figure; a note that never stopped has none.
                std::snprintf(line, sizeof line,
                              "  %-13s ok   %d of %d pass; none stops while the plugin sounds\n",
                              c.criterion.c_str(), c.passed, c.checked);
            } else {
                // A velocity of 0 or below adds nothing to the line, while 100 adds " v100" after
                // the note name.
                const std::string velocity =
                    c.worst->velocity > 0 ? " v" + std::to_string(c.worst->velocity) : "";
                char figure[96];
                if (const std::optional<unreachedFall>& never = c.worst->unreached)
                    std::snprintf(figure, sizeof figure, "the %s never fell %.0f dB within %.1f s",
                                  never->side.c_str(), never->fallDb, never->withinSeconds);
                else
                    std::snprintf(figure, sizeof figure, "%+.2f %s", c.worst->value,
                                  c.unit.c_str());
                // The name column is 13 wide, just the length of "stopsSounding", and "ok" is
                // padded to the length of "FAIL" so that the counts line up.
                std::snprintf(line, sizeof line, "  %-13s %s %d of %d pass; worst %s%s: %s\n",
                              c.criterion.c_str(), c.passed == c.checked ? "ok  " : "FAIL",
                              c.passed, c.checked, nameOf(c.worstKey).c_str(), velocity.c_str(),
                              figure);
            }
            text += line;
        }
    }
    for (const skippedFormat& s : result.skipped) {
        std::snprintf(line, sizeof line, "check skipped %s: %s\n", s.format.c_str(),
                      s.reason.c_str());
        text += line;
    }
    // With a single file there is nothing to compare, so agreement is claimed only from two files
    // up and with no findings.
    if (result.structureFiles > 1 && result.structure.empty())
        text += "check zones: the " + std::to_string(result.structureFiles) +
                " instrument files hold the same zones\n";
    // The first differences in full, the rest counted: the report holds them all.
    constexpr std::size_t shown = 8;
    // The smaller of the two counts bounds the loop, so a list shorter than 8 is not read past its
    // end.
    for (std::size_t i = 0; i < std::min(shown, result.structure.size()); ++i) {
        const structureFinding& s = result.structure[i];
        // A finding without a zone drops the zone and its separator, leaving the file followed
        // directly by the problem.
        text += "check zones FAIL " + s.format + " " + s.file + (s.zone.empty() ? "" : ": ") +
                s.zone + ": " + s.problem + "\n";
    }
    // With 11 findings, 8 are printed and this line counts 3 more. The test also keeps the
    // unsigned subtraction from wrapping round when there are fewer than 8.
    if (result.structure.size() > shown)
        text += "check zones FAIL: " + std::to_string(result.structure.size() - shown) +
                " more differences in the report\n";
    return text;
}

} // namespace kelvanorix
