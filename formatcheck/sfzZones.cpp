/*
 * Parses the text of an SFZ file into zones in a single pass. Headers choose which of three opcode
 * maps the following opcodes go into, and a region becomes a zone once the next header or the end
 * of the text shows that it is complete. Its opcodes are then laid over those of the group and the
 * global header, and turned into numbers with the defaults for whatever is absent. The first
 * problem stops the parsing, and the result then holds no zones.
 */
#include "formatcheck/instrumentReaders.h"
#include "formatcheck/zoneNumbers.h"

#include "analysis/releaseTime.h"

#include <cmath>
#include <map>

namespace kelvanorix {

namespace {

using opcodes = std::map<std::string, std::string, std::less<>>;

// The region's zone from its opcodes (those of its <global> and <group> beneath its own), or why
// it has none: "region 3: lokey is 200, beyond 0 to 127".
std::string zoneOf(const opcodes& o, int number, instrumentZone& z) {
    const std::string where = "region " + std::to_string(number) + ": ";
    std::string problem;
    // Range-checks what the file says but not the fallback, so callers can pass -1 to learn that
    // an opcode is absent. A bad value is noted in problem, unless an earlier one is there
    // already, and reading goes on with the fallback.
    const auto whole = [&](const char* name, long long lo, long long hi,
                           long long fallback) -> long long {
        const auto it = o.find(name);
        if (it == o.end())
            return fallback;
        if (const std::optional<long long> v = wholeNumber(it->second, lo, hi))
            return *v;
        if (problem.empty())
            problem = where + name + " is \"" + it->second + "\", no whole number from " +
                      std::to_string(lo) + " to " + std::to_string(hi);
        return fallback;
    };
    const auto decimal = [&](const char* name, double fallback) -> double {
        const auto it = o.find(name);
        if (it == o.end())
            return fallback;
        if (const std::optional<double> v = decimalNumber(it->second))
            return *v;
        if (problem.empty())
            problem = where + name + " is \"" + it->second + "\", no number";
        return fallback;
    };
    const auto sample = o.find("sample");
    if (sample == o.end() || sample->second.empty())
        return where + "it names no sample";
    z.sample = sampleFileName(sample->second);
    z.samplePath = sample->second;
    // Has to be read first, as it supplies the defaults of the three below, each of which may
    // still override it: key=60 with lokey=58 gives keys 58 to 60 and root 60.
    const long long key = whole("key", 0, highestMidiValue, -1);
    z.keys.lo = static_cast<int>(whole("lokey", 0, highestMidiValue, key < 0 ? 0 : key));
    z.keys.hi = static_cast<int>(whole("hikey", 0, highestMidiValue, key < 0 ? 127 : key));
    z.rootKey = static_cast<int>(whole("pitch_keycenter", 0, highestMidiValue, key < 0 ? 60 : key));
    z.velocities.lo = std::max(1, static_cast<int>(whole("lovel", 0, highestMidiValue, 1)));
    z.velocities.hi = static_cast<int>(whole("hivel", 0, highestMidiValue, 127));
    const auto trigger = o.find("trigger");
    z.releaseTrigger = trigger != o.end() && trigger->second == "release";
    const auto mode = o.find("loop_mode");
    if (mode != o.end() && (mode->second == "loop_continuous" || mode->second == "loop_sustain")) {
        const long long start = whole("loop_start", 0, mostFrames, -1);
        const long long last = whole("loop_end", 0, mostFrames, -1);
        // Start and end may be equal, which is a loop of one frame. An earlier problem is kept,
        // since a bad number also leaves -1 here and would be reported as missing.
        if (problem.empty() && (start < 0 || last < start))
            problem = where + "its loop has no start and end, or ends before it starts";
        // SFZ names the last frame played, while a zoneLoop ends before its end: loop_start=100
        // and loop_end=199 become 100 to 200.
        z.loop = zoneLoop{start, last + 1};
    } else if (mode != o.end() && mode->second != "no_loop" && mode->second != "one_shot") {
        return where + "loop_mode is \"" + mode->second + "\", which no player knows";
    }
    // Scales the time to fall sfzReleaseDecibels in proportion to a fall of 60 dB.
    z.release60 = decimal("ampeg_release", 0.0) * 60.0 / sfzReleaseDecibels;
    // A measured velocity curve and its volume make up the level together: at the velocity
    // recorded, the top of a layer's range, it is the sample's gain. Of a region for every
    // velocity, that velocity is not in the file.
    bool curve = false;
    for (const auto& [name, value] : o)
        curve = curve || name.starts_with("amp_velcurve_");
    // Looks for the curve's point at the top velocity, so hivel must have been read by now. With
    // hivel=80, volume=6 and amp_velcurve_80=0.5 the gain is 6 - 6.02 = -0.02 dB. Without that
    // point, or with one of 0, whose logarithm is not finite, the gain stays empty and is not
    // compared.
    const std::string top = "amp_velcurve_" + std::to_string(z.velocities.hi);
    if (!curve)
        z.gainDb = decimal("volume", 0.0);
    else if (const double atTop = decimal(top.c_str(), 0.0);
             atTop > 0.0 && z.velocities != valueRange{1, 127})
        z.gainDb = decimal("volume", 0.0) + 20.0 * std::log10(atTop);
    // tune is in cents and transpose in semitones: tune=-20 with transpose=1 gives 80.
    z.tuneCents = decimal("tune", 0.0) + 100.0 * decimal("transpose", 0.0);
    z.seqPosition = static_cast<int>(whole("seq_position", 1, 100, 1));
    return problem;
}

} // namespace

instrumentZones sfzZones(std::string_view text) {
    instrumentZones read;
    opcodes global, group, region;
    // Null until the first header, and again under headers that give a zone nothing.
    opcodes* current = nullptr; // where the opcodes read go
    int regions = 0;
    bool inRegion = false;
    // Makes a zone of the open region, if there is one. It must run before a header clears any of
    // the maps, because the region still needs what its group and global header set.
    const auto closeRegion = [&]() {
        if (!inRegion || !read.problem.empty())
            return;
        // Later layers overwrite earlier ones, so a region's opcode wins over its group's, and
        // that over the global one.
        opcodes all = global;
        for (const auto& [k, v] : group)
            all[k] = v;
        for (const auto& [k, v] : region)
            all[k] = v;
        instrumentZone z;
        if (std::string problem = zoneOf(all, regions, z); !problem.empty())
            read.problem = std::move(problem);
        else
            read.zones.push_back(std::move(z));
        inRegion = false;
    };
    std::size_t at = 0;
    int line = 1;
    while (at < text.size() && read.problem.empty()) {
        const char c = text[at];
        if (c == '\n')
            ++line;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++at;
            continue;
        }
        // Looked for just where a new item starts, so a "//" inside a sample's path does not cut
        // it short.
        if (text.substr(at).starts_with("//") || text.substr(at).starts_with("/*")) {
            const bool block = text[at + 1] == '*';
            const std::size_t end = text.find(block ? "*/" : "\n", at);
            if (end == std::string_view::npos && block)
                read.problem = "line " + std::to_string(line) + ": a comment that never ends";
            // Counts the lines within a block comment. A line comment stops at its newline, which
            // is left for the whitespace branch above to count.
            for (std::size_t i = at; i < std::min(end, text.size()); ++i)
                line += text[i] == '\n';
            at = end == std::string_view::npos ? text.size() : end + (block ? 2 : 0);
            continue;
        }
        if (c == '#') {
            read.problem = "line " + std::to_string(line) +
                           ": a #define or #include, which our files never hold";
            break;
        }
        if (c == '<') {
            const std::size_t end = text.find('>', at);
            if (end == std::string_view::npos) {
                read.problem = "line " + std::to_string(line) + ": a header that never ends";
                break;
            }
            const std::string_view header = text.substr(at + 1, end - at - 1);
            at = end + 1;
            // Comes before the header is acted on. If the region is faulty, the problem set here
            // ends the loop at its next test.
            closeRegion();
            if (header == "region") {
                region.clear();
                current = &region;
                inRegion = true;
                ++regions;
            } else if (header == "group" || header == "master") {
                group.clear();
                current = &group;
            } else if (header == "global") {
                // A new global section also ends the group before it, whose opcodes must not reach
                // the regions that follow.
                global.clear();
                group.clear();
                current = &global;
            } else {
                current = nullptr; // <control>, <curve>, <effect>: nothing a zone takes
            }
            continue;
        }
        // An opcode: its name up to '=', its value up to the next space, or for sample (whose
        // path may hold spaces) up to the end of the line.
        const std::size_t equals = text.find('=', at);
        // On the last line there may be no newline, and the end of the text takes its place.
        const std::size_t lineEnd = std::min(text.find('\n', at), text.size());
        // An equals sign on a later line belongs to another opcode, so it does not count for this
        // one.
        if (equals == std::string_view::npos || equals > lineEnd) {
            read.problem = "line " + std::to_string(line) + ": \"" +
                           std::string(text.substr(at, lineEnd - at)) + "\" is no opcode";
            break;
        }
        const std::string name(text.substr(at, equals - at));
        std::size_t valueEnd = name == "sample" ? lineEnd : equals + 1;
        if (name != "sample")
            while (valueEnd < lineEnd && text[valueEnd] != ' ' && text[valueEnd] != '\t' &&
                   text[valueEnd] != '\r')
                ++valueEnd;
        std::string value(text.substr(equals + 1, valueEnd - equals - 1));
        // A sample's value runs to the end of the line and so can carry the '\r' of a CRLF ending
        // or trailing spaces, which are no part of the file name.
        while (!value.empty() && (value.back() == '\r' || value.back() == ' '))
            value.pop_back();
        at = valueEnd;
        // Opcodes outside the three kinds of header are skipped, except those that would shift the
        // sample paths or keys of the regions: ignoring them would give wrong zones.
        if (!current) {
            if (name != "default_path" && name != "note_offset" && name != "octave_offset")
                continue;
            read.problem = "line " + std::to_string(line) + ": " + name +
                           ", which moves every region and our files never hold";
            break;
        }
        (*current)[name] = value;
    }
    // The last region has no header after it to close it.
    closeRegion();
    const auto lo = global.find("sw_lokey");
    const auto hi = global.find("sw_hikey");
    // Switches are taken when both ends stand in the global section; with just one of them the
    // field stays empty.
    if (lo != global.end() && hi != global.end()) {
        const auto low = wholeNumber(lo->second, 0, highestMidiValue);
        const auto high = wholeNumber(hi->second, 0, highestMidiValue);
        if (low && high && *low <= *high)
            read.switches = valueRange{static_cast<int>(*low), static_cast<int>(*high)};
        else if (read.problem.empty())
            read.problem = "its key switches are no range of keys";
    }
    // A fault in any region discards the good ones too, so a caller gets either the zones or a
    // problem. A text without regions also counts as a problem.
    if (!read.problem.empty())
        read.zones.clear();
    else if (read.zones.empty())
        read.problem = "it holds no region";
    return read;
}

} // namespace kelvanorix
