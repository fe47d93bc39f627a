#include "outputs/dspresetFile.h"

#include "outputs/xmlText.h"
#include "platform/utf8Text.h"

#include "analysis/releaseTime.h"
#include "platform/numberText.h"
#include "platform/version.h"

#include <algorithm>
#include <cmath>

namespace kelvanorix {

namespace {

std::string attribute(const char* name, const std::string& value) {
    return xmlPair(name, value);
}

std::string attribute(const char* name, long long value) {
    return attribute(name, std::to_string(value));
}

// A sample element's path, keys and velocities.
std::string sampleStart(const mappedRecording& r, const std::string& path) {
    std::string text = "      <sample" + attribute("path", path) + attribute("rootNote", r.rootKey);
    if (r.keyRange)
        text += attribute("loNote", r.keys.lo) + attribute("hiNote", r.keys.hi);
    return text + attribute("loVel", r.velocities.lo) + attribute("hiVel", r.velocities.hi);
}

// The sample a key-up starts: the recording's release, played once.
std::string releaseSampleText(const mappedRecording& r, const std::string& path) {
    std::string text = sampleStart(r, path) + attribute("loopEnabled", "false");
    if (r.seqLength > 1)
        text += attribute("seqPosition", r.seqPosition);
    return text + "/>\n";
}

// The gain the player's velocity tracking gives at velocity: 1 - track + track * velocity / 127.
double trackedGain(double track, int velocity) {
    return 1.0 - track + track * velocity / 127.0;
}

// The tracking (0 to 1, in hundredths) that follows the measured curves of recordings best, in
// dB; each sample's volume then makes up for what the tracking takes from its own velocity.
double fittedTracking(const std::vector<const mappedRecording*>& recordings) {
    double best = 0.0;
    double leastError = -1.0;
    for (int hundredths = 0; hundredths <= 100; ++hundredths) {
        const double track = hundredths / 100.0;
        double error = 0.0;
        for (const mappedRecording* r : recordings)
            for (const velocityPoint& p : r->velocityCurve) {
                const double played = 20.0 * std::log10(trackedGain(track, p.velocity) /
                                                        trackedGain(track, r->velocity));
                error += (played - p.decibels) * (played - p.decibels);
            }
        if (leastError < 0.0 || error < leastError) {
            leastError = error;
            best = track;
        }
    }
    return best;
}

std::string sampleText(const mappedRecording& r, const std::string& path, double track) {
    std::string text = sampleStart(r, path);
    if (const double makeUp = -20.0 * std::log10(trackedGain(track, r.velocity));
        !r.velocityCurve.empty() && makeUp > 0.005)
        text += attribute("volume", numberText(makeUp, 4) + "dB");
    // The loop's seam is crossfaded in the audio already: a crossfade of the player's own would
    // fade it a second time (a swell at every pass). It plays on after the key-up, as the
    // release envelope takes it down.
    if (r.loop)
        text += attribute("loopStart", r.loop->start) + attribute("loopEnd", r.loop->end - 1) +
                attribute("loopEnabled", "true") + attribute("loopDuringRelease", "true");
    else
        text += attribute("loopEnabled", "false");
    if (const double release = r.releaseFor(sfzReleaseDecibels); release > 0.0)
        text += attribute("release", numberText(release, 4));
    if (r.seqLength > 1)
        text += attribute("seqPosition", r.seqPosition);
    return text + "/>\n";
}

// text as an XML comment holds it: characters no name may hold and bytes that are not text as
// spaces, and no "--" (which would end the comment).
std::string xmlComment(const std::string& text) {
    std::string out;
    for (const char c : cleanName(text, ' ')) {
        if (c == '-' && !out.empty() && out.back() == '-')
            out += ' ';
        out += c;
    }
    return out;
}

// A knob at x of the instrument's panel, from 0 to most, at value, driving parameter of the
// amplifier of every sample.
std::string knobText(int x, const char* label, double most, double value, const char* parameter) {
    return "      <labeled-knob" + attribute("x", x) + attribute("y", 120) +
           attribute("width", 90) + attribute("height", 110) + attribute("parameterName", label) +
           attribute("label", label) + attribute("textColor", "FFEEEEEE") +
           attribute("trackForegroundColor", "FFE0A040") +
           attribute("trackBackgroundColor", "66999999") + attribute("valueType", "float") +
           attribute("minValue", "0") + attribute("maxValue", numberText(most, 4)) +
           attribute("value", numberText(value, 4)) +
           attribute("defaultValue", numberText(value, 4)) +
           ">\n        <binding type=\"amp\" level=\"instrument\" position=\"0\"" +
           attribute("parameter", parameter) + "/>\n      </labeled-knob>\n";
}

// The one release time every sample has (within a tenth), which a knob may then set for all;
// 0 when they differ (a knob would lose what was measured for each) or some have none.
double sharedRelease(const std::vector<mappedRecording>& recordings) {
    std::vector<double> releases;
    for (const mappedRecording& r : recordings) {
        if (r.releaseSample)
            return 0.0; // its release is the recording's: the envelope only crossfades
        releases.push_back(r.releaseFor(sfzReleaseDecibels));
    }
    if (releases.empty())
        return 0.0;
    const auto [least, most] = std::minmax_element(releases.begin(), releases.end());
    return *least > 0.0 && *most <= 1.1 * *least ? *most : 0.0;
}

// The panel: the title on a dark background, and knobs for the volume, the attack and, where
// one release serves every sample, the release. Each knob starts where the samples are, so
// that the instrument sounds as recorded until one is turned.
std::string uiText(const std::string& title, const std::vector<mappedRecording>& recordings) {
    std::string text =
        "  <ui width=\"812\" height=\"375\" bgColor=\"FF1E2430\">\n"
        "    <tab name=\"main\">\n"
        "      <label x=\"20\" y=\"20\" width=\"772\" height=\"40\" textSize=\"24\"" +
        attribute("textColor", "FFEEEEEE") + attribute("text", title) + "/>\n" +
        knobText(20, "Volume", 1.0, 1.0, "AMP_VOLUME") +
        knobText(120, "Attack", 4.0, 0.0, "ENV_ATTACK");
    if (const double release = sharedRelease(recordings); release > 0.0)
        text += knobText(220, "Release", std::max(10.0, 2.0 * release), release, "ENV_RELEASE");
    return text + "    </tab>\n  </ui>\n";
}

// Key switches: key firstSwitch + p enables the groups of program p and no other.
std::string switchesText(const std::vector<std::vector<int>>& groupsOf, int groups,
                         int firstSwitch) {
    std::string text = "  <midi>\n";
    for (std::size_t p = 0; p < groupsOf.size(); ++p) {
        text += "    <note" + attribute("note", firstSwitch + static_cast<int>(p)) + ">\n";
        for (int g = 0; g < groups; ++g) {
            const bool mine =
                std::find(groupsOf[p].begin(), groupsOf[p].end(), g) != groupsOf[p].end();
            text += "      <binding type=\"general\" level=\"group\"" + attribute("position", g) +
                    " parameter=\"ENABLED\" translation=\"fixed_value\"" +
                    attribute("translationValue", mine ? "true" : "false") + "/>\n";
        }
        text += "    </note>\n";
    }
    return text + "  </midi>\n";
}

} // namespace

namespace {

// The group of recordings named name (and its release group, with release samples), as
// enable says; each group written is numbered in groups and listed in mine.
std::string groupText(const dumpPlan& plan, const std::vector<const mappedRecording*>& recordings,
                      const std::string& samplesFolder, const std::string& name,
                      const std::string& enable, std::vector<int>& mine, int& groups) {
    const bool measured = std::any_of(recordings.begin(), recordings.end(),
                                      [](auto r) { return !r->velocityCurve.empty(); });
    const double track = measured ? fittedTracking(recordings)
                         : !recordings.empty() && !recordings.front()->tracksVelocity ? 0.0
                                                                                      : 1.0;
    std::string samples;
    std::string releases;
    int takes = 1;
    for (const mappedRecording* r : recordings)
        takes = std::max(takes, r->seqLength);
    // The group counts its notes for every sample in it: a note with fewer takes kept than the
    // group's count plays them again in the turns it lacks, rather than fall silent in them.
    for (const mappedRecording* r : recordings)
        for (int turn = r->seqPosition; turn <= takes; turn += std::max(r->seqLength, 1)) {
            mappedRecording inTurn = *r;
            inTurn.seqPosition = turn;
            inTurn.seqLength = takes;
            samples +=
                sampleText(inTurn, samplesFolder + "/" + plan.wavFileName(r->recording), track);
            if (r->releaseSample)
                releases += releaseSampleText(inTurn, samplesFolder + "/" +
                                                          plan.releaseFileName(r->recording));
        }
    if (samples.empty())
        return {}; // every recording of the program was skipped
    // The player counts the notes of a group, and plays the samples whose place it is.
    const std::string roundRobin =
        takes > 1 ? attribute("seqMode", "round_robin") + attribute("seqLength", takes) : "";
    const std::string common = attribute("ampVelTrack", numberText(track, 3)) + roundRobin + enable;
    std::string text =
        "    <group" + attribute("name", name) + common + ">\n" + samples + "    </group>\n";
    mine.push_back(groups++);
    if (!releases.empty()) {
        text += "    <group" + attribute("name", name + " release") +
                attribute("trigger", "release") + common + ">\n" + releases + "    </group>\n";
        mine.push_back(groups++);
    }
    return text;
}

} // namespace

std::string dspresetText(const dumpPlan& plan, const std::vector<mappedRecording>& recordings,
                         const std::string& samplesFolder, const std::string& title,
                         const libraryTexts& texts, int firstSwitch) {
    const bool switched = firstSwitch >= 0 && plan.programs.size() > 1;
    std::vector<std::vector<int>> groupsOf(plan.programs.size()); // by program, for the switches
    int groups = 0;
    std::string text = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") +
                       "<!-- Written by " + softwareName + ": one sample per recording. -->\n";
    for (const auto& [label, value] : libraryLines(texts))
        text += "<!-- " + xmlComment(label + ": " + value) + " -->\n";
    text += "<DecentSampler minVersion=\"1.0.0\">\n" + uiText(title, recordings) + "  <groups>\n";
    for (std::size_t p = 0; p < plan.programs.size(); ++p)
        for (std::size_t layer = 0; layer < plan.layers.size(); ++layer) {
            // A measured velocity response gives each layer a group, with a tracking of its own.
            std::vector<const mappedRecording*> members;
            for (const mappedRecording& r : recordings)
                if (r.programIndex == static_cast<int>(p) &&
                    (r.velocityCurve.empty() ||
                     plan.recordings[r.recording].layer == static_cast<int>(layer)))
                    members.push_back(&r);
            const bool measured = std::any_of(members.begin(), members.end(),
                                              [](auto r) { return !r->velocityCurve.empty(); });
            if (!measured && layer > 0)
                break; // one group holds every layer
            const std::string name =
                plan.programs[p].baseName + (measured && plan.layers.size() > 1
                                                 ? " v" + std::to_string(plan.layers[layer])
                                                 : "");
            text += groupText(plan, members, samplesFolder, name,
                              switched && p > 0 ? attribute("enabled", "false") : "", groupsOf[p],
                              groups);
        }
    text += "  </groups>\n";
    if (switched)
        text += switchesText(groupsOf, groups, firstSwitch);
    return text + "</DecentSampler>\n";
}

} // namespace kelvanorix
