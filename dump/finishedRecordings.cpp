/*
 * Keeps a text record, beside the output files, of which recordings of a dump are finished, so
 * that a later dump with the same fingerprint can take them again from their files. Its first line
 * holds the header and a fingerprint of the settings, plan and writer; after it comes one line for
 * each finished recording, with its measurements, its loop and a mark of each file. made reads
 * back the lines whose files still match their marks, and begin starts the record from the entries
 * kept. add then notes each new recording, refresh marks the files anew, and forget deletes the
 * record.
 */
#include "dump/finishedRecordings.h"

#include "platform/contentHash.h"
#include "platform/stagedFile.h"
#include "platform/version.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace kelvanorix {

namespace {

namespace fs = std::filesystem;

// made and count compare the record's whole first line, this text, a tab and the fingerprint, so
// changing it makes them pass over every record written before.
constexpr const char* header = "kelvanorix finished recordings 1";

// Everything that makes a dump's recordings and files what they are; where the work is done
// (workers, jobs, timeouts) and the folder the record lies in are not.
std::string fingerprintOf(const dumpSettings& s, const dumpPlan& plan, const std::string& writer) {
    // A record is taken up only when this hash matches, so a setting that shapes the recordings
    // has to be added here: one left out would let recordings made under another value of it pass
    // as current.
    contentHash hash;
    hash.add(softwareName).add(writer).add(s.plugin.format).add(s.plugin.path).add(s.plugin.id);
    for (const long long number :
         {static_cast<long long>(s.startNote()),       static_cast<long long>(s.endNote()),
          static_cast<long long>(s.singleNote),        static_cast<long long>(s.detectNoteEnd),
          static_cast<long long>(s.keyDownMs),         static_cast<long long>(s.noteTimeMs),
          static_cast<long long>(s.velocity),          static_cast<long long>(s.format),
          static_cast<long long>(s.multisampleFolder), static_cast<long long>(s.maxNoteMs),
          static_cast<long long>(s.noteStep),          static_cast<long long>(s.roundRobins),
          static_cast<long long>(s.findLoops),         static_cast<long long>(s.warmUp),
          static_cast<long long>(s.probeVelocity),     static_cast<long long>(s.releaseSamples),
          static_cast<long long>(s.maxKeyDownMs),      static_cast<long long>(s.keyswitchFirst),
          static_cast<long long>(s.removeDc),          static_cast<long long>(s.velocityTrack),
          static_cast<long long>(s.samples),           static_cast<long long>(s.sampleRate),
          static_cast<long long>(s.normalize),         static_cast<long long>(s.relativeEnd),
          static_cast<long long>(s.silentGap),         static_cast<long long>(s.retakeDropouts),
          static_cast<long long>(s.probeRelease)})
        hash.add(number);
    // %a writes the double in hexadecimal without rounding, so two thresholds that differ only in
    // their last bit still give different text.
    char threshold[32];
    std::snprintf(threshold, sizeof threshold, "%a", s.endThresholdDb);
    hash.add(threshold).add(s.outBaseName).add(s.texts.author).add(s.texts.copyright);
    hash.add(s.texts.comment);
    for (const outputFormat also : s.alsoFormats)
        hash.add(static_cast<long long>(also));
    for (const int velocity : s.velocities)
        hash.add(velocity);
    for (const plannedProgram& program : plan.programs)
        hash.add(program.number).add(program.baseName).add(program.name);
    for (const parameterValue& value : s.parameterValues) {
        char text[32];
        std::snprintf(text, sizeof text, "%d=%a", value.index, static_cast<double>(value.value));
        hash.add(text);
    }
    // The sound file counts by its fingerprint rather than by its path; without one an empty text
    // is added in its place.
    hash.add(s.soundFile.empty() ? std::string() : fileFingerprint(s.soundFile));
    return hash.hex();
}

// A number as text that reads back to the same number.
template <typename number> std::string text(number value) {
    // to_chars without a precision writes the shortest text that restores the value, whatever the
    // locale. It adds no terminating zero, hence the string is built up to written.ptr.
    char out[64];
    const auto written = std::to_chars(out, out + sizeof out, value);
    return std::string(out, written.ptr);
}

// The whole field must be the number: an empty field or "12x" fails, since from_chars has to stop
// exactly at the field's end.
template <typename number> bool read(const std::string& field, number& value) {
    const char* const end = field.data() + field.size();
    const auto [at, error] = std::from_chars(field.data(), end, value);
    return error == std::errc() && at == end;
}

// An empty field between two separators is kept, but getline yields nothing after a trailing
// separator, and an empty line gives no fields.
std::vector<std::string> fieldsOf(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, separator);)
        fields.push_back(field);
    return fields;
}

// The recording's release; after a '/' its release probe's where it was probed; after more,
// where its release sample is the probe's, how fast it fell while held and the probe's frames
// kept (renderedNote::heldDecay, probedReleaseFrames).
std::string releaseText(const renderedNote& n) {
    std::string said = text(n.releaseSeconds);
    if (n.probedReleaseSeconds > 0.0 || n.probedReleaseFrames > 0)
        said += '/' + text(n.probedReleaseSeconds);
    // Frames above zero also satisfy the condition before, so the probe's release is written even
    // when it is 0 and the parts number four: "0.5/0.3/12/4410" is release, probed release, held
    // decay and frames.
    if (n.probedReleaseFrames > 0)
        said += '/' + text(n.heldDecay) + '/' + text(n.probedReleaseFrames);
    return said;
}

// Only the shapes releaseText writes are accepted: one, two or four parts. Three parts mean a
// damaged field.
bool readRelease(const std::string& field, renderedNote& n) {
    const std::vector<std::string> parts = fieldsOf(field, '/');
    return (parts.size() == 1 || parts.size() == 2 || parts.size() == 4) &&
           read(parts[0], n.releaseSeconds) &&
           (parts.size() < 2 || read(parts[1], n.probedReleaseSeconds)) &&
           (parts.size() < 4 ||
            (read(parts[2], n.heldDecay) && read(parts[3], n.probedReleaseFrames)));
}

// Fourteen fixed fields separated by tabs, then three for each file, then "end". The order is the
// one readLine indexes by, so both must change together. Empty levels and a missing loop are
// written as "-", which keeps every field in its place.
std::string lineOf(const finishedRecordings::entry& e) {
    const renderedNote& n = e.note;
    std::string levels;
    for (const float level : n.velocityLevels)
        levels += (levels.empty() ? "" : ",") + text(level);
    std::string line =
        "recording\t" + text(e.index) + '\t' + text(static_cast<int>(n.outcome)) + '\t' +
        text(n.peak) + '\t' + text(n.frames) + '\t' + text(n.replaced) + '\t' +
        text(n.noteOffFrame) + '\t' + releaseText(n) + '\t' + (n.sustained ? "1" : "0") + '\t' +
        text(n.dropouts) + '\t' + (n.inputClipped ? "1" : "0") + '\t' +
        (levels.empty() ? "-" : levels) + '\t' +
        (e.loop
             ? text(e.loop->start) + ',' + text(e.loop->end) + ',' + text(e.loop->crossfadeFrames)
             : std::string("-")) +
        '\t' + text(e.files.size());
    for (const auto& file : e.files)
        line += '\t' + file.name + '\t' + text(file.size) + '\t' + file.fingerprint;
    return line + "\tend\n";
}

// A line as lineOf writes it; false for anything else (a line cut short by a killed dump).
bool readLine(const std::string& line, finishedRecordings::entry& e) {
    const std::vector<std::string> f = fieldsOf(line, '\t');
    constexpr std::size_t fixed = 14;
    std::size_t files = 0;
    int outcome = 0;
    // The size is tested first, so that f[13], the file count, exists when it is read. With two
    // files the line must have 14 + 3 * 2 + 1 = 21 fields; the closing "end" shows that the last
    // fingerprint is complete.
    if (f.size() < fixed + 1 || f[0] != "recording" || f.back() != "end" || !read(f[13], files) ||
        f.size() != fixed + 3 * files + 1)
        return false;
    renderedNote& n = e.note;
    // Only finished recordings and those cut at the maximum length count as made. The number is
    // checked before it is cast, so no other value becomes a noteOutcome. After a false return e
    // may be partly filled and must not be used.
    if (!read(f[1], e.index) || !read(f[2], outcome) || !read(f[3], n.peak) ||
        !read(f[4], n.frames) || !read(f[5], n.replaced) || !read(f[6], n.noteOffFrame) ||
        !readRelease(f[7], n) || !read(f[9], n.dropouts) ||
        (outcome != static_cast<int>(noteOutcome::finished) &&
         outcome != static_cast<int>(noteOutcome::cutAtMaximum)))
        return false;
    n.outcome = static_cast<noteOutcome>(outcome);
    n.sustained = f[8] == "1";
    n.inputClipped = f[10] == "1";
    if (f[11] != "-")
        for (const std::string& level : fieldsOf(f[11], ',')) {
            float value = 0.0f;
            if (!read(level, value))
                return false;
            n.velocityLevels.push_back(value);
        }
    // Start, end and crossfade frames, as in "1000,5000,200"; all three must be there.
    if (f[12] != "-") {
        const std::vector<std::string> loop = fieldsOf(f[12], ',');
        sustainLoop found;
        if (loop.size() != 3 || !read(loop[0], found.start) || !read(loop[1], found.end) ||
            !read(loop[2], found.crossfadeFrames))
            return false;
        e.loop = found;
    }
    // File i starts at field 14 + 3 * i: the second file has its name in field 17, its size in 18
    // and its fingerprint in 19.
    for (std::size_t i = 0; i < files; ++i) {
        finishedRecordings::entry::file file;
        file.name = f[fixed + 3 * i];
        file.fingerprint = f[fixed + 3 * i + 2];
        if (file.name.empty() || !read(f[fixed + 3 * i + 1], file.size))
            return false;
        e.files.push_back(file);
    }
    return true;
}

// The file at path as the record notes it; false when it cannot be read.
bool markOf(const std::string& folder, const std::string& path,
            finishedRecordings::entry::file& mark) {
    // The name is kept relative to the folder, with forward slashes, so that whole can join it to
    // the folder again. lexically_relative compares only the text of the paths and gives an empty
    // one when, say, just one of them is absolute; the bare file name then stands in.
    std::error_code error;
    const fs::path inside = fs::path(path).lexically_relative(folder);
    mark.name =
        inside.empty() ? fs::path(path).filename().generic_string() : inside.generic_string();
    mark.size = fs::file_size(path, error);
    mark.fingerprint = error ? std::string() : fileFingerprint(path);
    return !error && !mark.fingerprint.empty();
}

// Whether the files of e are all as noted.
bool whole(const std::string& folder, const finishedRecordings::entry& e) {
    // Each file is marked afresh and compared by size and fingerprint, so one that was changed,
    // replaced or deleted disqualifies its recording. An entry without files is never whole, as
    // there is nothing to take it from.
    for (const auto& noted : e.files) {
        finishedRecordings::entry::file now;
        if (!markOf(folder, (fs::path(folder) / noted.name).string(), now) ||
            now.size != noted.size || now.fingerprint != noted.fingerprint)
            return false;
    }
    return !e.files.empty();
}

} // namespace

// The fingerprint is taken once, here, and serves every later call. planned is the number of
// recordings in the plan, the bound for the indices read back.
finishedRecordings::finishedRecordings(const dumpSettings& settings, const dumpPlan& plan,
                                       const std::string& writer)
    : folder(settings.outDirectory.empty() ? "." : settings.outDirectory),
      name(filePrefix + settings.outBaseName), fingerprint(fingerprintOf(settings, plan, writer)),
      planned(plan.recordings.size()) {}

std::string finishedRecordings::path() const {
    return (fs::path(folder) / name).string();
}

// A missing record, or one with another fingerprint, gives an empty map. Lines that are malformed,
// out of the plan's range or whose files no longer match are skipped one by one, so an earlier
// valid line for the same index still stands.
std::map<std::size_t, finishedRecordings::entry> finishedRecordings::made() const {
    std::map<std::size_t, entry> found;
    std::ifstream in(path(), std::ios::binary);
    std::string line;
    if (!std::getline(in, line) || line != std::string(header) + '\t' + fingerprint)
        return found;
    while (std::getline(in, line)) {
        entry e;
        if (readLine(line, e) && e.index < planned && whole(folder, e))
            found[e.index] = e; // a later line is a later take of the same recording
    }
    return found;
}

// Counts lines by their first word without parsing them or looking at the files, so retakes and
// incomplete lines count too and the result can exceed the size of made().
std::size_t finishedRecordings::count() const {
    std::ifstream in(path(), std::ios::binary);
    std::string line;
    if (!std::getline(in, line) || line != std::string(header) + '\t' + fingerprint)
        return 0;
    std::size_t lines = 0;
    while (std::getline(in, line))
        lines += line.rfind("recording\t", 0) == 0 ? 1 : 0;
    return lines;
}

// Replaces whatever record is there with the entries of kept. add passes noted itself, which is
// harmless, since assigning a map to itself leaves it unchanged.
std::string finishedRecordings::begin(const std::map<std::size_t, entry>& kept) {
    noted = kept;
    // A folder holds no record of nothing: a dump stopped on its first note leaves it as it was.
    begun = !noted.empty();
    // An old record is removed as well, so its lines cannot mix with those of this dump; the
    // header is then written with the first add.
    if (!begun) {
        std::error_code ignored;
        fs::remove(path(), ignored);
        return {};
    }
    std::string record = std::string(header) + '\t' + fingerprint + '\n';
    for (const auto& [index, e] : noted)
        record += lineOf(e);
    return writeStaged(folder, name, record);
}

// The files must be complete on disk before this call, since their size and fingerprint are taken
// here. If one cannot be read, the error is returned before the entry is noted or written. An
// empty text means success.
std::string finishedRecordings::add(std::size_t index, const renderedNote& note,
                                    const std::optional<sustainLoop>& loop,
                                    const std::vector<std::string>& files) {
    entry e{index, note, loop, {}};
    for (const std::string& file : files) {
        entry::file mark;
        if (!markOf(folder, file, mark))
            return "cannot read \"" + file + "\"";
        e.files.push_back(mark);
    }
    noted[index] = e;
    // After an empty begin there is no header to append to, so the first recording writes the
    // record whole: header, fingerprint and its own line.
    if (!begun)
        return begin(noted);
    // Appended, so that each recording costs a line: a line cut short by a kill is passed over.
    std::FILE* const out = std::fopen(path().c_str(), "ab");
    if (!out)
        return "cannot open \"" + path() + "\"";
    const std::string line = lineOf(e);
    const bool written = std::fwrite(line.data(), 1, line.size(), out) == line.size();
    // fclose stands first so that the file is closed even after a short write; its result counts
    // too, because buffered bytes may reach the disk only then.
    return std::fclose(out) == 0 && written ? std::string() : "cannot write \"" + path() + "\"";
}

// For use after finished files have been rewritten: it accepts their present contents as the new
// marks, where made would reject them. The measurements and loops stay as noted.
std::string finishedRecordings::refresh() {
    std::map<std::size_t, entry> now;
    for (const auto& [index, e] : noted) {
        entry again{index, e.note, e.loop, {}};
        bool there = true;
        for (const auto& file : e.files) {
            entry::file mark;
            there = there && markOf(folder, (fs::path(folder) / file.name).string(), mark);
            again.files.push_back(mark);
        }
        // One unreadable file drops the whole recording. If none remain, begin removes the record.
        if (there)
            now[index] = again;
    }
    return begin(now);
}

// The error code keeps a failed removal from throwing; a record that does not exist is no error.
void finishedRecordings::forget() {
    std::error_code ignored;
    fs::remove(path(), ignored);
    noted.clear();
}

} // namespace kelvanorix
