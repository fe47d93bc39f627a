#include "cli/dumpManifest.h"

#include "catalogue/recordingManifest.h"
#include "platform/paths.h"

#include <algorithm>
#include <filesystem>

namespace kelvanorix {

namespace {

std::string relativeTo(const std::string& folder, const std::string& path) {
    return std::filesystem::path(path).lexically_relative(folder).generic_string();
}

} // namespace

std::string dumpManifestText(const dumpSettings& settings, const dumpPlan& plan,
                             const std::vector<recordingReport>& reports,
                             const std::vector<std::string>& removed, const dumpFacts& facts) {
    const outputFormatFacts& format = factsOf(settings.format);
    const std::string& out = settings.outDirectory;
    const std::string wavFolder = format.ownFolder ? joinPath(out, settings.outBaseName) : out;
    std::string text;
    for (const recordingReport& report : reports) {
        const plannedRecording& r = plan.recordings[static_cast<std::size_t>(report.index)];
        const std::string file =
            format.recordingFiles
                ? joinPath(wavFolder, plan.wavFileName(static_cast<std::size_t>(report.index)))
                : joinPath(out, settings.outBaseName + format.extension);
        if (std::find(removed.begin(), removed.end(), file) != removed.end())
            continue;
        const plannedProgram& program = plan.programs[static_cast<std::size_t>(r.programIndex)];
        manifestRecording m;
        m.plugin = facts.plugin;
        m.program = program.number >= 0 ? program.number : facts.program;
        m.programName = program.number >= 0 ? program.name : facts.programName;
        m.note = r.note;
        m.velocity = r.velocity;
        m.take = r.take + 1;
        m.file = relativeTo(out, file);
        m.frames = report.frames;
        m.rate = settings.sampleRate;
        m.peak = report.peak;
        m.looped = report.looped;
        m.loopStart = report.loopStart;
        m.loopEnd = report.loopEnd;
        m.noteOffFrame = report.noteOffFrame;
        m.state = facts.state.empty() ? std::string() : relativeTo(out, facts.state);
        text += manifestLine(m);
    }
    return text;
}

} // namespace kelvanorix
