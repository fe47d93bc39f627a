// kelvanorix-cli as a user runs it.

#include "tests/support/testSupport.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <string>
#include <vector>

namespace kelvanorix {
namespace {

using testing::cli;
using testing::runProgram;

// Both calls must exit or print in a fixed way: the first fixes the start of the standard output
// and an empty error output, the second only looks for one diagnostic line among whatever
// --verbose adds.
TEST(Cli, InfoListsThePrograms) {
    const auto result = cli({"info", testing::demoPluginPath()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Searching backwards from position 0 can match only at index 0, so a result of 0 means the
    // output starts with this text. The remaining four of the six programs may follow in any form.
    EXPECT_EQ(result.out.rfind("name: Kelvanorix Demo\nkind: instrument\nparameters: 7\n"
                               "programs: 6\n0: Soft Sine\n1: Bright Saw\n",
                               0),
              0u)
        << result.out;
    EXPECT_EQ(result.err, ""); // diagnostics only with --verbose
    // The host's own lines come from the host that loads the plugin here.
    const auto verbose = cli({"info", "--verbose", "--in-process", testing::demoPluginPath()});
    EXPECT_NE(verbose.err.find("numParams: 7"), std::string::npos);
}

// Runs a table of bad command lines and holds each to the same contract: a fixed exit code, a
// message that names the problem, nothing on standard output and no harm to the file given as
// input.
TEST(Cli, BadInputIsRefusedClearly) {
    testing::temporaryFolder folder;
    // Serves twice: as a plugin file that exists but cannot be loaded, and as an --out path that
    // exists but is not a folder.
    const std::string text = folder.write("notes.so", "not a library");
    const std::string demo = testing::demoPluginPath();
    const std::string out = folder.path();
    // The link's target is its own name, relative to the folder it lies in, so resolving any path
    // through it never ends and the system reports too many levels of symbolic links.
    std::filesystem::create_symlink("loop", folder.file("loop"));
    const std::string loop = folder.file("loop") + "/x.so";
    // 303 characters in one path component, above the 255 that common file systems allow, so even
    // asking whether the file exists fails with an error other than "not found".
    const std::string tooLong = folder.file(std::string(300, 'x') + ".so");
    struct row {
        std::vector<std::string> arguments;
        int exitCode;
        // A part of the message that must appear somewhere in the error output; the wording around
        // it is free to change.
        const char* says;
    };
    // Exit code 2 is for a request that cannot be met as written, including a program number that
    // only the loaded plugin can rule out. Exit code 1 is for a plugin file that is there but does
    // not load, or is an effect. Many rows sit just past a limit: G#9 would be key 128 where 127
    // is the highest, --step takes 1 to 12 and is given 0 and 13, 17 velocities are one more than
    // 16, and the range 126-127 holds 2 velocities for 4 layers.
    const std::vector<row> rows = {
        {{"dump", folder.file("absent.so"), "--out", out}, 2, "does not exist"},
        {{"dump", text, "--out", out}, 1, "Error while loading VST plugin."},
        {{"dump", testing::fixturePath("effect"), "--out", out},
         1,
         "Effect is an effect, not an instrument."},
        {{"dump", demo, "--program", "6", "--out", out},
         2,
         "program 6 does not exist: the plugin has 6 programs"},
        {{"dump", testing::fixturePath("noPrograms"), "--program", "1", "--out", out},
         2,
         "the plugin has no programs"},
        {{"dump", demo, "--program", "-1", "--out", out}, 2, "program -1 does not exist"},
        {{"dump", demo, "--program", "Flute", "--out", out}, 2, "no program is named \"Flute\""},
        {{"dump", demo, "--programs", "0,Saw", "--out", out},
         2,
         "no program is named \"Saw\"; these have it in their name: 1: Bright Saw"},
        {{"dump", demo, "--from", "H3", "--out", out}, 2, "unknown note \"H3\""},
        {{"dump", demo, "--from", "E#3", "--out", out}, 2, "unknown note"},
        {{"dump", demo, "--to", "G#9", "--out", out}, 2, "unknown note \"G#9\""},
        {{"dump", demo, "--from", "128", "--out", out}, 2, "unknown note"},
        {{"dump", demo, "--velocity", "0", "--out", out}, 2, "velocity"},
        {{"dump", demo, "--velocity", "128", "--out", out}, 2, "velocity"},
        {{"dump", demo, "--keydown-ms", "-1", "--out", out}, 2, "--keydown-ms cannot be negative"},
        {{"dump", demo, "--note-ms", "-1", "--out", out}, 2, "--note-ms cannot be negative"},
        {{"dump", demo, "--from", "C4", "--to", "C3", "--out", out}, 2, "lies above"},
        {{"dump", demo, "--out", folder.file("missing/deeper")}, 2, "does not exist"},
        {{"info", "urn:kelvanorix:nothing"}, 2, "installed LV2 plugin has the URI"},
        {{"dump", demo, "--out", text}, 2, "is not a folder"},
        {{"dump", demo, "--out", loop}, 2, "Too many levels of symbolic links"},
        {{"info", loop}, 2, "cannot use the plugin file"},
        {{"dump", loop}, 2, "Too many levels of symbolic links"},
        {{"info", tooLong}, 2, "File name too long"},
        {{"info", folder.path()}, 1, "Error while loading VST plugin.\nkelvanorix-cli: "},
        {{"info", testing::fixturePath("noMain")}, 1, "(main or VSTPluginMain)"},
        {{"dump", demo, "--name", "a/b", "--out", out}, 2, "path separator"},
        {{"dump", demo, "--name", "..", "--out", out}, 2, "not a file name"},
        {{"dump", demo, "--format", "mp3", "--out", out}, 2, "mp3"},
        {{"dump", demo, "--format", "sfz,mp3", "--out", out}, 2, "sfz,mp3"},
        {{"dump", demo, "--format", "sfz,", "--out", out}, 2, "sfz,"},
        {{"dump", demo, "--format", "wav,sf2", "--bits", "32f", "--out", out}, 2, "a bank holds"},
        {{"dump", demo, "--format", "sf2,sfz", "--name", "a=b", "--out", out}, 2, "SFZ"},
        {{"dump", demo, "--step", "0", "--out", out}, 2, "--step must be from 1 to 12"},
        {{"dump", demo, "--step", "13", "--out", out}, 2, "--step must be from 1 to 12"},
        {{"dump", demo, "--velocities", "80,40", "--out", out}, 2, "must rise"},
        {{"dump", demo, "--velocities", "0,40", "--out", out}, 2, "not \"0\""},
        {{"dump", demo, "--velocities", "40,,80", "--out", out}, 2, "not \"\""},
        {{"dump", demo, "--velocities", "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17", "--out", out},
         2,
         "at most 16"},
        {{"dump", demo, "--velocity", "100", "--velocities", "40,80", "--out", out},
         2,
         "--velocity or --velocities"},
        {{"dump", demo, "--velocity-layers", "3", "--velocities", "40,80", "--out", out},
         2,
         "--velocity-layers, or --velocity or --velocities"},
        {{"dump", demo, "--velocity-response", "exp", "--out", out},
         2,
         "go with --velocity-layers"},
        {{"dump", demo, "--velocity-layers", "4", "--velocity-range", "126-127", "--out", out},
         2,
         "holds 2 velocities, fewer than 4 layers"},
        {{"dump", demo, "--velocity-layers", "4", "--velocity-range", "90-20", "--out", out},
         2,
         "not \"90-20\""},
        {{"dump", demo, "--velocity-layers", "3", "--velocity-response", "cubic", "--out", out},
         2,
         "cubic"},
        {{"dump", demo, "--round-robin", "9", "--out", out},
         2,
         "--round-robin: Value 9 not in range"},
        {{"dump", demo, "--round-robin", "0", "--out", out},
         2,
         "--round-robin: Value 0 not in range"},
        {{"dump", demo, "--programs", "0-9", "--out", out}, 2, "program 9 does not exist"},
        {{"dump", demo, "--programs", "3-1", "--out", out}, 2, "not \"3-1\""},
        {{"dump", demo, "--program", "1", "--programs", "all", "--out", out},
         2,
         "--program or --programs"},
        {{"dump", testing::fixturePath("noPrograms"), "--programs", "all", "--out", out},
         2,
         "no programs"},
        {{"dump", demo, "--loop", "yes", "--out", out}, 2, "yes"},
        {{"dump", demo, "--bits", "32f", "--out", out}, 2, "a bank holds 16 or 24 bits"},
        {{"dump", demo, "--bits", "8", "--format", "wav", "--out", out}, 2, "8"},
        {{"dump", demo, "--rate", "22050", "--out", out}, 2, "22050"},
        {{"dump", demo, "--normalize", "loud", "--out", out}, 2, "loud"},
        {{"dump", demo, "--end-threshold", "6", "--out", out}, 2, "--end-threshold"},
        {{"dump", demo, "--gap", "none", "--out", out}, 2, "none"},
        {{"dump"}, 2, "kelvanorix-cli: PLUGIN is required"},
        {{}, 2, "subcommand"},
        {{"play", demo}, 2, "subcommand"},
        {{"dump", demo, "--loud"}, 2, "kelvanorix-cli: the following argument"},
    };
    for (const row& r : rows) {
        // The whole command line goes into each failure message, since one test covers every row
        // and a bare mismatch would not tell which one failed.
        std::string shown;
        for (const std::string& a : r.arguments)
            shown += a + " ";
        const auto result = cli(r.arguments);
        EXPECT_EQ(result.exitCode, r.exitCode) << shown << "\n" << result.err;
        EXPECT_NE(result.err.find(r.says), std::string::npos) << shown << "\n" << result.err;
        // The message has to be the very first thing on the error output, so a refused run cannot
        // print progress or other lines before it.
        EXPECT_EQ(result.err.rfind("kelvanorix-cli: ", 0), 0u) << result.err;
        // The hint to the help text is required only where the request was at fault; rows with
        // exit code 1 are not checked for it either way.
        if (r.exitCode == 2) {
            EXPECT_NE(result.err.find("Try 'kelvanorix-cli --help'"), std::string::npos) << shown;
        }
        // Standard output carries the paths of written files, so a script reading it must get
        // nothing from a refused run.
        EXPECT_EQ(result.out, "") << shown;
    }
    // This file was also passed as --out, so unchanged contents show that the refusal came before
    // anything was written over it.
    EXPECT_EQ(testing::readFile(text), "not a library");
}

// Standard output is compared whole, so the paths, their order and the absence of other lines are
// all part of what scripts can rely on.
TEST(Cli, DumpPrintsTheFilesItWrote) {
    // Notes as musicians write them and programs by number or name.
    const struct {
        // Number, full name in any letter case, or the start of a name: "Wa" picks Warm Pad. A
        // match further inside a name is not enough, as the refusal of "Saw" for Bright Saw in the
        // table above shows.
        const char* program;
        // Flats, a dash before the octave and plain key numbers are all accepted. Key 0 is the C
        // of octave -1, and Gb9 to 127 are the two highest keys.
        const char* from;
        const char* to;
        // File names spell black keys with a sharp and fill the place of the sharp with a dash on
        // white keys. Gb4 therefore becomes F#4, G4 becomes G-4, and key 0 becomes C--1, one dash
        // for the filler and one for the minus sign.
        const char* first;
        const char* second;
    } rows[] = {
        {"4", "F#4", "G4", "Pluck_F#4.wav", "Pluck_G-4.wav"},
        {"pluck", "Gb4", "G-4", "Pluck_F#4.wav", "Pluck_G-4.wav"},
        {"Wa", "0", "C#-1", "Warm Pad_C--1.wav", "Warm Pad_C#-1.wav"},
        {"Organ", "Gb9", "127", "Organ_F#9.wav", "Organ_G-9.wav"},
    };
    for (const auto& row : rows) {
        testing::temporaryFolder folder;
        const auto result =
            cli({"dump", testing::demoPluginPath(), "--program", row.program, "--from", row.from,
                 "--to", row.to, "--format", "wav", "--out", folder.path()});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        // The sound recorded comes last, as a preset file named like the recordings.
        const std::string sound =
            std::string(row.first).substr(0, std::string(row.first).find('_'));
        // Recordings are listed from the lower key to the higher. The preset's name is the
        // recording's name up to its first underscore, so Pluck_F#4.wav leads to Pluck.fxp.
        EXPECT_EQ(result.out, folder.file(row.first) + "\n" + folder.file(row.second) + "\n" +
                                  folder.file(sound + ".fxp") + "\n");
        EXPECT_NE(result.err.find("(2 of 2)"), std::string::npos) << result.err;
    }
    testing::temporaryFolder folder;
    const auto named =
        cli({"dump", testing::demoPluginPath(), "--program", "Pluck", "--out", folder.path()});
    // With --program given by name, the first line on the error output tells which program was
    // chosen, before any progress.
    EXPECT_EQ(named.err.rfind("program 4: Pluck\n", 0), 0u) << named.err;
    // A new folder for the instrument is made, in a folder that is there.
    const auto fresh = cli({"dump", testing::demoPluginPath(), "--out", folder.file("Fresh/")});
    // Only the last folder of the path may be missing: "missing/deeper", whose parent is absent
    // too, is refused in the table of bad input.
    EXPECT_EQ(fresh.exitCode, 0) << fresh.err;
    // With no program, format or name given, the dump takes program 0, writes a SoundFont bank and
    // names it after the program.
    EXPECT_TRUE(std::filesystem::exists(folder.file("Fresh/Soft Sine.sf2")));
}

// Several formats from one pass: each writes its files, those of SFZ and Decent Sampler over one
// folder of WAV files, and the manifest names each recording once in each.
TEST(Cli, SeveralFormatsInOnePass) {
    testing::temporaryFolder folder;
    // From C3 to C4 in steps of 12 semitones gives two recordings, keys 48 and 60, which keeps the
    // counts below small enough to check by hand.
    const auto result = cli({"dump", testing::demoPluginPath(), "--from", "C3", "--to", "C4",
                             "--step", "12", "--format", "sfz,dspreset,sf2", "--name", "Set",
                             "--out", folder.path(), "--manifest", folder.file("m.jsonl")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    for (const char* file :
         {"Set.sf2", "Set.sfz", "Set.dspreset", "Set/Set_C-3.wav", "Set/Set_C-4.wav", "Set.fxp"})
        EXPECT_NE(result.out.find(folder.file(file) + "\n"), std::string::npos) << file;
    // Three instrument files, two WAV files and one preset make six lines. Were the WAV files
    // written or listed once for each of the two formats that use them, there would be eight.
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 6) << result.out;
    EXPECT_NE(result.err.find("(2 of 2)"), std::string::npos) << result.err;
    const std::string manifest = testing::readFile(folder.file("m.jsonl"));
    // Two recordings, each named once as a WAV file and once as part of the bank, make four lines.
    // SFZ and Decent Sampler share the WAV entries and add none of their own.
    EXPECT_EQ(std::count(manifest.begin(), manifest.end(), '\n'), 4) << manifest;
    for (const char* file : {"\"Set/Set_C-3.wav\"", "\"Set/Set_C-4.wav\"", "\"Set.sf2\""})
        EXPECT_NE(manifest.find(file), std::string::npos) << file << "\n" << manifest;
}

// A dump replaces its own earlier files unasked, and refuses, naming them, files of its names
// that another program or no dump of ours wrote, until --overwrite.
TEST(Cli, ReplacesOnlyItsOwnFilesUnasked) {
    // The steps build on each other in one folder: who owns the files changes from program 0 to
    // program 4 when --overwrite is used, and the later expectations depend on that.
    testing::temporaryFolder folder;
    // The extra arguments are taken by value because the default format is added to them before
    // they are appended to the common ones.
    const auto dump = [&folder](const std::string& program, std::vector<std::string> more = {}) {
        // WAV files unless more names the format.
        if (std::find(more.begin(), more.end(), "--format") == more.end())
            more.insert(more.end(), {"--format", "wav"});
        std::vector<std::string> arguments = {"dump",      testing::demoPluginPath(),
                                              "--program", program,
                                              "--from",    "C4",
                                              "--to",      "C#4",
                                              "--name",    "Keys",
                                              "--out",     folder.path()};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return cli(arguments);
    };
    // Leaves three files behind: the recordings of C4 and C#4 and the preset Keys.fxp. They are
    // the three that the refusal below counts.
    ASSERT_EQ(dump("0").exitCode, 0);
    const auto again = dump("0");
    EXPECT_EQ(again.exitCode, 0) << again.err;

    // Keeps the bytes written for program 0, so that the refused dump can be shown to have left
    // them alone.
    const std::string before = testing::readFile(folder.file("Keys_C-4.wav"));
    // Same plugin, same file names, another program: ownership goes by what was recorded, not by
    // the name of the file or the plugin alone.
    const auto other = dump("4");
    EXPECT_EQ(other.exitCode, 2);
    EXPECT_NE(other.err.find("the output folder holds 3 files of this dump's names that another "
                             "plugin or program wrote: \"Keys_C-4.wav\" (Kelvanorix Demo, "
                             "program 0: Soft Sine), \"Keys_C#4.wav\""),
              std::string::npos)
        << other.err;
    EXPECT_NE(other.err.find("--overwrite"), std::string::npos) << other.err;
    // Comparing contents catches a dump that starts to replace files and only then refuses.
    EXPECT_EQ(testing::readFile(folder.file("Keys_C-4.wav")), before);
    const auto forced = dump("4", {"--overwrite"});
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    // The forced dump made program 4 the owner, so the same dump needs no flag any more.
    EXPECT_EQ(dump("4").exitCode, 0); // now its own
    // An SFZ instrument's samples, in a folder of their own, are its own too.
    for (int again = 0; again < 2; ++again) {
        // The first round creates the instrument and its sample folder, the second has to
        // recognise both as its own. The preset Keys.fxp is already there from the forced dump of
        // the same program.
        const auto sfz = dump("4", {"--format", "sfz"});
        EXPECT_EQ(sfz.exitCode, 0) << sfz.err;
    }
    // The rule holds the other way round as well: program 0, the first owner of these names, is
    // now the stranger.
    EXPECT_EQ(dump("0", {"--format", "sfz"}).exitCode, 2);

    // A file no dump of ours wrote is refused too, and left as it was.
    folder.write("Mine.sf2", "a bank of my own");
    // A dry run makes the same ownership check, so it announces the refusal that a real run would
    // meet. No format is given, and the default bank's name is the one that collides with
    // Mine.sf2.
    const auto unknown = cli(
        {"dump", testing::demoPluginPath(), "--name", "Mine", "--out", folder.path(), "--dry-run"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.err.find("\"Mine.sf2\" (an unknown writer)"), std::string::npos)
        << unknown.err;
    EXPECT_EQ(testing::readFile(folder.file("Mine.sf2")), "a bank of my own");
}

// Who made a library, its rights and a comment reach every file that can say them, as their
// readers read them: the WAV files' INFO (libsndfile), the SFZ file's comments and the Decent
// Sampler file's, a comment never ending early; the bank says who made it with what.
TEST(Cli, TheLibrarySaysWhoMadeItInEveryFile) {
    testing::temporaryFolder folder;
    // The comment holds the two things that are awkward to store: a double hyphen, which XML does
    // not allow inside a comment, and a line break, which would end an SFZ comment that runs to
    // the end of its line.
    const std::vector<std::string> texts = {"--author",  "Ann Example", "--copyright",
                                            "CC BY 4.0", "--comment",   "Warm -- and\nbright"};
    // Each format gets its own instrument name, so the three dumps do not meet each other's files
    // in the shared folder.
    for (const char* format : {"sfz", "dspreset", "sf2"}) {
        std::vector<std::string> arguments = {
            "dump",   testing::demoPluginPath(),   "--format", format, "--out", folder.path(),
            "--name", std::string("Lib ") + format};
        arguments.insert(arguments.end(), texts.begin(), texts.end());
        const auto result = cli(arguments);
        ASSERT_EQ(result.exitCode, 0) << result.err;
    }
    SF_INFO info{};
    SNDFILE* const wav = sf_open(folder.file("Lib sfz/Lib sfz_C-3.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(wav, nullptr);
    // libsndfile returns null for a text the file does not hold, and building a std::string from
    // null is undefined, so a missing text becomes an empty one and fails the comparison. The copy
    // also outlives the closing of the file.
    const auto said = [wav](int which) {
        const char* const text = sf_get_string(wav, which);
        return std::string(text ? text : "");
    };
    EXPECT_EQ(said(SF_STR_ARTIST), "Ann Example");
    EXPECT_EQ(said(SF_STR_COPYRIGHT), "CC BY 4.0");
    // The WAV file keeps the line break as given; only the two text formats below have to alter
    // the comment.
    EXPECT_EQ(said(SF_STR_COMMENT), "Warm -- and\nbright");
    // Only the start is compared, so a version after the name can change without breaking the
    // test.
    EXPECT_EQ(said(SF_STR_SOFTWARE).rfind("Kelvanorix ", 0), 0u) << said(SF_STR_SOFTWARE);
    // The texts are read through the open handle, so closing comes after the last of them.
    sf_close(wav);

    const std::string sfz = testing::readFile(folder.file("Lib sfz.sfz"));
    // The line break has become a space. Left in, it would put "bright" on a line of its own,
    // outside the comment, where an SFZ reader would parse it.
    EXPECT_NE(sfz.find("// Author: Ann Example\n// Copyright: CC BY 4.0\n"
                       "// Comment: Warm -- and bright\n"),
              std::string::npos)
        << sfz;
    const std::string preset = testing::readFile(folder.file("Lib dspreset.dspreset"));
    // The double hyphen is written as two hyphens with a space between, and the line break as a
    // space, so the comment stays well-formed XML.
    EXPECT_NE(preset.find("<!-- Author: Ann Example -->\n<!-- Copyright: CC BY 4.0 -->\n"
                          "<!-- Comment: Warm - - and bright -->\n"),
              std::string::npos)
        << preset;
    const std::string bank = testing::readFile(folder.file("Lib sf2.sf2"));
    // The bank's name chunk as bytes: four letters of identifier, the size 8 in little-endian
    // order, then the seven characters of the name and a zero that makes the length even. The
    // length of 16 is passed because a plain C string would end at the first zero.
    EXPECT_NE(bank.find(std::string("INAM\x08\0\0\0Lib sf2\0", 16)), std::string::npos);
    EXPECT_NE(bank.find("Ann Example"), std::string::npos);
}

// Peaks are told as written: after a note's own normalising gain, or before the bank's, whose
// gain the last line gives.
TEST(Cli, PeaksAfterNormalisationAndOneLastLine) {
    testing::temporaryFolder folder;
    const auto note = cli({"dump", testing::demoPluginPath(), "--normalize", "note", "--out",
                           folder.path(), "--name", "Note"});
    // With a gain for each note, the gain is known as soon as the note is recorded, so its
    // progress line can give the final level.
    EXPECT_NE(note.err.find("C-3: peak -1.0 dBFS\n"), std::string::npos) << note.err;
    const auto bank = cli({"dump", testing::demoPluginPath(), "--normalize", "bank", "--out",
                           folder.path(), "--name", "Bank"});
    // The bank's gain depends on every recording, so it is not yet known when a note is reported.
    // The two figures have to add up: -17.7 dBFS and the +16.7 dB of the last line give the same
    // -1.0 dBFS as above.
    EXPECT_NE(bank.err.find("C-3: peak -17.7 dBFS before the bank's gain\n"), std::string::npos)
        << bank.err;
    EXPECT_NE(bank.err.find(" s; every recording +16.7 dB.\n"), std::string::npos) << bank.err;
    // The output ends in a line break at size - 1. Searching back from size - 2 finds the break
    // that ends the line before, and one past it is where the last line starts. The summary
    // starting there proves that nothing is printed after it. The two files are the bank and its
    // preset.
    EXPECT_EQ(bank.err.rfind("Wrote 2 files to " + folder.path() + " in "),
              bank.err.rfind('\n', bank.err.size() - 2) + 1)
        << "the last line";
}

TEST(Cli, ReadsLikeAWellKeptTool) {
    const auto version = cli({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "kelvanorix-cli 0.2\n");
    const auto help = cli({"dump", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("--no-detect-end"), std::string::npos);
    // Option parsers can add notes such as "Excludes" to their generated help; the user is meant
    // to read the tool's own wording only.
    EXPECT_EQ(help.out.find("Excludes"), std::string::npos) << help.out;

    // --note-ms plays no part with detection on: said once; the last of the two flags counts.
    testing::temporaryFolder folder;
    const std::string demo = testing::demoPluginPath();
    // An option without effect is reported but does not fail the run, hence the exit code 0 beside
    // the message.
    const auto ignored = cli({"dump", demo, "--note-ms", "500", "--out", folder.path()});
    EXPECT_EQ(ignored.exitCode, 0) << ignored.err;
    EXPECT_NE(ignored.err.find("kelvanorix-cli: --note-ms has no effect while note-end detection "
                               "is on; add --no-detect-end to use it\n"),
              std::string::npos)
        << ignored.err;
    // Both flags are given on purpose: --no-detect-end comes last and has to win, otherwise the
    // note length would be ignored and the message would appear.
    const auto used = cli({"dump", demo, "--detect-end", "--no-detect-end", "--note-ms", "500",
                           "--format", "wav", "--out", folder.path()});
    EXPECT_EQ(used.exitCode, 0) << used.err;
    EXPECT_EQ(used.err.find("no effect"), std::string::npos);
    const std::string wav = testing::readFile(folder.file("Soft Sine_C-3.wav"));
    // The audio data must be exactly 4 * 22080 = 88320 bytes, so a recording that ended on
    // detected silence at another length fails here.
    EXPECT_EQ(testing::riffChunks(wav).at("RIFF:WAVE/data").size, 4u * 22080);
}

// A plugin that throws: in this process the dump ends with its text; in a worker the worker
// dies of it (abort), the note is tried once more and skipped. Exit code 1 either way, and no
// file is left behind.
TEST(Cli, AnExceptionFromThePlugin) {
    struct row {
        // Passed to the program as an argument as it stands, and used to name the failing row.
        const char* mode;
        const char* says;
    };
    // In this process the exception can be caught and its text shown. A worker that dies leaves
    // only its signal, 6 for an abort, so the message there names the note instead of the reason.
    const row rows[] = {
        {"--in-process",
         "kelvanorix-cli: The dump failed while recording C#3: the fixture throws on note 49"},
        {"--jobs=1", "kelvanorix-cli: The plugin crashed while recording C#3 (signal 6); these "
                     "notes were skipped: C#3."},
    };
    for (const row& r : rows) {
        testing::temporaryFolder folder;
        const auto result = cli({"dump", testing::fixturePath("throws"), r.mode, "--from", "C#3",
                                 "--format", "wav", "--out", folder.path()});
        EXPECT_EQ(result.exitCode, 1) << r.mode;
        EXPECT_NE(result.err.find(r.says), std::string::npos) << result.err;
        // An empty folder rules out more than finished recordings: temporary files and the preset
        // must be gone too.
        EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << r.mode;
    }
}

// Asked to end, a dump stops cleanly: no file under a final name, no temporary file, and the
// exit code a shell expects (128 + the signal).
TEST(Cli, SignalsStopTheDumpCleanly) {
    // The expected codes are 130 for SIGINT, 143 for SIGTERM and 129 for SIGHUP, from the signal
    // numbers 2, 15 and 1.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        testing::temporaryFolder folder;
        // The plugin keeps sounding and the limit on a note is 100,000 seconds, so the dump cannot
        // finish by itself before the signal arrives.
        testing::runningProgram dump("kelvanorix-cli", {"dump", testing::fixturePath("neverSilent"),
                                                        "--to", "D3", "--max-note-ms", "100000000",
                                                        "--format", "wav", "--out", folder.path()});
        // The signal has to land during a recording; sent right after the start, it could reach
        // the program before it is ready to handle it.
        ASSERT_TRUE(dump.waitForError("recording C-3", 20.0)) << signal;
        dump.sendSignal(signal);
        const testing::commandResult result = dump.finish();
        EXPECT_EQ(result.exitCode, 128 + signal) << result.err;
        EXPECT_NE(result.err.find("stopped"), std::string::npos) << result.err;
        // The signal comes during the first note, so no recording is finished and nothing has to
        // be kept for a later --resume.
        EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << signal;
    }
}

// Stopped by a signal part-way, a dump keeps its finished recordings and says how to go on;
// with --resume the same dump records only the rest (and a file cut short since), making what
// an uninterrupted dump makes, to the byte. The plugin waits on C4 until the test lets it go.
TEST(Cli, AStoppedDumpResumesWhereItStopped) {
    testing::temporaryFolder folder;
    // Creating the file alone holds nothing up: the plugin learns its path from the environment
    // variable, which is set only after the uninterrupted dump is done.
    const std::string held = folder.write("hold", "");
    const std::string whole = folder.file("whole");
    const std::string part = folder.file("part");
    // Both dumps get the same arguments except for the folder, the name included, so their files
    // can be compared directly.
    const auto arguments = [](const std::string& out, std::vector<std::string> more) {
        std::vector<std::string> all = {"dump",     testing::fixturePath("holdsOnC4"),
                                        "--from",   "C3",
                                        "--to",     "D4",
                                        "--format", "sfz,dspreset",
                                        "--name",   "Held",
                                        "--out",    out};
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    // This run is the reference for the comparison at the end, so it has to finish before the
    // plugin is told to wait.
    const auto once = cli(arguments(whole, {}));
    ASSERT_EQ(once.exitCode, 0) << once.err;

    ::setenv("KELVANORIX_FIXTURE_HOLD", held.c_str(), 1);
    {
        testing::runningProgram dump("kelvanorix-cli", arguments(part, {}));
        // The plugin waits on this note, so the dump cannot run past it before the signal is sent.
        ASSERT_TRUE(dump.waitForError("recording C-4", 30.0));
        dump.sendSignal(SIGINT);
        const testing::commandResult stopped = dump.finish();
        EXPECT_EQ(stopped.exitCode, 130) << stopped.err;
        // C3 to D4 are keys 48 to 62, 15 recordings. Those from C3 to B3, keys 48 to 59, are the
        // 12 finished ones.
        EXPECT_NE(stopped.err.find("kelvanorix-cli: 12 of the 15 recordings are finished; the "
                                   "same dump with --resume records only the rest"),
                  std::string::npos)
            << stopped.err;
    }
    ::unsetenv("KELVANORIX_FIXTURE_HOLD");
    // The instrument file is written only when its recordings are complete, so a stopped dump
    // leaves none that refers to missing samples.
    EXPECT_FALSE(std::filesystem::exists(folder.file("part/Held.sfz")));
    const std::string cut = folder.file("part/Held/Held_D-3.wav");
    // The recording was finished, but its file is now 100 bytes short. The resumed dump must
    // notice this instead of trusting that the note was once done.
    std::filesystem::resize_file(cut, std::filesystem::file_size(cut) - 100);

    // The hold file still exists, so the variable had to be unset before this run, or the plugin
    // would wait on C4 again.
    const auto resumed = cli(arguments(part, {"--resume"}));
    ASSERT_EQ(resumed.exitCode, 0) << resumed.err;
    // D-3 is there because its file was cut; the other three are the notes that had not been
    // finished.
    for (const char* note : {"D-3", "C-4", "C#4", "D-4"})
        EXPECT_NE(resumed.err.find(std::string("recording ") + note), std::string::npos) << note;
    // Recordings left intact must not be made again, or --resume would save no time and the final
    // comparison alone would not show it.
    for (const char* note : {"C-3", "C#3", "D#3", "B-3"})
        EXPECT_EQ(resumed.err.find(std::string("recording ") + note + " "), std::string::npos)
            << note << "\n"
            << resumed.err;
    EXPECT_EQ(testing::filesUnder(part), testing::filesUnder(whole));
    // This hidden file belongs to the resuming and must not outlast a dump that has completed.
    EXPECT_FALSE(std::filesystem::exists(folder.file("part/.kelvanorix-finished-Held")));
}

// A file-size limit fails the write with a message; it does not end the program.
TEST(Cli, AFileSizeLimitIsAWriteFailure) {
    testing::temporaryFolder folder;
    // Declared outside the inner block, so that the result survives while the limit ends with the
    // block, before the checks run.
    testing::commandResult result;
    {
        // 64 KiB is less than the WAV file needs. Going past such a limit raises SIGXFSZ, which by
        // default ends a process; the exit code 1 and the system's own error text show that the
        // write returned an error instead.
        testing::fileSizeLimit limit(64 * 1024, false);
        result =
            cli({"dump", testing::demoPluginPath(), "--format", "wav", "--out", folder.path()});
    }
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find("File too large"), std::string::npos) << result.err;
    // The part of the recording that did fit under the limit must be removed again.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

} // namespace
} // namespace kelvanorix
