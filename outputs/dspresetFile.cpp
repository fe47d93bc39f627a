#include "outputs/dspresetFile.h"

#include "analysis/releaseTime.h"
#include "platform/numberText.h"
#include "platform/utf8Text.h"
#include "platform/version.h"

#include <algorithm>

namespace kelvanorix {

namespace {

std::string attribute(const char* name, const std::string& value) {
    return std::string(" ") + name + "=\"" + xmlAttribute(value) + "\"";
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

std::string sampleText(const mappedRecording& r, const std::string& path) {
    std::string text = sampleStart(r, path);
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

std::string xmlAttribute(const std::string& text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const utf8Character character = utf8At(text, at);
        const char c = text[at];
        at += std::max<std::size_t>(character.length, 1);
        if (character.length == 0)
            out += "\xEF\xBF\xBD"; // U+FFFD for a byte that is not text
        else if (!nameCharacter(character.code))
            out += ' ';
        else if (character.length > 1)
            out.append(text, at - character.length, character.length);
        else if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '"')
            out += "&quot;";
        else if (c == '\'')
            out += "&apos;";
        else
            out += c;
    }
    return out;
}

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
    text += "<DecentSampler minVersion=\"1.0.0\">\n"
            "  <ui width=\"812\" height=\"375\">\n"
            "    <tab name=\"main\">\n"
            "      <label x=\"20\" y=\"20\" width=\"772\" height=\"40\" textSize=\"24\"" +
            attribute("text", title) +
            "/>\n"
            "    </tab>\n"
            "  </ui>\n"
            "  <groups>\n";
    for (std::size_t p = 0; p < plan.programs.size(); ++p) {
        std::string samples;
        std::string releases;
        bool tracksVelocity = true;
        int takes = 1;
        for (const mappedRecording& r : recordings)
            if (r.programIndex == static_cast<int>(p)) {
                samples += sampleText(r, samplesFolder + "/" + plan.wavFileName(r.recording));
                if (r.releaseSample)
                    releases += releaseSampleText(r, samplesFolder + "/" +
                                                         plan.releaseFileName(r.recording));
                tracksVelocity = r.tracksVelocity;
                takes = std::max(takes, r.seqLength);
            }
        if (samples.empty())
            continue; // every recording of the program was skipped
        // The player counts the notes of a group, and plays the samples whose place it is.
        const std::string roundRobin =
            takes > 1 ? attribute("seqMode", "round_robin") + attribute("seqLength", takes) : "";
        // Behind key switches, the first program's groups play until a switch says otherwise.
        const std::string common = attribute("ampVelTrack", tracksVelocity ? 1 : 0) + roundRobin +
                                   (switched && p > 0 ? attribute("enabled", "false") : "");
        text += "    <group" + attribute("name", plan.programs[p].baseName) + common + ">\n" +
                samples + "    </group>\n";
        groupsOf[p].push_back(groups++);
        if (!releases.empty()) {
            text += "    <group" + attribute("name", plan.programs[p].baseName + " release") +
                    attribute("trigger", "release") + common + ">\n" + releases + "    </group>\n";
            groupsOf[p].push_back(groups++);
        }
    }
    text += "  </groups>\n";
    if (switched)
        text += switchesText(groupsOf, groups, firstSwitch);
    return text + "</DecentSampler>\n";
}

} // namespace kelvanorix
