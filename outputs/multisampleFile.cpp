/*
 * Builds the XML that maps a dump's recordings for a multisample player, as one string put
 * together from top to bottom. multisampleText writes the title and library texts, then one group
 * per take, then has sampleText write each recording. The samples refer to the groups by number,
 * so the two loops must agree on the order of the takes.
 */
#include "outputs/multisampleFile.h"

#include "outputs/xmlText.h"
#include "platform/numberText.h"
#include "platform/version.h"

#include <algorithm>

namespace kelvanorix {

namespace {

// An empty text gives a self-closing element, so the tag is there even when nothing is known for
// it.
std::string element(const char* name, const std::string& text) {
    if (text.empty())
        return std::string("    <") + name + "/>\n";
    return std::string("    <") + name + ">" + xmlAttribute(text) + "</" + name + ">\n";
}

std::string number(long long value) {
    return std::to_string(value);
}

std::string sampleText(const dumpPlan& plan, const mappedRecording& r) {
    const valueRange keys = r.keyRange ? r.keys : valueRange{0, 127};
    // Groups are numbered from 0 and takes from 1: a recording with seqPosition 2 goes into group
    // 1, the second one multisampleText writes.
    std::string text =
        "    <sample" + xmlPair("file", plan.wavFileName(r.recording)) + xmlPair("gain", "0.00") +
        xmlPair("group", number(r.seqPosition - 1)) + xmlPair("sample-start", "0.000") +
        xmlPair("sample-stop", pointText(static_cast<double>(r.frames), 3)) +
        xmlPair("tune", "0.0") +
        xmlPair("zone-logic", r.seqLength > 1 ? "round-robin" : "always-play") + ">\n";
    text += "        <key" + xmlPair("root", number(r.rootKey)) + xmlPair("low", number(keys.lo)) +
            xmlPair("high", number(keys.hi)) + xmlPair("track", "1.0") + xmlPair("tune", "0.0") +
            "/>\n";
    // The format's lowest velocity is 1: a note at 0 is a note-off.
    text += "        <velocity" + xmlPair("low", number(std::max(r.velocities.lo, 1))) +
            xmlPair("high", number(r.velocities.hi)) + "/>\n";
    // The loop's end is the frame after its last, and stop takes it unchanged, just as sample-stop
    // takes the frame count: a loop over frames 1000 to 4999 has start 1000 and stop 5000.
    if (r.loop)
        text += "        <loop" + xmlPair("mode", "loop") +
                xmlPair("start", pointText(static_cast<double>(r.loop->start), 3)) +
                xmlPair("stop", pointText(static_cast<double>(r.loop->end), 3)) +
                xmlPair("fade", "0.00") + "/>\n";
    else
        text += "        <loop" + xmlPair("mode", "off") + xmlPair("start", "0.000") +
                xmlPair("stop", pointText(static_cast<double>(r.frames), 3)) + "/>\n";
    return text + "    </sample>\n";
}

} // namespace

std::string multisampleText(const dumpPlan& plan, const std::vector<mappedRecording>& recordings,
                            const std::string& title, const libraryTexts& texts) {
    std::string description = texts.comment;
    if (!texts.copyright.empty())
        description += (description.empty() ? "" : " ") + texts.copyright;
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<multisample" +
                       xmlPair("name", title) + ">\n" + element("generator", softwareName) +
                       element("category", "") + element("creator", texts.author) +
                       element("description", description) + "    <keywords/>\n";
    // Starts at 1 so that there is a group even without recordings; the longest round robin
    // decides the count, and recordings with fewer takes use just the first groups.
    int takes = 1;
    for (const mappedRecording& r : recordings)
        takes = std::max(takes, r.seqLength);
    // Written in rising order of take, because a group's place in the file is the number the
    // samples give.
    for (int take = 1; take <= takes; ++take)
        text += "    <group" +
                xmlPair("name", take == 1 ? title : title + " take " + std::to_string(take)) +
                "/>\n";
    for (const mappedRecording& r : recordings)
        text += sampleText(plan, r);
    return text + "</multisample>\n";
}

} // namespace kelvanorix
