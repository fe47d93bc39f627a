/*
 * Converts each protocol message to text and back. A line function puts the message's kind first
 * and its values after it in a fixed order; the matching read checks kind and field count, then
 * converts each field within its range. That order is the contract between the two, so both must
 * change together. The helpers at the top accept a field only when the whole of it parses. A read
 * fills its message as it goes, so after false the message may be partly overwritten and should
 * not be used.
 */
#include "workers/workerMessages.h"

#include "record/dumpSettings.h"
#include "workers/workerProtocol.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace kelvanorix::workerProtocol {

namespace {

// 2 to the 40th, the highest index accepted in "record", "progress" and "done" lines.
constexpr long long mostRecordings = 1LL << 40;
// 2 to the 20th, or 1048576, the highest program number accepted in "record", "save" and "program"
// lines.
constexpr long long mostPrograms = 1LL << 20;

// A whole number in [lowest, highest], the whole field and nothing else.
template <typename Number>
bool whole(const std::string& text, long long lowest, long long highest, Number& out) {
    // Parsed at full width and checked against the range before the cast, so a large number cannot
    // wrap into a valid small one; the caller's bounds must fit Number. With the range 0 to 127,
    // "300", "12x", " 12" and "+12" are all refused, and out keeps its value.
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        value < lowest || value > highest)
        return false;
    out = static_cast<Number>(value);
    return true;
}

// from_chars also takes "inf" and "nan", so a caller that needs a finite value or a range must
// test for it. out can change even on false: "1.5x" stores 1.5 before the leftover x is noticed.
template <typename Real> bool real(const std::string& text, Real& out) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// Goes through whole, so words such as "true" and numbers such as 2 are refused, and out is then
// left alone.
bool flag(const std::string& text, bool& out) {
    int value = 0;
    if (!whole(text, 0, 1, value))
        return false;
    out = value != 0;
    return true;
}

template <typename Real> std::string realText(Real value) {
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return error == std::errc() ? std::string(text, end) : "0";
}

// count includes the kind itself. Readers index their fields only after this has passed; the size
// is compared first, so an empty message is refused before f[0] is touched.
bool is(const fields& f, const char* kind, std::size_t count) {
    return f.size() == count && f[0] == kind;
}

// A bool passed here becomes 1 or 0, the two values flag reads back.
std::string number(long long value) {
    return std::to_string(value);
}

// "20,40,127": a list of numbers as one field; empty for none.
template <typename Value> std::string listText(const std::vector<Value>& values) {
    std::string text;
    for (const Value v : values)
        text += (text.empty() ? "" : ",") + realText(v);
    return text;
}

// A list listText wrote, each item read by item; at most mostItems of them.
template <typename Value, typename Read>
bool readList(const std::string& text, std::vector<Value>& values, Read item) {
    // Bounds what one field can make the reader store: the 257th item fails the whole list. An
    // empty text never enters the loop and gives an empty list, the counterpart of what listText
    // writes for none.
    constexpr std::size_t mostItems = 256;
    values.clear();
    for (std::size_t start = 0; start < text.size();) {
        // When no comma is left, find gives npos and min turns it into the end of the text. For
        // "20,40" the first round takes "20" and moves start to 3; the second takes "40" and moves
        // start to 6, past the end. An empty item, as in "20,,40", is left to item to refuse.
        const std::size_t comma = std::min(text.find(',', start), text.size());
        Value v{};
        if (values.size() == mostItems || !item(text.substr(start, comma - start), v))
            return false;
        values.push_back(v);
        start = comma + 1;
        // In "20," the next start equals the size, so the loop would simply end and accept the
        // list without this test. After a proper last item, comma is already the size and comma +
        // 1 lies beyond it.
        if (comma + 1 == text.size())
            return false; // a list does not end with a comma
    }
    return true;
}

} // namespace

std::string decimalText(double value) {
    return realText(value);
}

std::string line(const loadMessage& m) {
    return line(fields{"load", m.plugin.format, m.plugin.path, m.plugin.id});
}

bool read(const fields& f, loadMessage& m) {
    // Format and path must be given, while the id may be empty.
    if (!is(f, "load", 4) || f[1].empty() || f[2].empty())
        return false;
    m.plugin = {f[1], f[2], f[3]};
    return true;
}

// Writes one "set" line per setting, so this is the one message whose text is several lines. Each
// name here needs its branch in the reader below, which refuses names it does not know.
std::string line(const recordingSetup& m) {
    const std::pair<const char*, std::string> values[] = {
        {"keydown-ms", number(m.keyDownMs)},
        {"note-ms", number(m.noteMs)},
        {"max-note-ms", number(m.maxNoteMs)},
        {"warm-up", number(m.warmUp)},
        {"hold-for-loops", number(m.holdForLoops)},
        {"max-keydown-ms", number(m.maxKeyDownMs)},
        {"detect-end", number(m.detectEnd)},
        {"relative", number(m.relative)},
        {"silent-gap", number(m.silentGap)},
        {"flush-after", number(m.flushAfter)},
        {"end-threshold", realText(m.endThresholdDb)},
        {"rate", number(m.rate)},
        {"release-probe", number(m.probeRelease)},
        {"keep-probed-release", number(m.keepProbedRelease)},
    };
    std::string lines;
    for (const auto& [name, value] : values)
        lines += line(fields{"set", name, value});
    return lines;
}

// Changes the single setting the line names and leaves the rest of m alone, so a setup is built up
// by reading line after line into the same object.
bool read(const fields& f, recordingSetup& m) {
    if (!is(f, "set", 3))
        return false;
    const std::string& name = f[1];
    const std::string& text = f[2];
    constexpr long long longest = 1LL << 40;
    if (name == "keydown-ms")
        return whole(text, 0, longest, m.keyDownMs);
    if (name == "note-ms")
        return whole(text, 0, longest, m.noteMs);
    // The only time that may not be 0; recordingSetupOf raises it to 1 before it is sent.
    if (name == "max-note-ms")
        return whole(text, 1, longest, m.maxNoteMs);
    if (name == "warm-up")
        return flag(text, m.warmUp);
    if (name == "hold-for-loops")
        return flag(text, m.holdForLoops);
    if (name == "max-keydown-ms")
        return whole(text, 0, longest, m.maxKeyDownMs);
    if (name == "detect-end")
        return flag(text, m.detectEnd);
    if (name == "relative")
        return flag(text, m.relative);
    if (name == "silent-gap")
        return flag(text, m.silentGap);
    if (name == "flush-after")
        return flag(text, m.flushAfter);
    if (name == "release-probe")
        return flag(text, m.probeRelease);
    if (name == "keep-probed-release")
        return flag(text, m.keepProbedRelease);
    if (name == "rate")
        return whole(text, 8000, 384000, m.rate);
    // Read into a local first, so a threshold out of range does not reach m. "-60" is stored, "3"
    // and "-250" are refused, and "nan" fails both comparisons.
    double threshold = 0.0;
    if (name == "end-threshold" && real(text, threshold) && threshold <= 0.0 &&
        threshold >= -200.0) {
        m.endThresholdDb = threshold;
        return true;
    }
    return false;
}

std::string line(const recordMessage& m) {
    return line(fields{"record", number(m.index), number(m.program), number(m.note),
                       number(m.velocity), number(m.take), m.capture, listText(m.probes)});
}

bool read(const fields& f, recordMessage& m) {
    // Probe velocities start at 1, while the velocity of the recording itself may be 0.
    const auto velocity = [](const std::string& text, int& v) { return whole(text, 1, 127, v); };
    // The program may be -1 here, which a "program" line does not allow. Takes count from 0, so
    // the highest is one less than mostRoundRobins. The capture is assigned inside the condition
    // and then tested, since an empty one is refused.
    return is(f, "record", 8) && whole(f[1], 0, mostRecordings, m.index) &&
           whole(f[2], -1, mostPrograms, m.program) && whole(f[3], 0, 127, m.note) &&
           whole(f[4], 0, 127, m.velocity) && whole(f[5], 0, mostRoundRobins - 1, m.take) &&
           !(m.capture = f[6]).empty() && readList(f[7], m.probes, velocity);
}

std::string line(const paramMessage& m) {
    return line(fields{"param", number(m.index), realText(m.value)});
}

bool read(const fields& f, paramMessage& m) {
    // Values lie in 0 to 1, both ends included. The comparisons also refuse "nan", which real lets
    // through.
    return is(f, "param", 3) && whole(f[1], 0, std::numeric_limits<int>::max(), m.index) &&
           real(f[2], m.value) && m.value >= 0.0f && m.value <= 1.0f;
}

std::string line(const saveMessage& m) {
    return line(fields{"save", number(m.program), number(m.bank), m.path});
}

bool read(const fields& f, saveMessage& m) {
    // A program of -1 leaves the plugin on the one it has. The path may not be empty.
    return is(f, "save", 4) && whole(f[1], -1, mostPrograms, m.program) && flag(f[2], m.bank) &&
           !(m.path = f[3]).empty();
}

std::string line(const programMessage& m) {
    return line(fields{"program", number(m.program)});
}

bool read(const fields& f, programMessage& m) {
    return is(f, "program", 2) && whole(f[1], 0, mostPrograms, m.program);
}

std::string line(const keyMessage& m) {
    return line(fields{"key", number(m.note), number(m.velocity)});
}

bool read(const fields& f, keyMessage& m) {
    // Velocity 0 is accepted, so whoever handles the key must expect it.
    return is(f, "key", 3) && whole(f[1], 0, 127, m.note) && whole(f[2], 0, 127, m.velocity);
}

std::string line(const loadedMessage& m) {
    return line(fields{"loaded", number(m.kind), number(m.parameters), number(m.programs), m.name,
                       number(m.outputs), number(m.uniqueId)});
}

bool read(const fields& f, loadedMessage& m) {
    constexpr long long most = std::numeric_limits<int>::max();
    if (!is(f, "loaded", 7))
        return false;
    // The name is taken as it comes, even empty; the numbers decide whether the message is valid.
    // The unique id spans the full signed 32-bit range because it may be negative, unlike the
    // counts.
    m.name = f[4];
    return whole(f[1], 0, most, m.kind) && whole(f[2], 0, most, m.parameters) &&
           whole(f[3], 0, most, m.programs) && whole(f[5], 0, most, m.outputs) &&
           whole(f[6], std::numeric_limits<std::int32_t>::min(),
                 std::numeric_limits<std::int32_t>::max(), m.uniqueId);
}

std::string line(const programName& m) {
    return line(fields{"name", number(m.index), m.name});
}

bool read(const fields& f, programName& m) {
    if (!is(f, "name", 3))
        return false;
    m.name = f[2];
    // Only the range is checked here. Whether the names arrive in order and stay within the
    // plugin's program count is for workerClient::describe to decide.
    return whole(f[1], 0, std::numeric_limits<int>::max(), m.index);
}

std::string line(const parameterFacts& m) {
    return line(
        fields{"parameter", number(m.index), m.name, m.label, realText(m.value), m.display});
}

bool read(const fields& f, parameterFacts& m) {
    if (!is(f, "parameter", 6))
        return false;
    m.name = f[2];
    m.label = f[3];
    m.display = f[5];
    // The value has to be a number but is not held to 0 to 1, as it is in a "param" line.
    return whole(f[1], 0, std::numeric_limits<int>::max(), m.index) && real(f[4], m.value);
}

std::string line(const progressMessage& m) {
    return line(fields{"progress", number(m.index), number(m.frames)});
}

bool read(const fields& f, progressMessage& m) {
    return is(f, "progress", 3) && whole(f[1], 0, mostRecordings, m.index) &&
           whole(f[2], 0, std::numeric_limits<long long>::max(), m.frames);
}

std::string line(const doneMessage& m) {
    using enum doneMessage::outcome;
    // These thirteen fields are always present, with an empty one standing for no levels, so every
    // later field keeps its position.
    fields f{"done",
             number(m.index),
             m.how == cut      ? "cut"
             : m.how == failed ? "failed"
                               : "finished",
             realText(m.peak),
             number(m.frames),
             number(m.replaced),
             number(m.noteOffFrame),
             realText(m.releaseSeconds),
             number(m.sustained),
             listText(m.levels),
             number(m.failedBlocks),
             realText(m.probedReleaseSeconds),
             number(m.probedReleaseFrames)};
    // The reason is the only optional field and so has to stay last; an empty one is left out,
    // making 13 fields instead of 14.
    if (!m.reason.empty())
        f.push_back(m.reason);
    return line(f);
}

bool read(const fields& f, doneMessage& m) {
    using enum doneMessage::outcome;
    if ((f.size() != 13 && f.size() != 14) || f[0] != "done")
        return false;
    // An outcome the reader does not know refuses the message rather than passing for finished.
    if (f[2] == "finished" || f[2] == "cut" || f[2] == "failed")
        m.how = f[2] == "cut" ? cut : f[2] == "failed" ? failed : finished;
    else
        return false;
    // Set in both cases, so a reused message does not keep the reason of an earlier recording.
    m.reason = f.size() == 14 ? f[13] : std::string();
    constexpr long long most = std::numeric_limits<long long>::max();
    const auto level = [](const std::string& text, float& v) {
        return real(text, v) && std::isfinite(v);
    };
    // The order matters: the frame count has to be read before the note-off frame, which it
    // bounds. With 48000 frames, a note-off at 48000 passes and one at 48001 is refused. Read the
    // other way round, the check would use whatever count m held before.
    return whole(f[1], 0, mostRecordings, m.index) && real(f[3], m.peak) &&
           whole(f[4], 0, most, m.frames) && whole(f[5], 0, most, m.replaced) &&
           whole(f[6], 0, m.frames, m.noteOffFrame) && real(f[7], m.releaseSeconds) &&
           m.releaseSeconds >= 0.0 && flag(f[8], m.sustained) && readList(f[9], m.levels, level) &&
           whole(f[10], 0, most, m.failedBlocks) && real(f[11], m.probedReleaseSeconds) &&
           m.probedReleaseSeconds >= 0.0 && whole(f[12], 0, most, m.probedReleaseFrames);
}

std::string line(const playingMessage& m) {
    return line(fields{"playing", m.output, number(m.latencyFrames), m.midi});
}

bool read(const fields& f, playingMessage& m) {
    if (!is(f, "playing", 4))
        return false;
    m.output = f[1];
    m.midi = f[3];
    return whole(f[2], 0, std::numeric_limits<long>::max(), m.latencyFrames);
}

std::string line(const probedMessage& m) {
    // Three fields follow for each plugin, so a module with two gives 2 + 6 = 8 fields, and a
    // library that lists none gives just 2.
    fields said{"probed", number(m.kind)};
    for (const modulePlugin& p : m.plugins)
        said.insert(said.end(), {p.id, p.instrument ? "1" : "0", p.name});
    return line(said);
}

bool read(const fields& f, probedMessage& m) {
    // The size is tested first because f.size() is unsigned: subtracting 2 from less would wrap to
    // a huge number. The remainder test ensures that the loop below finds all three fields of each
    // plugin.
    if (f.size() < 2 || f[0] != "probed" || (f.size() - 2) % 3 != 0 || !whole(f[1], 0, 2, m.kind))
        return false;
    m.plugins.clear();
    for (std::size_t i = 2; i < f.size(); i += 3) {
        int instrument = 0;
        if (f[i].empty() || !whole(f[i + 1], 0, 1, instrument))
            return false;
        // The order differs from the line's: there the instrument flag stands between id and name,
        // here it comes last.
        m.plugins.push_back({f[i], f[i + 2], instrument == 1});
    }
    return true;
}

std::string line(const heardMessage& m) {
    return line(fields{"heard", m.sounds ? "1" : "0"});
}

bool read(const fields& f, heardMessage& m) {
    int sounds = 0;
    if (!is(f, "heard", 2) || !whole(f[1], 0, 1, sounds))
        return false;
    // Set only after every check has passed, so a refused line leaves the earlier answer in place.
    m.sounds = sounds == 1;
    return true;
}

std::string line(const meterMessage& m) {
    return line(fields{"meter", number(m.frames), realText(m.peak)});
}

bool read(const fields& f, meterMessage& m) {
    return is(f, "meter", 3) && whole(f[1], 0, std::numeric_limits<long long>::max(), m.frames) &&
           real(f[2], m.peak);
}

} // namespace kelvanorix::workerProtocol
