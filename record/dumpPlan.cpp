/*
 * Expands a dump's settings into the full list of recordings before any is made, and derives key
 * ranges, labels and file names from that list. The constructor settles programs, notes, layers
 * and takes first, then nests them into recordings; the naming methods and keysCovered read these
 * members, and an index into recordings is what ties them together. The file lists go format by
 * format, each time with a copy of the settings narrowed to one format, and sharedOutputFile looks
 * for clashes in the complete list.
 */
#include "record/dumpPlan.h"

#include "platform/paths.h"
#include "record/noteNames.h"
#include "record/outputFormats.h"
#include "record/programChoice.h"
#include "record/velocityProbe.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace kelvanorix {

std::vector<int> recordedNotes(int start, int end, int step) {
    std::vector<int> notes;
    // A step of 0 or less counts as 1; without that the loop would never get past start.
    for (int note = start; note <= end; note += std::max(step, 1))
        notes.push_back(note);
    // From 36 to 48 by 5 the loop gives 36, 41 and 46, and 48 is added here. A start above end
    // leaves the list empty.
    if (!notes.empty() && notes.back() != end)
        notes.push_back(end);
    return notes;
}

// Both ends use the same rounded midpoint, so neighbouring ranges meet without a gap or overlap as
// long as notes rise. Of 36, 41, 46 the middle one gets 39 to 43: 77 / 2 + 1 and 87 / 2.
valueRange keyRangeOf(const std::vector<int>& notes, std::size_t i) {
    valueRange keys{0, 127};
    if (i > 0)
        keys.lo = (notes[i - 1] + notes[i]) / 2 + 1;
    if (i + 1 < notes.size())
        keys.hi = (notes[i] + notes[i + 1]) / 2;
    return keys;
}

// Layers 40, 80 and 100 answer for 1 to 40, 41 to 80 and 81 to 127. The layers must rise, or a
// range would come out reversed.
valueRange velocityRangeOf(const std::vector<int>& layers, std::size_t j) {
    return {j == 0 ? 1 : layers[j - 1] + 1, j + 1 == layers.size() ? 127 : layers[j]};
}

namespace {

// Program base names, each made safe and told apart from every earlier one, whatever their
// case: a second "Pad" becomes "Pad (7)", and if a program has that name already, "Pad (7-2)".
std::vector<plannedProgram> planPrograms(const dumpSettings& settings,
                                         const std::vector<std::string>& names) {
    // One entry stands for the plugin's current program, so that loops over programs still run
    // once.
    if (settings.programs.empty())
        return {{-1, settings.outBaseName, ""}};
    std::vector<plannedProgram> programs;
    std::set<std::string> taken;
    for (std::size_t i = 0; i < settings.programs.size(); ++i) {
        const int number = settings.programs[i];
        // A lone program takes the output's base name; only several programs are named after
        // themselves, and a missing name is passed on as empty text with the number.
        const std::string base = settings.programs.size() == 1
                                     ? settings.outBaseName
                                     : safeBaseName(i < names.size() ? names[i] : "", number);
        std::string unique = base;
        // Names are compared and remembered in folded form, while the plan keeps the spelling as
        // it is.
        for (int k = 1; taken.contains(foldedName(unique)); ++k)
            unique =
                base + " (" + std::to_string(number) + (k > 1 ? "-" + std::to_string(k) : "") + ")";
        taken.insert(foldedName(unique));
        programs.push_back({number, unique, i < names.size() ? names[i] : ""});
    }
    return programs;
}

} // namespace

dumpPlan::dumpPlan(const dumpSettings& settings, const std::vector<std::string>& programNames)
    : programs(planPrograms(settings, programNames)), notes(notesOf(settings)),
      layers(settings.layers()), takes(takesOf(settings)) {
    // The nesting fixes each recording's index: with 2 notes, 3 layers and 2 takes, the last take
    // of the top layer of the second note is ((0 * 2 + 1) * 3 + 2) * 2 + 1 = 11 in the first
    // program. keysCovered relies on the notes rising within a program.
    for (std::size_t p = 0; p < programs.size(); ++p)
        for (std::size_t n = 0; n < notes.size(); ++n)
            for (std::size_t j = 0; j < layers.size(); ++j)
                for (int take = 0; take < takes; ++take)
                    recordings.push_back({static_cast<int>(p), notes[n], static_cast<int>(j),
                                          layers[j], take, keyRangeOf(notes, n),
                                          velocityRangeOf(layers, j)});
    if (!settings.measuresVelocity())
        return;
    // The namespace is spelled out because the member of the same name hides the function here.
    probedVelocities = kelvanorix::probedVelocities(layers);
    const std::vector<int> probed = probedNotes(notes);
    // Only the first take of the softest layer probes, so a chosen note is measured once in each
    // program.
    for (plannedRecording& r : recordings)
        r.probes = r.layer == 0 && r.take == 0 &&
                   std::find(probed.begin(), probed.end(), r.note) != probed.end();
}

std::vector<int> probedNotes(const std::vector<int>& notes) {
    std::vector<int> probed;
    // The distance is taken from the last chosen note, not the last one seen: 36, 41, 46, 48, 53
    // gives 36 and 48.
    for (const int note : notes)
        if (probed.empty() || note - probed.back() >= 12)
            probed.push_back(note);
    return probed;
}

std::vector<int> notesOf(const dumpSettings& settings) {
    const int start = settings.startNote();
    return settings.singleNote ? std::vector<int>{start}
                               : recordedNotes(start, settings.endNote(), settings.noteStep);
}

long long recordingCount(const dumpSettings& settings) {
    const auto notes = static_cast<long long>(notesOf(settings).size());
    // No chosen program counts as one, matching the single entry planPrograms makes.
    const long long programs =
        std::max<long long>(1, static_cast<long long>(settings.programs.size()));
    return programs * notes * static_cast<long long>(settings.layers().size()) * takesOf(settings);
}

std::string tooManyRecordingsText(const dumpSettings& settings, const std::string& raising) {
    const long long count = recordingCount(settings);
    // Each note lasts at least its key-down time, or the note time when it is fixed.
    const long noteMs = settings.detectNoteEnd ? settings.keyDownMs : settings.noteTimeMs;
    // 100000 recordings of 2000 ms make 55.6 hours, which is past 48 and so reads "2 days".
    const double hours =
        static_cast<double>(count) * static_cast<double>(std::max(noteMs, 1L)) / 3600000.0;
    char length[64];
    if (hours >= 48)
        std::snprintf(length, sizeof length, "%.0f days", hours / 24);
    else
        std::snprintf(length, sizeof length, "%.1f hours", hours);
    return "The dump would make " + std::to_string(count) + " recordings, at least " + length +
           " of sound: more than the " + std::to_string(settings.maxRecordings) +
           " a dump may make. Record fewer programs, notes, layers or takes, or raise the limit "
           "with " +
           raising + ".";
}

std::string dumpPlan::describe(const plannedRecording& r) const {
    std::string text = noteNames[static_cast<std::size_t>(r.note)].data();
    if (layers.size() > 1)
        text += " v" + std::to_string(r.velocity);
    if (takes > 1)
        text += " take " + std::to_string(r.take + 1);
    if (programs.size() > 1)
        text += " in program " +
                std::to_string(programs[static_cast<std::size_t>(r.programIndex)].number);
    return text;
}

std::vector<valueRange> dumpPlan::keysCovered(const std::vector<bool>& made) const {
    std::vector<valueRange> keys;
    // Starting from the planned ranges is what lets recordings not made keep theirs.
    for (const plannedRecording& r : recordings)
        keys.push_back(r.keys);
    for (std::size_t p = 0; p < programs.size(); ++p)
        for (std::size_t j = 0; j < layers.size(); ++j) {
            std::vector<std::size_t> sharing; // recordings made of this program and layer
            std::vector<int> madeNotes;       // their notes, rising, each once
            for (std::size_t i = 0; i < recordings.size(); ++i)
                if (made[i] && recordings[i].programIndex == static_cast<int>(p) &&
                    recordings[i].layer == static_cast<int>(j)) {
                    sharing.push_back(i);
                    // Comparing with the last note is enough, since takes of a note follow each
                    // other and notes rise.
                    if (madeNotes.empty() || madeNotes.back() != recordings[i].note)
                        madeNotes.push_back(recordings[i].note);
                }
            for (const std::size_t i : sharing) {
                const auto place =
                    std::find(madeNotes.begin(), madeNotes.end(), recordings[i].note);
                // If 41 fails among 36, 41 and 46, then 36 answers for 0 to 41 and 46 for 42 to
                // 127.
                keys[i] =
                    keyRangeOf(madeNotes, static_cast<std::size_t>(place - madeNotes.begin()));
            }
        }
    return keys;
}

std::string dumpPlan::programLabel(int programIndex) const {
    const plannedProgram& program = programs[static_cast<std::size_t>(programIndex)];
    return program.number < 0 ? "" : kelvanorix::programLabel(program.number, program.name);
}

std::string dumpPlan::fileTag(const plannedRecording& r) const {
    std::string tag = noteNames[static_cast<std::size_t>(r.note)].data();
    if (layers.size() > 1)
        tag += "_v" + std::to_string(r.velocity);
    // This tests the recording's own take, unlike describe, which numbers the first take too when
    // there are several.
    if (r.take > 0)
        tag += "_rr" + std::to_string(r.take + 1);
    return tag;
}

std::string dumpPlan::wavFileName(std::size_t index) const {
    const plannedRecording& r = recordings[index];
    return programs[static_cast<std::size_t>(r.programIndex)].baseName + "_" + fileTag(r) + ".wav";
}

std::string dumpPlan::sharedOutputFile(const dumpSettings& settings) const {
    std::set<std::string> seen;
    for (const std::string& file : outputFiles(settings))
        if (!seen.insert(foldedName(file)).second)
            return file;
    return "";
}

std::string dumpPlan::releaseFileName(std::size_t index) const {
    const std::string name = wavFileName(index);
    // Drops the four characters of ".wav", which wavFileName always puts last.
    return name.substr(0, name.size() - 4) + "_release.wav";
}

std::vector<std::string> dumpPlan::instrumentFiles(const dumpSettings& settings) const {
    std::vector<std::string> files;
    for (const outputFormat format : formatsOf(settings)) {
        const dumpSettings own = withFormat(settings, format);
        const char* const extension = factsOf(format).extension;
        if (format == outputFormat::multisample && settings.multisampleFolder)
            files.push_back(joinPath(recordingFolder(own), "multisample.xml"));
        else if (instrumentPerProgram(own))
            for (const plannedProgram& program : programs)
                files.push_back(joinPath(settings.outDirectory, program.baseName + extension));
        else if (*extension)
            files.push_back(joinPath(settings.outDirectory, settings.outBaseName + extension));
    }
    return files;
}

std::vector<std::string> dumpPlan::outputFiles(const dumpSettings& settings) const {
    std::vector<std::string> files = instrumentFiles(settings);
    // Each folder comes once here; listing shared WAV files once per format would make
    // sharedOutputFile report them as clashes.
    for (const dumpSettings& own : recordingFolderSettings(settings))
        for (std::size_t i = 0; i < recordings.size(); ++i) {
            files.push_back(joinPath(recordingFolder(own), wavFileName(i)));
            if (writesReleaseSamples(own))
                files.push_back(joinPath(recordingFolder(own), releaseFileName(i)));
        }
    return files;
}

std::vector<dumpSettings> recordingFolderSettings(const dumpSettings& settings) {
    std::vector<dumpSettings> folders;
    for (const outputFormat format : formatsOf(settings)) {
        dumpSettings own = withFormat(settings, format);
        // The first format to use a folder stands for it, so its settings also decide whether
        // release samples are listed there.
        if (factsOf(format).recordingFiles &&
            std::ranges::none_of(folders, [&](const dumpSettings& first) {
                return recordingFolder(first) == recordingFolder(own);
            }))
            folders.push_back(std::move(own));
    }
    return folders;
}

std::string recordingFolder(const dumpSettings& settings) {
    // Only the single format field is looked at, so callers with several formats narrow the
    // settings first.
    if (settings.format == outputFormat::multisample && settings.multisampleFolder)
        return joinPath(settings.outDirectory, settings.outBaseName + ".multisample");
    return factsOf(settings.format).ownFolder
               ? joinPath(settings.outDirectory, settings.outBaseName)
               : settings.outDirectory;
}

} // namespace kelvanorix
