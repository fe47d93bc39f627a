// Every output format of the table, in this process and in workers, at three rates, of one
// program and of several: a new format is tested here without a line of its own. Each dump
// succeeds, its samples are at the rate asked (read back by libsndfile; a bank's by the rates
// its sample headers declare, an archive's from the WAV files it holds), the files it lists are
// the files it wrote, and a dump in workers writes what one in process does, byte for byte.

#include "platform/temporaryFile.h"
#include "record/dumpPlan.h"
#include "record/dumpSettings.h"
#include "record/outputFormats.h"
#include "tests/support/testSupport.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace kelvanorix {
namespace {

namespace fs = std::filesystem;

// The bytes of a WAV file held in memory, read through libsndfile's virtual file.
struct memoryFile {
    const std::string& bytes;
    sf_count_t at = 0;
};

sf_count_t memoryLength(void* file) {
    return static_cast<sf_count_t>(static_cast<memoryFile*>(file)->bytes.size());
}

sf_count_t memorySeek(sf_count_t offset, int whence, void* file) {
    memoryFile& m = *static_cast<memoryFile*>(file);
    const sf_count_t base = whence == SEEK_CUR ? m.at : whence == SEEK_END ? memoryLength(file) : 0;
    m.at = std::clamp<sf_count_t>(base + offset, 0, memoryLength(file));
    return m.at;
}

sf_count_t memoryRead(void* into, sf_count_t count, void* file) {
    memoryFile& m = *static_cast<memoryFile*>(file);
    const sf_count_t n = std::clamp<sf_count_t>(memoryLength(file) - m.at, 0, count);
    std::memcpy(into, m.bytes.data() + m.at, static_cast<std::size_t>(n));
    m.at += n;
    return n;
}

sf_count_t memoryWrite(const void*, sf_count_t, void*) {
    return 0;
}

sf_count_t memoryTell(void* file) {
    return static_cast<memoryFile*>(file)->at;
}

// The rate libsndfile reads in a WAV file's bytes, 0 when it reads no WAV file there.
int wavRate(const std::string& bytes) {
    memoryFile file{bytes};
    SF_VIRTUAL_IO io{memoryLength, memorySeek, memoryRead, memoryWrite, memoryTell};
    SF_INFO info{};
    SNDFILE* const sound = sf_open_virtual(&io, SFM_READ, &info, &file);
    if (!sound)
        return 0;
    sf_close(sound);
    return (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV ? info.samplerate : 0;
}

// The entries of a ZIP archive, by name, through libzip's reader; empty when it cannot read it.
std::map<std::string, std::string> entriesOf(const std::string& archive) {
    std::map<std::string, std::string> entries;
    int error = 0;
    zip_t* const zip = zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!zip)
        return entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &stat);
        zip_file_t* const entry = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
        if (!entry)
            continue;
        std::string bytes(stat.size, '\0');
        if (zip_fread(entry, bytes.data(), stat.size) == static_cast<zip_int64_t>(stat.size))
            entries[stat.name] = bytes;
        zip_fclose(entry);
    }
    zip_discard(zip);
    return entries;
}

// The rates a dump's file holds its samples at: a WAV file's, each sample header's of a bank,
// each WAV file's of an archive; none for a file of no samples (an instrument's map, a sound).
std::vector<int> ratesIn(const std::string& path) {
    const std::string extension = fs::path(path).extension().string();
    const std::string bytes = testing::readFile(path);
    if (extension == ".wav")
        return {wavRate(bytes)};
    std::vector<int> rates;
    if (extension == ".sf2") {
        const auto chunks = testing::riffChunks(bytes);
        const auto headers = chunks.find("RIFF:sfbk/LIST:pdta/shdr");
        if (headers == chunks.end())
            return {0};
        // 46 bytes a header, its rate at 36; the last ends the list.
        for (std::size_t at = 0; at + 2 * 46 <= headers->second.size; at += 46)
            rates.push_back(
                static_cast<int>(testing::le32At(bytes, headers->second.offset + at + 36)));
        return rates;
    }
    for (const auto& [name, entry] :
         extension == ".multisample" ? entriesOf(path) : std::map<std::string, std::string>())
        if (fs::path(name).extension() == ".wav")
            rates.push_back(wavRate(entry));
    return rates;
}

// What a dump wrote, by its path from the folder: an archive's entries as files of their own
// (an archive holds the time it was made), the record of writers aside (it is not listed).
std::map<std::string, std::string> contentsOf(const std::string& folder) {
    std::map<std::string, std::string> contents;
    for (const std::string& file : testing::filesUnder(folder)) {
        const std::string relative = file.substr(folder.size() + 1);
        if (fs::path(file).extension() == ".multisample") {
            for (const auto& [name, bytes] : entriesOf(file))
                contents[relative + "/" + name] = bytes;
            continue;
        }
        std::string bytes = testing::readFile(file);
        // A bank of sounds kept beside the dump names the program its plugin was at: in
        // process the last one recorded, in workers the one before the dump.
        if (fs::path(file).extension() == ".fxb" && bytes.size() >= 32)
            bytes.replace(28, 4, 4, '\0');
        contents[relative] = bytes;
    }
    return contents;
}

// The arguments of a dump of the demo instrument in format into folder, of fixed notes named
// T, with options.
std::vector<std::string> demoDump(const std::string& folder, const char* format,
                                  const std::vector<std::string>& options) {
    std::vector<std::string> arguments = {
        "dump", testing::demoPluginPath(), "--out", folder, "--format", format, "--name",
        "T",    "--no-detect-end"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return arguments;
}

// Dumps the demo instrument in format with options into folder and checks what it did: it
// succeeded, it listed what it wrote, and every sample it wrote is at rate. Answers what it
// wrote (contentsOf), none when it failed.
std::map<std::string, std::string> checkedDump(const std::string& row, const std::string& folder,
                                               const char* format,
                                               const std::vector<std::string>& options, int rate) {
    const testing::commandResult dumped = testing::cli(demoDump(folder, format, options));
    EXPECT_EQ(dumped.exitCode, 0) << row << "\n" << dumped.err;
    if (dumped.exitCode != 0)
        return {};
    // What it lists is there, and nothing else is.
    EXPECT_EQ(testing::linesOf(dumped.out), testing::filesUnder(folder)) << row << "\n"
                                                                         << dumped.out;
    std::size_t rated = 0;
    for (const std::string& file : testing::filesUnder(folder))
        for (const int found : ratesIn(file)) {
            EXPECT_EQ(found, rate) << row << ": " << file;
            ++rated;
        }
    EXPECT_GT(rated, 0u) << row << ": no file holds samples";
    return contentsOf(folder);
}

struct place {
    const char* name;
    std::vector<std::string> options;
};

TEST(FormatTable, EveryFormatAtEveryRateInProcessAndInWorkers) {
    const place places[] = {{"in process", {"--in-process"}}, {"in workers", {"--jobs", "2"}}};
    const std::vector<std::string> programChoices[] = {{"--program", "1"}, {"--programs", "0,2"}};
    for (const outputFormatFacts& facts : outputFormats())
        for (const int rate : {44100, 48000, 96000})
            for (const std::vector<std::string>& programs : programChoices) {
                std::map<std::string, std::string> first; // what the dump in process wrote
                for (const place& where : places) {
                    const std::string row = std::string(facts.name) + " at " +
                                            std::to_string(rate) + " Hz, " + programs[0] + " " +
                                            programs[1] + ", " + where.name;
                    std::vector<std::string> options = {"--rate",       std::to_string(rate),
                                                        "--from",       "C4",
                                                        "--to",         "G4",
                                                        "--step",       "7",
                                                        "--keydown-ms", "30",
                                                        "--note-ms",    "60"};
                    options.insert(options.end(), programs.begin(), programs.end());
                    options.insert(options.end(), where.options.begin(), where.options.end());
                    const testing::temporaryFolder folder;
                    const std::map<std::string, std::string> wrote =
                        checkedDump(row, folder.path(), facts.name, options, rate);
                    if (&where == &places[0]) {
                        first = wrote;
                        continue;
                    }
                    EXPECT_EQ(wrote.size(), first.size()) << row;
                    for (const auto& [name, bytes] : first) {
                        const auto same = wrote.find(name);
                        EXPECT_TRUE(same != wrote.end() && same->second == bytes)
                            << row << ": " << name << " is not what a dump in process wrote";
                    }
                }
            }
}

// A dump killed while it wrote leaves its staged files in the folders it wrote into, its folder
// of samples too (BASE/ of an SFZ or Decent Sampler instrument, BASE.multisample/): the next dump
// there sweeps those of processes gone, and leaves those of a process that lives.
TEST(FormatTable, StagedFilesOfKilledDumpsAreSweptFromEveryFolderOfSamples) {
    const std::vector<std::string> folderChoices[] = {{}, {"--multisample-folder"}};
    for (const outputFormatFacts& facts : outputFormats())
        for (const std::vector<std::string>& options : folderChoices) {
            testing::temporaryFolder folder;
            dumpSettings settings;
            settings.format = facts.format;
            settings.outDirectory = folder.path();
            settings.outBaseName = "T";
            settings.multisampleFolder = !options.empty();
            const std::string row =
                std::string(facts.name) + " " + (options.empty() ? std::string() : options.front());
            std::vector<std::string> planted; // the folder and the two files
            for (const dumpSettings& own : recordingFolderSettings(settings)) {
                const std::string samples = recordingFolder(own);
                fs::create_directories(samples);
                const auto stage = [&](long pid) {
                    const std::string path = samples + "/.kelvanorix-" + std::to_string(pid) + "-" +
                                             machineName() + "-abcdef";
                    std::ofstream(path) << "half a file";
                    return path;
                };
                planted = {samples, stage(testing::freedProcessNumber()), stage(getpid())};
            }
            std::vector<std::string> arguments = {"--note-ms", "30"};
            arguments.insert(arguments.end(), options.begin(), options.end());
            const testing::commandResult dumped =
                testing::cli(demoDump(folder.path(), facts.name, arguments));
            EXPECT_EQ(dumped.exitCode, 0) << row << "\n" << dumped.err;
            if (planted.empty())
                continue; // a bank's samples are in its file
            EXPECT_FALSE(fs::exists(planted[1])) << row << ": " << planted[1];
            EXPECT_TRUE(fs::exists(planted[2])) << row << ": " << planted[2];
        }
}

} // namespace
} // namespace kelvanorix
