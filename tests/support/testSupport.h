#pragma once

// Helpers shared by the tests: where the built plugins are, and capture of diagnostic lines and
// user messages.

#include "platform/userMessage.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kelvanorix::fixture {
struct log;
}

namespace kelvanorix::testing {

// build/plugins, found from the test program's own place in build/bin.
std::string pluginFolder();
std::string demoPluginPath();
// build/plugins/test/NAME.so
std::string fixturePath(const std::string& name);

// The log of a fixture plugin library that is loaded now (by a machine); cleared on request.
fixture::log& fixtureLog(const std::string& name);

// Sends diagnostic lines to a temporary file while it lives.
class diagnosticCapture {
public:
    diagnosticCapture();
    ~diagnosticCapture();
    diagnosticCapture(const diagnosticCapture&) = delete;
    diagnosticCapture& operator=(const diagnosticCapture&) = delete;

    std::string text() const;

private:
    std::FILE* file;
    std::FILE* previous;
};

// Records user messages while it lives.
class messageRecorder {
public:
    messageRecorder();
    ~messageRecorder();
    messageRecorder(const messageRecorder&) = delete;
    messageRecorder& operator=(const messageRecorder&) = delete;

    // text and caption, in order
    std::vector<std::pair<std::string, std::string>> messages;

private:
    messageHandler previous;
};

// A file of the given bytes in a fresh temporary folder, removed with it.
class temporaryFolder {
public:
    temporaryFolder();
    ~temporaryFolder();
    temporaryFolder(const temporaryFolder&) = delete;
    temporaryFolder& operator=(const temporaryFolder&) = delete;

    const std::string& path() const { return folder; }
    std::string file(const std::string& name) const { return folder + "/" + name; }
    std::string write(const std::string& name, const std::string& bytes) const;

private:
    std::string folder;
};

std::string readFile(const std::string& path);

// Names with XML's own characters, quotes, a tab, a control character, a character XML refuses
// and a byte that is not UTF-8, and what our XML files make of each (the last four as ' ', ' ',
// ' ' and U+FFFD).
struct hostileName {
    std::string name;
    std::string readBack;
};
const std::vector<hostileName>& hostileXmlNames();

// Every file under root, by its path from root ('/' between folders), with its bytes; a
// catalogue's own bookkeeping (.kelvanorix/, manifests/) aside.
std::map<std::string, std::string> catalogueFiles(const std::string& root);

// Every file under folder, named as the command line lists it (folder, '/', its path from
// folder), but the folder's record of who wrote its files (.kelvanorix-writers), which is not
// listed; and the lines of text, as a set to compare with.
std::set<std::string> filesUnder(const std::string& folder);
std::set<std::string> linesOf(const std::string& text);

// Little-endian fields and RIFF chunks, for building and checking file bytes.
std::string le16(std::uint16_t value);
std::string le32(std::uint32_t value);
// id, the body's size, the body, and a pad byte when the size is odd.
std::string riffChunk(const std::string& id, const std::string& body);
std::uint32_t le32At(const std::string& bytes, std::size_t offset);
std::uint16_t le16At(const std::string& bytes, std::size_t offset);

// The chunks of a RIFF file by path, such as "RIFF:sfbk/LIST:pdta/shdr": where each body
// starts and how long it is.
struct chunkInfo {
    std::size_t offset;
    std::uint32_t size;
};
std::map<std::string, chunkInfo> riffChunks(const std::string& bytes);

// The value of an environment variable, empty when it is not set (the Windows build and Wine,
// which CTest gives the tests that use them).
std::string environmentValue(const char* name);

// The result of running a program of the build (build/bin/NAME) with arguments. exitCode is
// minus the signal's number when a signal ended the program.
struct commandResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};
commandResult runProgram(const std::string& name, const std::vector<std::string>& arguments);
// kelvanorix-cli of the build run with arguments, as a user runs it.
commandResult cli(const std::vector<std::string>& arguments);
// Runs kelvanorix-cli dump PLUGIN --out FOLDER OPTIONS, expecting it to succeed; answers what
// it said on standard error.
std::string dumpWithCli(const std::string& plugin, const temporaryFolder& folder,
                        const std::vector<std::string>& options);

// A program of the build started in the background, its output going to files; ended with
// SIGKILL if it still runs when the object goes.
class runningProgram {
public:
    runningProgram(const std::string& name, const std::vector<std::string>& arguments);
    ~runningProgram();
    runningProgram(const runningProgram&) = delete;
    runningProgram& operator=(const runningProgram&) = delete;

    // Waits until its standard error holds text: false when it ended or seconds passed first.
    bool waitForError(const std::string& text, double seconds);
    void sendSignal(int number);
    // Waits for it to end.
    commandResult finish();

private:
    temporaryFolder files;
    int pid = -1;
};

// The number of a process that has ended and been waited for: no process of this machine has
// it, for a while.
long freedProcessNumber();

// Marks the programs a test starts (they inherit it) and points their temporary files at a
// folder of the test, so that what they leave behind can be found.
class traced {
public:
    traced();
    ~traced();
    traced(const traced&) = delete;
    traced& operator=(const traced&) = delete;

    // The processes still running that carry the mark.
    int processesLeft() const;
    // The names of what the programs left in their temporary folder, if anything.
    std::string temporariesLeft() const;

    temporaryFolder temporaries;
    std::string mark = std::to_string(reinterpret_cast<std::uintptr_t>(this));
};

// The largest normalised correlation of a against b shifted by up to maxLag frames either way,
// over n frames: 1 for the same shape, about 0 for unrelated signals.
double bestCorrelation(const float* a, const float* b, int n, int maxLag);

// Lowers the file-size limit of this process (and of the programs it starts) while it lives,
// with SIGXFSZ ignored, so writes past the limit fail as on a full disk.
class fileSizeLimit {
public:
    // With ignoreSignal false, SIGXFSZ keeps what it does (a program started meanwhile gets
    // the default, which ends it).
    explicit fileSizeLimit(long bytes, bool ignoreSignal = true);
    ~fileSizeLimit();
    fileSizeLimit(const fileSizeLimit&) = delete;
    fileSizeLimit& operator=(const fileSizeLimit&) = delete;

private:
    long previousLimit;
    void (*previousHandler)(int);
};

} // namespace kelvanorix::testing
