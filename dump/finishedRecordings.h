#pragma once

#include "analysis/loopFinder.h"
#include "record/dumpPlan.h"
#include "record/dumpSettings.h"
#include "record/noteRenderer.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kelvanorix {

// The recordings a dump has finished, noted beside its files in a hidden file of its output
// folder (".kelvanorix-finished-BASE"), so that a dump stopped part-way, or one whose plugin
// failed on some notes, is not lost: the instrument can be written from what it made, or a later
// dump of the same settings into the same folder takes the recordings whose files are still as
// they were written and records only the rest (dumpSettings::resume).
//
// The first line is a fingerprint of everything that makes the recordings and their files (the
// settings, the plugin and its programs, the sound given, the software's version), so that a
// dump of anything else finds none. Each line after it is one recording as its outputs were
// given it (its renderedNote and loop) and its files, each with its size and fingerprint: a
// file cut short, replaced or changed since is no longer taken, and its recording is made again.
//
// Order, on the dump's thread: made (when resuming), begin (the record written anew with what is
// kept), add as each recording is in every output, and at the end forget once every recording
// of the plan was made, or refresh when an instrument was written from fewer (its files' key
// ranges change then).
class finishedRecordings {
public:
    static constexpr const char* filePrefix = ".kelvanorix-finished-";

    // One recording of the plan, finished, with the files it was written to.
    struct entry {
        std::size_t index = 0;
        renderedNote note; // as the outputs took it: its frames those of its files
        std::optional<sustainLoop> loop;
        struct file {
            std::string name; // from the output folder, '/' between folders
            std::uintmax_t size = 0;
            std::string fingerprint;
        };
        std::vector<file> files;
    };

    // writer: who records (writerText), which the fingerprint holds.
    finishedRecordings(const dumpSettings& settings, const dumpPlan& plan,
                       const std::string& writer);

    // The record's file.
    std::string path() const;
    // The recordings an earlier dump of the same fingerprint noted whose files are all as noted,
    // by their index in the plan.
    std::map<std::size_t, entry> made() const;
    // How many recordings made answers, without checking their files: for a question to ask.
    std::size_t count() const;
    // Starts the record anew with kept. Answers why it could not be written, or an empty text.
    std::string begin(const std::map<std::size_t, entry>& kept);
    // Notes recording index, made as note and loop say, in files (paths in the output folder).
    std::string add(std::size_t index, const renderedNote& note,
                    const std::optional<sustainLoop>& loop, const std::vector<std::string>& files);
    // Notes every recording's files again as they are now, leaving out those whose files went.
    std::string refresh();
    // How many recordings are noted since begin.
    std::size_t size() const { return noted.size(); }
    // Takes the record away: the dump is complete.
    void forget();

private:
    std::string folder;
    std::string name;
    std::string fingerprint;
    std::size_t planned;                // recordings of the plan
    std::map<std::size_t, entry> noted; // since begin
    bool begun = false;                 // the record's file holds noted
};

} // namespace kelvanorix
