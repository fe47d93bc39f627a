/*
 * Checks the text form of the worker's messages by writing each one as a line and reading it back,
 * without starting a worker. A message goes through line() to a text ending in '\n', received()
 * strips that and decodes the rest into fields, and read() turns the fields into a typed message,
 * or returns false. The last test skips the text and hands fields straight to read(), so that a
 * single bad value can be put in place. The locale that one test changes belongs to the whole
 * process, so that test sets it back.
 */
#include "workers/workerMessages.h"
#include "workers/workerProtocol.h"

#include <gtest/gtest.h>

#include <clocale>
#include <functional>

namespace kelvanorix {
namespace {

using namespace workerProtocol;

// A line as the other side receives it: without its '\n', decoded into fields.
fields received(const std::string& line) {
    // The line must not be empty, since back() on an empty string is undefined.
    EXPECT_EQ(line.back(), '\n');
    const auto decoded = decode(line.substr(0, line.size() - 1));
    EXPECT_TRUE(decoded.has_value()) << line;
    // A line that does not decode gives no fields rather than an exception from an empty optional,
    // so the caller's own check still runs.
    return decoded.value_or(fields{});
}

// Fields with spaces, '%' and bytes outside ASCII travel whole both ways.
TEST(WorkerProtocol, FieldsTravelWhole) {
    // The two bytes of the UTF-8 letter are escaped one by one, a literal '%' becomes "%25" so
    // that it is not taken for an escape, and the empty last field is written as a lone "%" to
    // keep its place.
    const fields sent = {"load", "vst2", "/home/j\xC3\xB6rg/My Synth 100%.so", ""};
    EXPECT_EQ(line(sent), "load vst2 /home/j%C3%B6rg/My%20Synth%20100%25.so %\n");
    EXPECT_EQ(received(line(sent)), sent);
    // In turn: an empty field in the middle and one at the end, each without its "%", an escape
    // cut short, and an escape that is not hexadecimal.
    for (const char* bad : {"load  x", "load x ", "load %2", "load %G0"})
        EXPECT_FALSE(decode(bad).has_value()) << bad;
}

// Every message with values reads back as it was written, numbers in the C locale's notation
// whatever the writer's locale is.
TEST(WorkerProtocol, TypedMessagesReadBackAsWritten) {
    // Where the locale is missing, setlocale returns null and changes nothing, so the rows still
    // run but do not try the decimal comma.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8"); // where installed: "0,5"
    const doneMessage failed{7, doneMessage::outcome::failed, 0.25f, 0, 0, "No space left"};
    // The note-off at frame 352800 lies within the 441000 frames recorded; read() refuses one past
    // the end.
    const doneMessage held{
        8,    doneMessage::outcome::finished, 0.5f, 441000, 0,    "", 352800, 1.25,
        true, {-12.5f, -3.25f, 0.0f},         3,    0.2,    88200};
    // The lambdas differ in type, and two of them capture, so std::function lets them share one
    // array.
    const struct {
        std::string line;
        std::function<bool(const fields&)> readsBack;
    } rows[] = {
        {line(loadMessage{{"lv2", "/usr/lib/lv2/x.lv2", "urn:x#1"}}),
         [](const fields& f) {
             loadMessage m;
             return read(f, m) &&
                    m.plugin == pluginReference{"lv2", "/usr/lib/lv2/x.lv2", "urn:x#1"};
         }},
        {line(recordMessage{1LL << 33, 2834, 127, 1, 7, "C:\\t\\a b.raw"}),
         [](const fields& f) {
             // 1LL << 33 is 8589934592, which a 32-bit index would lose. Note 127, velocity 1 and
             // take 7 each sit at an end of their range.
             recordMessage m;
             return read(f, m) && m.index == 1LL << 33 && m.program == 2834 && m.note == 127 &&
                    m.velocity == 1 && m.take == 7 && m.capture == "C:\\t\\a b.raw" &&
                    m.probes.empty();
         }},
        {line(recordMessage{0, -1, 60, 100, 0, "/t/a.raw", {1, 64, 127}}),
         [](const fields& f) {
             recordMessage m;
             return read(f, m) && m.probes == std::vector<int>{1, 64, 127};
         }},
        {line(failed),
         [&failed](const fields& f) {
             doneMessage m;
             return read(f, m) && m.index == 7 && m.how == failed.how && m.peak == 0.25f &&
                    m.reason == failed.reason;
         }},
        {line(held),
         [](const fields& f) {
             doneMessage m;
             return read(f, m) && m.noteOffFrame == 352800 && m.releaseSeconds == 1.25 &&
                    m.sustained && m.reason.empty() &&
                    m.levels == std::vector<float>{-12.5f, -3.25f, 0.0f} && m.failedBlocks == 3 &&
                    m.probedReleaseSeconds == 0.2 && m.probedReleaseFrames == 88200;
         }},
        {line(paramMessage{3, 0.1f}),
         [](const fields& f) {
             // 0.1f has no exact binary value, so this equality holds only if the text carries
             // enough digits to give the same float again.
             paramMessage m;
             return read(f, m) && m.index == 3 && m.value == 0.1f;
         }},
        {line(loadedMessage{1, 7, 6, "Demo Synth", 2, -1266041957}),
         [](const fields& f) {
             loadedMessage m;
             return read(f, m) && m.name == "Demo Synth" && m.uniqueId == -1266041957 &&
                    m.programs == 6;
         }},
        {line(parameterFacts{0, "Cut off", "Hz", 0.5f, "1 000"}),
         [](const fields& f) {
             parameterFacts m;
             return read(f, m) && m.display == "1 000" && m.value == 0.5f;
         }},
        {line(saveMessage{-1, true, "/tmp/x.fxb"}),
         [](const fields& f) {
             saveMessage m;
             return read(f, m) && m.program == -1 && m.bank && m.path == "/tmp/x.fxb";
         }},
        {line(meterMessage{44100, 0.75f}),
         [](const fields& f) {
             meterMessage m;
             return read(f, m) && m.frames == 44100 && m.peak == 0.75f;
         }},
    };
    for (const auto& row : rows)
        EXPECT_TRUE(row.readsBack(received(row.line))) << row.line;
    std::setlocale(LC_NUMERIC, "C");
}

// The settings go as one "set" line each, and read back into the same settings.
TEST(WorkerProtocol, SettingsReadBackLineByLine) {
    recordingSetup sent;
    sent.keyDownMs = 1500;
    sent.maxNoteMs = 120000;
    sent.detectEnd = true;
    sent.flushAfter = false;
    sent.endThresholdDb = -62.5;
    sent.rate = 96000;
    sent.keepProbedRelease = true;
    const std::string lines = line(sent);
    recordingSetup got;
    // All lines are read into the same setup, so each read must leave the settings of earlier
    // lines alone. The substring keeps its '\n' for received(): were "set rate 96000\n" first, end
    // would be 14, the piece 15 characters long, and the next search would start at 15.
    std::size_t from = 0;
    for (std::size_t end; (end = lines.find('\n', from)) != std::string::npos; from = end + 1)
        EXPECT_TRUE(read(received(lines.substr(from, end - from + 1)), got));
    EXPECT_EQ(got.keyDownMs, 1500);
    EXPECT_EQ(got.maxNoteMs, 120000);
    EXPECT_TRUE(got.detectEnd);
    EXPECT_FALSE(got.flushAfter);
    EXPECT_EQ(got.endThresholdDb, -62.5);
    EXPECT_EQ(got.rate, 96000);
    EXPECT_TRUE(got.keepProbedRelease);
}

// Fields missing or too many, numbers out of range or with anything after them are refused.
TEST(WorkerProtocol, MalformedMessagesAreRefused) {
    // These are reused from check to check, and only the result of read() is looked at, not what a
    // refused message leaves in them.
    recordMessage record;
    doneMessage done;
    recordingSetup setup;
    paramMessage param;
    loadMessage load;
    EXPECT_FALSE(read(fields{"record", "0", "-1", "128", "100", "0", "x", ""}, record));
    EXPECT_FALSE(read(fields{"record", "0", "-2", "60", "100", "0", "x", ""}, record));
    EXPECT_FALSE(read(fields{"record", "0", "-1", "60", "100", "0", "", ""}, record));
    EXPECT_FALSE(read(fields{"record", "0x1", "-1", "60", "100", "0", "x", ""}, record));
    // One field short: the take is left out, so the path stands where a number belongs.
    EXPECT_FALSE(read(fields{"record", "0", "-1", "60", "100", "x", ""}, record));
    EXPECT_FALSE(
        read(fields{"record", "0", "-1", "60", "100", "8", "x", ""}, record)); // takes 0..7
    EXPECT_FALSE(read(fields{"done", "0", "maybe", "0", "0", "0"}, done));
    EXPECT_FALSE(
        read(fields{"done", "0", "finished", "0.5dB", "0", "0", "0", "0", "0", "", "0", "0", "0"},
             done));
    // A note-off past the recording's end, a negative release.
    EXPECT_FALSE(
        read(fields{"done", "0", "finished", "0.5", "10", "0", "11", "0", "0", "", "0", "0", "0"},
             done));
    EXPECT_FALSE(
        read(fields{"done", "0", "finished", "0.5", "10", "0", "5", "-1", "0", "", "0", "0", "0"},
             done));
    EXPECT_FALSE(
        read(fields{"done", "0", "finished", "0.5", "10", "0", "5", "0", "0", "", "0", "-0.2", "0"},
             done));
    // A negative count of the probe's frames.
    EXPECT_FALSE(
        read(fields{"done", "0", "finished", "0.5", "10", "0", "5", "0", "0", "", "0", "0", "-1"},
             done));
    // The counterpart to the refusals above: with the note-off at 5 of 10 frames and no negative
    // value the same shape is accepted, so it was the changed field that was refused.
    EXPECT_TRUE(read(
        fields{"done", "0", "finished", "0.5", "10", "0", "5", "0", "0", "", "0", "0", "7"}, done));
    // Probed velocities out of range, levels that are no number, lists that end in a comma.
    for (const char* probes : {"0", "1,128", "64,", ",64", "1;2"})
        EXPECT_FALSE(read(fields{"record", "0", "-1", "60", "100", "0", "x", probes}, record))
            << probes;
    for (const char* levels : {"-3,nan", "-3,", "inf", "-3 dB"})
        EXPECT_FALSE(read(
            fields{"done", "0", "finished", "0.5", "10", "0", "5", "0", "0", levels, "0", "0", "0"},
            done))
            << levels;
    EXPECT_FALSE(read(fields{"set", "rate", "1000"}, setup));
    EXPECT_FALSE(read(fields{"set", "end-threshold", "3"}, setup));
    EXPECT_FALSE(read(fields{"set", "colour", "1"}, setup));
    EXPECT_FALSE(read(fields{"param", "0", "1.5"}, param));
    // NaN compares false with both ends of a range, so a test for "below or above" alone would let
    // it through.
    EXPECT_FALSE(read(fields{"param", "0", "nan"}, param));
    EXPECT_FALSE(read(fields{"load", "/x.so"}, load));
    EXPECT_FALSE(read(fields{"load", "", "/x.so", ""}, load));
    EXPECT_FALSE(read(fields{"save", "0", "0", "/x"}, record)); // a message of another kind
}

} // namespace
} // namespace kelvanorix
