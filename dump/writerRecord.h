#pragma once

#include <map>
#include <string>
#include <vector>

namespace kelvanorix {

class dumpPlan;
class machineBody;
struct dumpSettings;

// Who a dump is, as the record names it for each of its files: the plugin and program or
// programs (writerText), and for an instrument file of one program among several
// (instrumentPerProgram) the folder of the samples it maps as well. Such a file is named after
// its program, not after the dump, so a batch dump of the same programs under another base
// name would take it over as its own, and the instrument it replaced would leave its samples'
// folder to no instrument.
class dumpWriter {
public:
    explicit dumpWriter(std::string text) : text(std::move(text)) {}
    dumpWriter(std::string text, const dumpSettings& settings, const dumpPlan& plan);

    // The writer recorded for the file at path (a path in the dump's folder).
    std::string of(const std::string& path) const;

private:
    std::string text;
    std::map<std::string, std::string> samplesOf; // per-program instrument file: its samples
};

// Who wrote the files of an output folder: each file's name beside the plugin and program it
// was recorded from ("Nekobi, program 0: Default"), kept in a hidden file of that folder. A dump
// can then tell the files it would replace that another plugin or program wrote (a Kars dump
// taking over a Nekobi dump's names) from its own earlier takes, which it replaces unasked.
class writerRecord {
public:
    static constexpr const char* fileName = ".kelvanorix-writers";

    // Reads folder's record; a folder without one has none, and lines that are not a file's
    // name and a writer are passed over.
    explicit writerRecord(std::string folder);

    // The writer recorded for the file of that name, or empty when none is.
    std::string writerOf(const std::string& name) const;

    // Of files (paths in the folder), those that exist and were written by someone other than
    // writer, or by no one recorded: each with its writer ("an unknown writer"). An old record's
    // per-program instrument file, noted without its samples' folder, counts as another's.
    struct otherFile {
        std::string path;
        std::string writer;
    };
    std::vector<otherFile> othersAmong(const std::vector<std::string>& files,
                                       const dumpWriter& writer) const;

    // Records writer for files (paths in the folder) and writes the record again, staged.
    // Answers why it could not be written, or an empty text.
    std::string note(const std::vector<std::string>& files, const dumpWriter& writer);

private:
    std::string folder;
    // Each file's writer by its name: a dump of every program of a large plugin leaves tens of
    // thousands in one folder.
    std::map<std::string, std::string> writers;
};

// The writer a dump of settings names in the record: the plugin's name and the program, or
// the programs, it records (the one set in machine when settings name none).
std::string writerText(const machineBody& machine, const dumpSettings& settings);

} // namespace kelvanorix
