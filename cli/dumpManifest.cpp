/*
 * Builds the manifest's text by walking the output formats and, within each, the reports, working
 * out which file holds each recording in that format. A report's index leads through the plan to
 * its note, velocity, take and program, unchecked, so reports and plan must come from the same
 * dump. Nothing is written here: the caller gets the text.
 */
#include "cli/dumpManifest.h"

#include "catalogue/recordingManifest.h"
#include "platform/paths.h"

#include <algorithm>
#include <filesystem>

namespace kelvanorix {

namespace {

std::string relativeTo(const std::string& folder, const std::string& path) {
    // Compares the paths as text, without touching the disk: "out/a/x.wav" in "out" gives
    // "a/x.wav". Both must be relative or both absolute, or the result is empty.
    return std::filesystem::path(path).lexically_relative(folder).generic_string();
}

manifestRecording manifestRecordingOf(const dumpSettings& settings, const dumpPlan& plan,
                                      const recordingReport& report, const std::string& file,
                                      const dumpFacts& facts) {
    const std::string& out = settings.outDirectory;
    const plannedRecording& r = plan.recordings[static_cast<std::size_t>(report.index)];
    const plannedProgram& program = plan.programs[static_cast<std::size_t>(r.programIndex)];
    manifestRecording m;
    m.plugin = facts.plugin;
    // A negative number means the plan's entry names no program, so the one the caller set is
    // reported instead.
    m.program = program.number >= 0 ? program.number : facts.program;
    m.programName = program.number >= 0 ? program.name : facts.programName;
    m.note = r.note;
    m.velocity = r.velocity;
    // Takes count from 0 in the plan and from 1 in the manifest.
    m.take = r.take + 1;
    m.file = relativeTo(out, file);
    m.frames = report.frames;
    m.rate = settings.sampleRate;
    // Not writtenPeak, which can still be 0 for a sounding recording while the bank's gain is
    // unknown.
    m.peak = report.peak;
    m.looped = report.looped;
    m.loopStart = report.loopStart;
    m.loopEnd = report.loopEnd;
    m.noteOffFrame = report.noteOffFrame;
    // An empty path must stay empty: made relative to "out" it would become "..".
    m.state = facts.state.empty() ? std::string() : relativeTo(out, facts.state);
    return m;
}

// Whether the recordings of own (of one format) are kept in archives, as a bank keeps them.
bool archived(const dumpSettings& own) {
    return own.format == outputFormat::multisample && !own.multisampleFolder;
}

// The archive that holds recording r: its program's, or the dump's one.
std::string archiveOf(const dumpSettings& own, const dumpPlan& plan, const plannedRecording& r) {
    const std::string& base = instrumentPerProgram(own)
                                  ? plan.programs[static_cast<std::size_t>(r.programIndex)].baseName
                                  : own.outBaseName;
    return joinPath(own.outDirectory, base + factsOf(own.format).extension);
}

} // namespace

std::string dumpManifestText(const dumpSettings& settings, const dumpPlan& plan,
                             const std::vector<recordingReport>& reports,
                             const std::vector<std::string>& removed, const dumpFacts& facts) {
    const std::string& out = settings.outDirectory;
    std::string text;
    std::vector<std::string> listed; // the files recordings are in, format by format
    for (const outputFormat format : formatsOf(settings)) {
        // Narrowed to this one format, since the helpers below choose folder and archive by
        // own.format.
        const dumpSettings own = withFormat(settings, format);
        const outputFormatFacts& written = factsOf(format);
        const std::string where = written.recordingFiles
                                      ? recordingFolder(own)
                                      : joinPath(out, settings.outBaseName + written.extension);
        if (std::find(listed.begin(), listed.end(), where) != listed.end())
            continue; // formats that share their WAV files
        listed.push_back(where);
        for (const recordingReport& report : reports) {
            const auto index = static_cast<std::size_t>(report.index);
            const plannedRecording& r = plan.recordings[index];
            if (!written.roundRobins && r.take > 0)
                continue; // a bank keeps the first take
            // Archives are tested first because there may be one for each program, while where is
            // a single path for the whole format.
            const std::string file = archived(own) ? archiveOf(own, plan, r)
                                     : written.recordingFiles
                                         ? joinPath(where, plan.wavFileName(index))
                                         : where;
            // Matched as exact text, so a removed file is recognised only when it was reported
            // with the same spelling as the path built here.
            if (std::find(removed.begin(), removed.end(), file) != removed.end())
                continue;
            text += manifestLine(manifestRecordingOf(settings, plan, report, file, facts));
        }
    }
    return text;
}

} // namespace kelvanorix
