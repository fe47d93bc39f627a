/*
 * Builds an MPC keygroup program as one string, from the outside in. xpmText groups the recordings
 * by key range and sorts each group by velocity, keygroupText writes a group with its shared
 * envelope, and layerText writes each slot, all through element, which escapes the text values. No
 * limit is checked while writing: mpcLimitProblem answers that separately and has to be asked
 * beforehand.
 */
#include "outputs/xpmFile.h"

#include "outputs/xmlText.h"
#include "platform/numberText.h"

#include <algorithm>
#include <map>
#include <utility>

namespace kelvanorix {

namespace {

// Only text is escaped; name goes into both tags as it is, so it must already be a valid XML name.
std::string element(int indent, const char* name, const std::string& text) {
    return std::string(static_cast<std::size_t>(indent), ' ') + "<" + name + ">" +
           xmlAttribute(text) + "</" + name + ">\n";
}

// A literal 0 picks this overload: int to long long is a standard conversion, which beats building
// a string from a null pointer.
std::string element(int indent, const char* name, long long value) {
    return element(indent, name, std::to_string(value));
}

// The length test leaves a name that is nothing but ".wav" whole instead of making it empty.
std::string sampleName(const dumpPlan& plan, const mappedRecording& r) {
    std::string name = plan.wavFileName(r.recording);
    if (name.size() > 4 && name.ends_with(".wav"))
        name.resize(name.size() - 4);
    return name;
}

// Writes one slot, numbered from 1; a null r gives an inactive one.
std::string layerText(int number, const dumpPlan& plan, const mappedRecording* r) {
    constexpr int in = 12;
    std::string text = "          <Layer number=\"" + std::to_string(number) + "\">\n";
    if (!r) // an empty slot, as the MPC writes its own
        return text + element(in, "Active", "False") + element(in, "VelStart", 0) +
               element(in, "VelEnd", 127) + element(in, "RootNote", 0) +
               element(in, "SampleName", "") + element(in, "SampleFile", "") +
               "          </Layer>\n";
    // A loop from 1000 to 30000 in a 48000-frame recording gives LoopStart 1000 and both SampleEnd
    // and LoopEnd 30000, so the tail past the loop is not played. Without a loop the same fields
    // hold 0 and 48000, and SliceLoop 0 marks the difference.
    const long long end = r->loop ? r->loop->end : r->frames;
    const long long loopStart = r->loop ? r->loop->start : 0;
    text += element(in, "Active", "True") + element(in, "Volume", "1.000000") +
            element(in, "Pan", "0.500000") + element(in, "Pitch", "0.000000") +
            element(in, "TuneCoarse", 0) + element(in, "TuneFine", 0) +
            element(in, "VelStart", r->velocities.lo) + element(in, "VelEnd", r->velocities.hi) +
            element(in, "SampleStart", 0) + element(in, "SampleEnd", end) +
            element(in, "LoopStart", loopStart) + element(in, "LoopEnd", end) +
            element(in, "LoopCrossfadeLength", 0) + element(in, "LoopTune", 0) +
            element(in, "RootNote", r->rootKey + 1) + element(in, "KeyTrack", "False") +
            element(in, "SampleName", sampleName(plan, *r)) + element(in, "SampleFile", "") +
            element(in, "SliceIndex", 128) + element(in, "Direction", 0) +
            element(in, "Offset", 0) + element(in, "SliceStart", 0) + element(in, "SliceEnd", end) +
            element(in, "SliceLoopStart", loopStart) + element(in, "SliceLoop", r->loop ? 1 : 0) +
            element(in, "SliceLoopCrossFadeLength", 0);
    return text + "          </Layer>\n";
}

// The keygroup of one note's keys: its layers from the softest.
std::string keygroupText(int number, const dumpPlan& plan,
                         const std::vector<const mappedRecording*>& layers) {
    constexpr int in = 8;
    // layers must not be empty. Any of them could supply the keys, as xpmText groups by that very
    // range.
    const mappedRecording& first = *layers.front();
    const valueRange keys = first.keyRange ? first.keys : valueRange{0, 127};
    // The envelope belongs to the keygroup, not to a layer, so the longest release among the
    // layers is taken and none is cut short. As a share of mpcReleaseSeconds, 2.5 seconds becomes
    // 0.25, and 14 seconds is held at 1.
    double release = 0.0;
    for (const mappedRecording* r : layers)
        release = std::max(release, r->releaseFor(60.0));
    std::string text =
        "      <Instrument number=\"" + std::to_string(number) + "\">\n" +
        element(in, "LowNote", keys.lo) + element(in, "HighNote", keys.hi) +
        element(in, "VolumeAttack", "0.000000") + element(in, "VolumeHold", "0.000000") +
        element(in, "VolumeDecay", "0.000000") + element(in, "VolumeSustain", "1.000000") +
        element(in, "VolumeRelease", pointText(std::min(release / mpcReleaseSeconds, 1.0), 6)) +
        "        <Layers>\n";
    // All mpcMostLayers slots are written: with two layers, slots 3 and 4 get null and come out
    // inactive. Layers past the last slot would be dropped silently.
    for (int slot = 0; slot < mpcMostLayers; ++slot)
        text += layerText(slot + 1, plan,
                          slot < static_cast<int>(layers.size())
                              ? layers[static_cast<std::size_t>(slot)]
                              : nullptr);
    return text + "        </Layers>\n      </Instrument>\n";
}

} // namespace

// Exactly 128 notes or 4 layers still fit. When both counts are too high, only the notes are
// reported.
std::string mpcLimitProblem(std::size_t notes, std::size_t layers) {
    if (notes > static_cast<std::size_t>(mpcMostKeygroups))
        return "An MPC keygroup program holds " + std::to_string(mpcMostKeygroups) +
               " keygroups at most, one a note: this dump records " + std::to_string(notes) +
               " notes of each program. Record fewer (a larger step, or a smaller range).";
    if (layers > static_cast<std::size_t>(mpcMostLayers))
        return "An MPC keygroup holds " + std::to_string(mpcMostLayers) +
               " layers at most, one a velocity layer: this dump records " +
               std::to_string(layers) + " velocity layers. Record fewer.";
    return {};
}

std::string xpmText(const dumpPlan& plan, const std::vector<mappedRecording>& recordings,
                    const std::string& title) {
    // The keygroups by their keys, rising; each keygroup's layers by velocity, rising.
    std::map<std::pair<int, int>, std::vector<const mappedRecording*>> keygroups;
    // Later takes share their first take's keys and velocities, so letting them in would use up
    // layer slots with duplicates.
    for (const mappedRecording& r : recordings)
        if (r.seqPosition == 1) {
            // The fallback to 0 to 127 must match the one in keygroupText. Recordings without a
            // key range all meet in this one keygroup, and the map's ordering by lowest, then
            // highest key sets the keygroups' order.
            const valueRange keys = r.keyRange ? r.keys : valueRange{0, 127};
            keygroups[{keys.lo, keys.hi}].push_back(&r);
        }
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MPCVObject>\n"
                       "  <Version>\n"
                       "    <File_Version>2.1</File_Version>\n"
                       "    <Application>MPC-V</Application>\n"
                       "    <Application_Version>2.10.0</Application_Version>\n"
                       "    <Platform>Linux</Platform>\n"
                       "  </Version>\n"
                       "  <Program type=\"Keygroup\">\n" +
                       element(4, "ProgramName", title) + "    <Instruments>\n";
    int number = 0;
    for (auto& [keys, layers] : keygroups) {
        // Only the pointers are reordered; they point into recordings, which stays as the caller
        // gave it.
        std::ranges::sort(layers, {}, [](const mappedRecording* r) { return r->velocities.lo; });
        text += keygroupText(++number, plan, layers);
    }
    // number has by now counted every keygroup written, and is 0 when there were no recordings.
    return text + "    </Instruments>\n" + element(4, "KeygroupNumKeygroups", number) +
           element(4, "KeygroupPitchBendRange", "0.000000") + "  </Program>\n</MPCVObject>\n";
}

} // namespace kelvanorix
