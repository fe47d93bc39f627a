/*
 * Reads the XML of three instrument formats into one common list of zones, so that they can be
 * compared. Each reader parses the text, checks the root element's name, walks down to the samples
 * or layers and converts their fields to shared units: decibels, cents, MIDI keys and loops whose
 * end is the frame after the last. Field readers look the values up and keep the first problem
 * they meet. One bad field refuses the whole file, dropping the zones already read; a file that
 * yields no zone is a problem too.
 */
#include "formatcheck/instrumentReaders.h"
#include "formatcheck/xmlDocument.h"
#include "formatcheck/zoneNumbers.h"

#include "analysis/releaseTime.h"
#include "outputs/xpmFile.h"

#include <cmath>
#include <set>
#include <utility>

namespace kelvanorix {

namespace {

// The values of one element of a file, each found in it or in those it inherits from (the
// nearest first), read as numbers with the first problem kept: "sample 3: loNote is ...".
class fieldReader {
public:
    // Holds bare pointers, so the parsed document must outlive the reader. The order of from
    // decides which value wins, so the nearest element comes first.
    fieldReader(std::string where, std::vector<const xmlElement*> from)
        : where(std::move(where)), from(std::move(from)) {}

    // An empty attribute counts as found: it hides an inherited value instead of falling back to
    // it.
    const std::string* find(const char* name) const {
        for (const xmlElement* e : from)
            if (const std::string* value = e->attribute(name))
                return value;
        return nullptr;
    }
    // The text of a child element (an MPC program's fields are elements).
    const std::string* findChild(const char* name) const {
        for (const xmlElement* e : from)
            if (const std::string* value = e->childText(name))
                return value;
        return nullptr;
    }
    // Does not stop at a bad value: it notes the problem and answers a stand-by number, so callers
    // can read all their fields and test problem once. That test must come before the zone is
    // kept, because an absent required field answers -1000000 and an unreadable one 0. An absent
    // optional field answers its fallback without a problem.
    long long whole(const std::string* value, const char* name, long long lo, long long hi,
                    long long fallback, bool decimals = false) {
        if (!value) {
            if (fallback == missing)
                note(name + std::string(" is missing"));
            return fallback;
        }
        const std::optional<long long> v =
            decimals ? wholeDecimal(*value, lo, hi) : wholeNumber(*value, lo, hi);
        if (!v)
            note(std::string(name) + " is \"" + *value + "\", no whole number from " +
                 std::to_string(lo) + " to " + std::to_string(hi));
        return v.value_or(fallback == missing ? 0 : fallback);
    }
    // Has no required form: an absent value is the fallback, while one that is no number is noted.
    // There is no range check, so callers test limits themselves.
    double decimal(const std::string* value, const char* name, double fallback) {
        if (!value)
            return fallback;
        const std::optional<double> v = decimalNumber(*value);
        if (!v)
            note(std::string(name) + " is \"" + *value + "\", no number");
        return v.value_or(fallback);
    }
    // The first problem of a reader of one of its parts.
    void adopt(const fieldReader& part) {
        // The first problem wins, so the order of adopt calls decides which part is reported when
        // several are wrong.
        if (problem.empty())
            problem = part.problem;
    }
    void note(const std::string& what) {
        if (problem.empty())
            problem = where + ": " + what;
    }

    // Passed as the fallback to mark a field as required. It lies far from the real defaults,
    // which run from 0 to 127.
    static constexpr long long missing = -1000000;
    std::string where;
    std::vector<const xmlElement*> from;
    std::string problem;
};

// Answers a problem with no zones, whatever the reader had gathered before.
instrumentZones refused(std::string problem) {
    return {{}, std::move(problem), std::nullopt};
}

// Decent Sampler's volume: "-3.5dB", or a factor.
std::optional<double> volumeDb(const std::string& text) {
    // The suffix decides the unit: "-3.5dB" is -3.5, while "0.5" is a factor and gives about
    // -6.02. A factor of 0 or less has no logarithm and answers nothing.
    if (text.size() > 2 && (text.ends_with("dB") || text.ends_with("db")))
        return decimalNumber(std::string_view(text).substr(0, text.size() - 2));
    const std::optional<double> factor = decimalNumber(text);
    if (!factor || *factor <= 0.0)
        return std::nullopt;
    return 20.0 * std::log10(*factor);
}

// An absent value is false, and so is any other spelling, without a problem being noted.
bool isTrue(const std::string* value) {
    return value && (*value == "true" || *value == "True" || *value == "1");
}

} // namespace

// Fields are looked up on the sample, then its group, then the enclosing groups element, so a
// value set once there serves the samples below it.
instrumentZones dspresetZones(std::string_view text) {
    const xmlDocument document = parseXml(text);
    if (!document.problem.empty())
        return refused(document.problem);
    if (document.root.name != "DecentSampler")
        return refused("its root element is <" + document.root.name + ">, not <DecentSampler>");
    instrumentZones read;
    // File names already taken, each with whether it is a release trigger. The first zone of a
    // pair is kept and later ones are dropped, but one file may serve both as a note and as a
    // release sample.
    std::set<std::pair<std::string, bool>> seen;
    // Runs on across groups, so "sample 12" in a problem is the twelfth of the file, not of its
    // group.
    int number = 0;
    for (const xmlElement& groups : document.root.children) {
        if (groups.name != "groups")
            continue;
        for (const xmlElement& group : groups.children) {
            if (group.name != "group")
                continue;
            for (const xmlElement& sample : group.children) {
                if (sample.name != "sample")
                    continue;
                fieldReader f("sample " + std::to_string(++number), {&sample, &group, &groups});
                instrumentZone z;
                const std::string* path = f.find("path");
                if (!path || path->empty())
                    return refused(f.where + ": it names no file");
                z.sample = sampleFileName(*path);
                z.samplePath = *path;
                const std::string* trigger = f.find("trigger");
                z.releaseTrigger = trigger && *trigger == "release";
                z.rootKey = static_cast<int>(
                    f.whole(f.find("rootNote"), "rootNote", 0, highestMidiValue, f.missing));
                z.keys.lo =
                    static_cast<int>(f.whole(f.find("loNote"), "loNote", 0, highestMidiValue, 0));
                z.keys.hi =
                    static_cast<int>(f.whole(f.find("hiNote"), "hiNote", 0, highestMidiValue, 127));
                // Velocity 0 is a note-off in MIDI, so a range from 0 is taken as one from 1 and
                // the two compare as equal.
                z.velocities.lo = std::max(
                    1, static_cast<int>(f.whole(f.find("loVel"), "loVel", 0, highestMidiValue, 1)));
                z.velocities.hi =
                    static_cast<int>(f.whole(f.find("hiVel"), "hiVel", 0, highestMidiValue, 127));
                if (isTrue(f.find("loopEnabled"))) {
                    const long long start =
                        f.whole(f.find("loopStart"), "loopStart", 0, mostFrames, f.missing);
                    const long long last =
                        f.whole(f.find("loopEnd"), "loopEnd", 0, mostFrames, f.missing);
                    // loopEnd is the last frame played, so a loop of one frame, with both numbers
                    // alike, is allowed. From 100 to 199 the zone's loop is 100 to 200.
                    if (last < start)
                        f.note("its loop ends before it starts");
                    z.loop = zoneLoop{start, last + 1};
                }
                z.release60 =
                    f.decimal(f.find("release"), "release", 0.0) * 60.0 / sfzReleaseDecibels;
                // A volume makes up for what the group's velocity tracking takes from the
                // velocity the sample was recorded at: together they are its level there. A
                // layer is recorded at the top of its range; the velocity of a sample for all of
                // them is not in the file, and its level there not known.
                if (const std::string* volume = f.find("volume")) {
                    const double track = f.decimal(f.find("ampVelTrack"), "ampVelTrack", 1.0);
                    // The level left at the top velocity. With full tracking and hiVel 64 it is 64
                    // / 127, about -5.95 dB, so a volume of "6dB" comes to about 0.05 dB. With
                    // tracking 0 it is 1 and the volume stands alone.
                    const double tracked = 1.0 - track + track * z.velocities.hi / 127.0;
                    const std::optional<double> decibels = volumeDb(*volume);
                    // The volume is checked even for a zone of the full velocity range, whose gain
                    // is then not set.
                    if (!decibels || tracked <= 0.0)
                        f.note("volume is \"" + *volume + "\", no level");
                    else if (z.velocities != valueRange{1, 127})
                        z.gainDb = *decibels + 20.0 * std::log10(tracked);
                } else {
                    z.gainDb = 0.0;
                }
                // The file counts in semitones: 0.25 is 25 cents.
                z.tuneCents = 100.0 * f.decimal(f.find("tuning"), "tuning", 0.0);
                z.seqPosition =
                    static_cast<int>(f.whole(f.find("seqPosition"), "seqPosition", 1, 100, 1));
                if (!f.problem.empty())
                    return refused(f.problem);
                // A round robin's later turns, for a note of fewer takes, repeat its samples.
                if (seen.emplace(z.sample, z.releaseTrigger).second)
                    read.zones.push_back(std::move(z));
            }
        }
    }
    if (read.zones.empty())
        read.problem = "it holds no sample";
    return read;
}

// A sample keeps its key, velocity and loop in child elements. Each gets a field reader of its
// own, so that a problem names the part, and each must be adopted by the sample's reader or its
// problem is lost. The key is required; velocity and loop may be absent.
instrumentZones multisampleZones(std::string_view text) {
    const xmlDocument document = parseXml(text);
    if (!document.problem.empty())
        return refused(document.problem);
    if (document.root.name != "multisample")
        return refused("its root element is <" + document.root.name + ">, not <multisample>");
    instrumentZones read;
    int number = 0;
    for (const xmlElement& sample : document.root.children) {
        if (sample.name != "sample")
            continue;
        fieldReader f("sample " + std::to_string(++number), {&sample});
        instrumentZone z;
        const std::string* file = f.find("file");
        if (!file || file->empty())
            return refused(f.where + ": it names no file");
        z.sample = sampleFileName(*file);
        const xmlElement* key = sample.child("key");
        const xmlElement* velocity = sample.child("velocity");
        const xmlElement* loop = sample.child("loop");
        if (!key)
            return refused(f.where + ": it has no <key>");
        fieldReader k(f.where + "'s key", {key});
        z.rootKey =
            static_cast<int>(k.whole(k.find("root"), "root", 0, highestMidiValue, k.missing));
        z.keys.lo = static_cast<int>(k.whole(k.find("low"), "low", 0, highestMidiValue, 0));
        z.keys.hi = static_cast<int>(k.whole(k.find("high"), "high", 0, highestMidiValue, 127));
        if (velocity) {
            fieldReader v(f.where + "'s velocity", {velocity});
            z.velocities.lo = std::max(
                1, static_cast<int>(v.whole(v.find("low"), "low", 0, highestMidiValue, 1)));
            z.velocities.hi =
                static_cast<int>(v.whole(v.find("high"), "high", 0, highestMidiValue, 127));
            f.adopt(v);
        }
        if (loop) {
            fieldReader l(f.where + "'s loop", {loop});
            const std::string* mode = l.find("mode");
            // A loop element without a mode counts as no loop, just as "off" does, and its frames
            // are then not read.
            if (mode && *mode != "off") {
                const long long start =
                    l.whole(l.find("start"), "start", 0, mostFrames, l.missing, true);
                const long long stop =
                    l.whole(l.find("stop"), "stop", 0, mostFrames, l.missing, true);
                // stop is already the frame after the last, so it is taken as it stands, and a
                // stop equal to start would be an empty loop. The frames may be written as
                // decimals, hence the true above.
                if (stop <= start)
                    l.note("it ends where or before it starts");
                z.loop = zoneLoop{start, stop};
            }
            f.adopt(l);
        }
        z.gainDb = f.decimal(f.find("gain"), "gain", 0.0);
        // The sample and its key can both carry a tuning in semitones, and they add up: 0.10 and
        // 0.05 make 15 cents.
        z.tuneCents = 100.0 * (f.decimal(f.find("tune"), "tune", 0.0) +
                               k.decimal(k.find("tune"), "tune", 0.0));
        const std::string* logic = f.find("zone-logic");
        // Groups count from 0 and positions from 1, so group 2 is the third take. Without
        // round-robin logic the group is not read at all.
        z.seqPosition = logic && *logic == "round-robin"
                            ? static_cast<int>(f.whole(f.find("group"), "group", 0, 99, 0)) + 1
                            : 1;
        // Adopted last because the key's tune is read just above; any earlier and a bad value
        // there would go unreported.
        f.adopt(k);
        if (!f.problem.empty())
            return refused(f.problem);
        read.zones.push_back(std::move(z));
    }
    if (read.zones.empty())
        read.problem = "it holds no sample";
    return read;
}

// Fields are child elements here, not attributes, hence findChild throughout. Keys and release
// belong to the keygroup and are shared by its layers; the rest is read from each layer.
instrumentZones xpmZones(std::string_view text) {
    const xmlDocument document = parseXml(text);
    if (!document.problem.empty())
        return refused(document.problem);
    if (document.root.name != "MPCVObject")
        return refused("its root element is <" + document.root.name + ">, not <MPCVObject>");
    const xmlElement* program = document.root.child("Program");
    const xmlElement* instruments = program ? program->child("Instruments") : nullptr;
    if (!instruments)
        return refused("it holds no <Program> with <Instruments>");
    instrumentZones read;
    int number = 0;
    for (const xmlElement& keygroup : instruments->children) {
        if (keygroup.name != "Instrument")
            continue;
        fieldReader g("keygroup " + std::to_string(++number), {&keygroup});
        const valueRange keys{static_cast<int>(g.whole(g.findChild("LowNote"), "LowNote", 0,
                                                       highestMidiValue, g.missing)),
                              static_cast<int>(g.whole(g.findChild("HighNote"), "HighNote", 0,
                                                       highestMidiValue, g.missing))};
        const double release = g.decimal(g.findChild("VolumeRelease"), "VolumeRelease", 0.0);
        // Tested before the layers, so a keygroup without valid notes refuses the file even if
        // none of its layers is active.
        if (!g.problem.empty())
            return refused(g.problem);
        const xmlElement* layers = keygroup.child("Layers");
        int slot = 0;
        // An empty list for a keygroup without layers. As a constant of the same type as children,
        // it lets the loop bind to either one without copying.
        static const std::vector<xmlElement> none;
        for (const xmlElement& layer : layers ? layers->children : none) {
            if (layer.name != "Layer")
                continue;
            // Counts inactive layers too, so the number in a problem matches the layer's place in
            // the file.
            ++slot;
            if (!isTrue(layer.childText("Active")))
                continue;
            fieldReader f(g.where + " layer " + std::to_string(slot), {&layer});
            instrumentZone z;
            const std::string* name = f.findChild("SampleName");
            if (!name || name->empty())
                return refused(f.where + ": it names no sample");
            // The program names its samples without the extension; adding it gives a file name
            // like those of the other formats.
            z.sample = *name + ".wav";
            // The keygroup's notes are taken as they stand. The shift of one below is for RootNote
            // alone: 61 becomes key 60, and the lowest value allowed, 1, becomes 0.
            z.keys = keys;
            // The MPC numbers notes one above MIDI's.
            z.rootKey = static_cast<int>(
                f.whole(f.findChild("RootNote"), "RootNote", 1, highestMidiValue + 1, f.missing) -
                1);
            z.velocities.lo =
                std::max(1, static_cast<int>(f.whole(f.findChild("VelStart"), "VelStart", 0,
                                                     highestMidiValue, 1)));
            z.velocities.hi = static_cast<int>(
                f.whole(f.findChild("VelEnd"), "VelEnd", 0, highestMidiValue, 127));
            if (isTrue(f.findChild("SliceLoop"))) {
                const long long start =
                    f.whole(f.findChild("LoopStart"), "LoopStart", 0, mostFrames, f.missing);
                const long long end =
                    f.whole(f.findChild("LoopEnd"), "LoopEnd", 0, mostFrames, f.missing);
                // LoopEnd is used as the frame after the last, with nothing added, so a loop must
                // end past its start.
                if (end <= start)
                    f.note("its loop ends where or before it starts");
                z.loop = zoneLoop{start, end};
            }
            // VolumeRelease runs in proportion up to its longest: at 1 the release is that or
            // longer, which says nothing.
            if (release < 1.0)
                z.release60 = release * mpcReleaseSeconds;
            // A factor: absent it is 1, or 0 dB, and 0.5 is about -6.02 dB. Zero has no level in
            // decibels, so it is noted as a problem.
            const double volume = f.decimal(f.findChild("Volume"), "Volume", 1.0);
            if (volume <= 0.0)
                f.note("Volume is " + std::to_string(volume) + ", silent");
            else
                z.gainDb = 20.0 * std::log10(volume);
            // TuneCoarse and Pitch count in semitones and TuneFine in cents: -1, 0.5 and 25 make
            // -100 + 50 + 25 = -25 cents.
            z.tuneCents = 100.0 * f.decimal(f.findChild("TuneCoarse"), "TuneCoarse", 0.0) +
                          f.decimal(f.findChild("TuneFine"), "TuneFine", 0.0) +
                          100.0 * f.decimal(f.findChild("Pitch"), "Pitch", 0.0);
            z.seqPosition = 1;
            if (!f.problem.empty())
                return refused(f.problem);
            read.zones.push_back(std::move(z));
        }
    }
    if (read.zones.empty())
        read.problem = "it holds no active layer";
    return read;
}

} // namespace kelvanorix
