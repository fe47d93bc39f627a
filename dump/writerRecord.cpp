#include "dump/writerRecord.h"

#include "kernel/machineBody.h"
#include "platform/stagedFile.h"
#include "record/dumpPlan.h"
#include "record/dumpSettings.h"
#include "record/outputFormats.h"
#include "record/programChoice.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kelvanorix {

namespace {

namespace fs = std::filesystem;

// A line of the record is a name, a tab and a writer: neither may hold a line's or a field's
// end.
std::string oneField(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    return text;
}

// "programs 1, 4", or the first few of a long list and how many there are.
std::string programList(const std::vector<int>& programs) {
    constexpr std::size_t shown = 5;
    std::string text = "programs ";
    for (std::size_t i = 0; i < std::min(shown, programs.size()); ++i)
        text += (i > 0 ? ", " : "") + std::to_string(programs[i]);
    if (programs.size() > shown)
        text += ", … (" + std::to_string(programs.size()) + " in all)";
    return text;
}

// A file of the folder as the record names it: its path from the folder, with '/' between
// folders (an SFZ dump's samples are in a folder of their own), whatever the system.
std::string nameIn(const std::string& folder, const std::string& path) {
    const fs::path inside = fs::path(path).lexically_relative(folder);
    return inside.empty() || *inside.begin() == ".." ? fs::path(path).filename().generic_string()
                                                     : inside.generic_string();
}

// A path as the dump's plan and its outputs both give it, whatever the separators.
std::string samePath(const std::string& path) {
    return fs::path(path).lexically_normal().generic_string();
}

} // namespace

dumpWriter::dumpWriter(std::string text, const dumpSettings& settings, const dumpPlan& plan)
    : text(std::move(text)) {
    for (const outputFormat format : formatsOf(settings)) {
        const dumpSettings own = withFormat(settings, format);
        if (!instrumentPerProgram(own))
            continue;
        const std::string samples = nameIn(settings.outDirectory, recordingFolder(own));
        for (const std::string& file : plan.instrumentFiles(own))
            samplesOf[samePath(file)] = samples;
    }
}

std::string dumpWriter::of(const std::string& path) const {
    const auto found = samplesOf.find(samePath(path));
    return oneField(found == samplesOf.end() ? text
                                             : text + ", samples in \"" + found->second + "\"");
}

writerRecord::writerRecord(std::string folder) : folder(std::move(folder)) {
    std::ifstream in(fs::path(this->folder) / fileName, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos || tab == 0 || tab + 1 == line.size())
            continue;
        writers[line.substr(0, tab)] = line.substr(tab + 1); // a later line is a later dump
    }
}

std::string writerRecord::writerOf(const std::string& name) const {
    const auto found = writers.find(name);
    return found == writers.end() ? std::string() : found->second;
}

std::vector<writerRecord::otherFile>
writerRecord::othersAmong(const std::vector<std::string>& files, const dumpWriter& writer) const {
    std::vector<otherFile> others;
    std::error_code error;
    for (const std::string& file : files) {
        if (!fs::exists(file, error))
            continue;
        const std::string recorded = writerOf(nameIn(folder, file));
        if (recorded != writer.of(file))
            others.push_back({file, recorded.empty() ? "an unknown writer" : recorded});
    }
    return others;
}

std::string writerRecord::note(const std::vector<std::string>& files, const dumpWriter& writer) {
    for (const std::string& file : files)
        writers[nameIn(folder, file)] = writer.of(file);
    // Files removed since are forgotten, so the record grows only with the folder.
    std::error_code error;
    std::erase_if(writers, [this, &error](const auto& named) {
        return !fs::exists(fs::path(folder) / named.first, error);
    });
    std::ostringstream text;
    for (const auto& [name, wrote] : writers)
        text << name << '\t' << wrote << '\n';
    return writeStaged(folder, fileName, text.str());
}

std::string writerText(const machineBody& machine, const dumpSettings& settings) {
    std::string text = *machine.name ? std::string(machine.name) : "a plugin without a name";
    const auto programName = [&machine](int program) {
        return program >= 0 && static_cast<std::size_t>(program) < machine.programNames.size()
                   ? std::string(machine.programNames[static_cast<std::size_t>(program)].data())
                   : std::string();
    };
    if (settings.programs.size() > 1)
        text += ", " + programList(settings.programs);
    else if (!settings.programs.empty())
        text +=
            ", " + programLabel(settings.programs.front(), programName(settings.programs.front()));
    else if (machine.nPrograms > 0)
        text += ", " + programLabel(machine.currentProgram, programName(machine.currentProgram));
    return oneField(text);
}

} // namespace kelvanorix
