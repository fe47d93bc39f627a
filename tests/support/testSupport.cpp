/*
 * Gives tests their surroundings: paths in the build tree, guards that change a process-wide
 * setting and put it back when they go, readers and builders of file bytes, and ways to run the
 * build's programs. Programs are found beside the running test through /proc/self/exe, and their
 * output goes to files in a temporary folder that are read back afterwards. One route goes through
 * the shell and waits; the other spawns the program directly, so a test can watch and signal it.
 * Guards of the same kind must end in the reverse order of their creation, since each puts back
 * what it found.
 */
#include "tests/support/testSupport.h"

#include "platform/diagnostics.h"
#include "tests/plugins/fixtureLog.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kelvanorix::testing {

namespace fs = std::filesystem;

// Resolving the link makes the result independent of the working directory: build/bin/someTest
// goes up two levels to build, then into plugins.
std::string pluginFolder() {
    const fs::path program = fs::canonical("/proc/self/exe");
    return (program.parent_path().parent_path() / "plugins").string();
}

std::string demoPluginPath() {
    return pluginFolder() + "/kelvanorix-demo.so";
}

std::string fixturePath(const std::string& name) {
    return pluginFolder() + "/test/" + name + ".so";
}

fixture::log& fixtureLog(const std::string& name) {
    const std::string path = fixturePath(name);
    // RTLD_NOLOAD finds the library only if it is already in the process. Loading it here would
    // instead give a fresh copy whose log says nothing about the test. The returned log belongs to
    // the library, so it must not be used after the library is unloaded.
    void* const handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        throw std::runtime_error("fixture not loaded: " + path);
    auto access = reinterpret_cast<fixture::logAccess>(dlsym(handle, "fixtureLog"));
    dlclose(handle); // only drops the reference dlopen just took
    if (!access)
        throw std::runtime_error("no fixtureLog in " + path);
    return *access();
}

// file is declared before previous, so it is open by the time it is handed over as the stream.
diagnosticCapture::diagnosticCapture()
    : file(std::tmpfile()), previous(setDiagnosticStream(file)) {}

// The old stream goes back first, so no line can reach a closed file.
diagnosticCapture::~diagnosticCapture() {
    setDiagnosticStream(previous);
    std::fclose(file);
}

// The position at the end serves as the size, so the file must be left there: moving back after
// the read makes later lines append, and lets text be called again for a longer result.
std::string diagnosticCapture::text() const {
    std::fflush(file);
    const long end = std::ftell(file);
    std::string content(static_cast<std::size_t>(end), '\0');
    std::rewind(file);
    const std::size_t got = std::fread(content.data(), 1, content.size(), file);
    content.resize(got);
    std::fseek(file, 0, SEEK_END);
    return content;
}

// messages is declared before previous, so it exists before the handler that fills it is
// installed.
messageRecorder::messageRecorder()
    : previous(setMessageHandler([this](const std::string& text, const std::string& caption) {
          messages.emplace_back(text, caption);
      })) {}

messageRecorder::~messageRecorder() {
    setMessageHandler(previous);
}

temporaryFolder::temporaryFolder() {
    // mkdtemp replaces the six X's in place, so it needs a writable string, which then holds the
    // real name.
    std::string pattern = (fs::temp_directory_path() / "kelvanorix-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    folder = pattern;
}

// A test may have taken rights away from the folder, which would stop the removal, so the owner's
// are added back first. Errors are swallowed, as a destructor must not throw.
temporaryFolder::~temporaryFolder() {
    std::error_code ignored;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(folder, ignored);
}

std::string temporaryFolder::write(const std::string& name, const std::string& bytes) const {
    const std::string path = file(name);
    // The unnamed stream closes at the end of the statement, so the bytes are on disk before the
    // path is returned. Folders within name must already exist.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::map<std::string, std::string> catalogueFiles(const std::string& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string relative = std::filesystem::relative(entry.path(), root).generic_string();
        // rfind from position 0 tests how the path begins: manifests/a is left out,
        // pads/manifests/a is kept.
        if (entry.is_regular_file() && relative.rfind(".kelvanorix", 0) != 0 &&
            relative.rfind("manifests", 0) != 0)
            files[relative] = readFile(entry.path().string());
    }
    return files;
}

std::set<std::string> filesUnder(const std::string& folder) {
    std::set<std::string> files;
    // Joining folder and the relative path again keeps the folder spelled as the caller gave it.
    // The record file is skipped at any depth, by its name alone.
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().filename() != ".kelvanorix-writers")
            files.insert(folder + "/" + fs::relative(entry.path(), folder).generic_string());
    return files;
}

// Order and repeats are lost, and a final newline adds no empty line: "a\nb\na\n" gives a and b.
std::set<std::string> linesOf(const std::string& text) {
    std::set<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.insert(line);
    return lines;
}

const std::vector<hostileName>& hostileXmlNames() {
    // A refused character becomes one space however many bytes it takes, so the five bytes after
    // Half come back as two spaces.
    static const std::vector<hostileName> names = {
        {"Pad <1> & \"Lead\"", "Pad <1> & \"Lead\""},
        {"It's a\tpad", "It's a pad"},
        {"Caf\xC3\xA9 \xFF", "Caf\xC3\xA9 \xEF\xBF\xBD"},
        {"Half\xEF\xBF\xBE\xC2\x9B", "Half  "},
    };
    return names;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::string le16(std::uint16_t value) {
    return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

// The low half goes first: 0x00010002 becomes the bytes 02 00 01 00.
std::string le32(std::uint32_t value) {
    return le16(value & 0xFFFF) + le16(value >> 16);
}

// The size field leaves out the pad byte: a body of 3 bytes makes a chunk of 12 bytes that states
// 3.
std::string riffChunk(const std::string& id, const std::string& body) {
    std::string chunk = id + le32(static_cast<std::uint32_t>(body.size())) + body;
    if (body.size() % 2 == 1)
        chunk += '\0';
    return chunk;
}

// Going through unsigned char keeps bytes from 0x80 up from turning negative and filling the upper
// bits. Reading past the end throws std::out_of_range.
std::uint16_t le16At(const std::string& bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes.at(offset)) |
                                      static_cast<unsigned char>(bytes.at(offset + 1)) << 8);
}

std::uint32_t le32At(const std::string& bytes, std::size_t offset) {
    // The upper half is widened before the shift, which would otherwise be done in a signed int.
    return le16At(bytes, offset) | static_cast<std::uint32_t>(le16At(bytes, offset + 2)) << 16;
}

namespace {

// Walks the chunks in [from, to) and calls itself for containers, whose children start after the
// four-byte type, at from + 12, and are held within the parent's end. A chunk at 12 with size 5 is
// followed by one at 26, pad byte included. Chunks with the same path overwrite each other, so the
// last one stays.
void listChunks(const std::string& bytes, std::size_t from, std::size_t to,
                const std::string& prefix, std::map<std::string, chunkInfo>& out) {
    while (from + 8 <= to) {
        const std::string id = bytes.substr(from, 4);
        const std::uint32_t size = le32At(bytes, from + 4);
        std::string name = prefix + id;
        if (id == "RIFF" || id == "LIST") {
            name += ":" + bytes.substr(from + 8, 4);
            listChunks(bytes, from + 12, std::min<std::size_t>(from + 8 + size, to), name + "/",
                       out);
        }
        out[name] = {from + 8, size};
        from += 8 + size + size % 2;
    }
}

// A quote inside the text closes the quoting, adds an escaped quote and opens it again: it's
// becomes 'it'\''s'. Empty text still gives an argument.
std::string quoted(const std::string& text) {
    std::string result = "'";
    for (const char c : text)
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

} // namespace

std::map<std::string, chunkInfo> riffChunks(const std::string& bytes) {
    std::map<std::string, chunkInfo> out;
    listChunks(bytes, 0, bytes.size(), "", out);
    return out;
}

std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string dumpWithCli(const std::string& plugin, const temporaryFolder& folder,
                        const std::vector<std::string>& options) {
    std::vector<std::string> arguments = {"dump", plugin, "--out", folder.path()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const commandResult result = runProgram("kelvanorix-cli", arguments);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result.err;
}

long freedProcessNumber() {
    const pid_t child = fork();
    // _exit skips exit handlers and the flushing of buffers copied from the parent, which would
    // repeat its output.
    if (child == 0)
        _exit(0);
    // Until it is waited for, the ended child would keep its number.
    waitpid(child, nullptr, 0);
    return child;
}

// The temporary folder was made before this body runs, so it lies in the usual place;
// temporaryFolder objects made by the test from now on land inside it.
traced::traced() {
    setenv("KELVANORIX_TEST_TRACE", mark.c_str(), 1);
    setenv("TMPDIR", temporaries.path().c_str(), 1);
}

traced::~traced() {
    unsetenv("KELVANORIX_TEST_TRACE");
    unsetenv("TMPDIR");
}

int traced::processesLeft() const {
    int left = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        // Linux shows the environment a program was started with, so this process, which set the
        // mark later, does not count itself. Entries without a readable environ give empty text
        // and are passed over.
        std::ifstream environment(entry.path() / "environ", std::ios::binary);
        std::stringstream text;
        text << environment.rdbuf();
        if (text.str().find("KELVANORIX_TEST_TRACE=" + mark) != std::string::npos)
            ++left;
    }
    return left;
}

std::string traced::temporariesLeft() const {
    std::string left;
    for (const auto& entry : fs::directory_iterator(temporaries.path()))
        left += entry.path().filename().string() + " ";
    return left;
}

commandResult runProgram(const std::string& name, const std::vector<std::string>& arguments) {
    const temporaryFolder folder;
    const fs::path program = fs::canonical("/proc/self/exe").parent_path() / name;
    std::string command = quoted(program.string());
    for (const std::string& argument : arguments)
        command += " " + quoted(argument);
    // Empty standard input gives a program that reads it an immediate end instead of a wait.
    command +=
        " >" + quoted(folder.file("out")) + " 2>" + quoted(folder.file("err")) + " </dev/null";
    const int status = std::system(command.c_str());
    commandResult result;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    result.out = readFile(folder.file("out"));
    result.err = readFile(folder.file("err"));
    return result;
}

commandResult cli(const std::vector<std::string>& arguments) {
    return runProgram("kelvanorix-cli", arguments);
}

// No shell stands between, so pid is the program's own and signals reach it directly. argv points
// into words, which must not change before the spawn. If that fails, pid stays -1, which the other
// methods take as nothing running.
runningProgram::runningProgram(const std::string& name, const std::vector<std::string>& arguments) {
    const std::string program = (fs::canonical("/proc/self/exe").parent_path() / name).string();
    std::vector<std::string> words = {program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, files.file("out").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, files.file("err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t child = -1;
    if (posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ) == 0)
        pid = child;
    posix_spawn_file_actions_destroy(&actions);
}

runningProgram::~runningProgram() {
    if (pid > 0) {
        kill(pid, SIGKILL);
        // Collects the ended process, and makes sure it has stopped writing before the folder with
        // its output is removed.
        waitpid(pid, nullptr, 0);
    }
}

bool runningProgram::waitForError(const std::string& text, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (readFile(files.file("err")).find(text) != std::string::npos)
            return true;
        // WNOWAIT leaves the exit status for finish to collect. With WNOHANG a process still
        // running leaves si_pid at 0, which is why the structure starts zeroed.
        siginfo_t ended{};
        if (pid <= 0 ||
            waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 ||
            ended.si_pid != 0)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void runningProgram::sendSignal(int number) {
    // The guard matters because kill with -1 would signal every process the user may signal.
    if (pid > 0)
        kill(pid, number);
}

commandResult runningProgram::finish() {
    commandResult result;
    int status = 0;
    // An exit with 3 gives 3, an end by SIGKILL gives -9. Without a process to wait for, exitCode
    // keeps its -1.
    if (pid > 0 && waitpid(pid, &status, 0) == pid)
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    // The system may now reuse the number, so the destructor and sendSignal must no longer act on
    // it.
    pid = -1;
    result.out = readFile(files.file("out"));
    result.err = readFile(files.file("err"));
    return result;
}

// Normalises over the overlap alone: with n 100 and lag -3, a runs from 3 and b from 0 over 97
// frames. Keep maxLag well below n, as a one-frame overlap already correlates perfectly when the
// signs agree. If either side is silent at every lag, the result is -1.
double bestCorrelation(const float* a, const float* b, int n, int maxLag) {
    double best = -1.0;
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        double ab = 0.0, aa = 0.0, bb = 0.0;
        for (int i = std::max(0, -lag); i < n && i + lag < n; ++i) {
            const double x = a[i];
            const double y = b[i + lag];
            ab += x * y;
            aa += x * x;
            bb += y * y;
        }
        if (aa > 0.0 && bb > 0.0)
            best = std::max(best, ab / std::sqrt(aa * bb));
    }
    return best;
}

fileSizeLimit::fileSizeLimit(long bytes, bool ignoreSignal) {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    previousLimit = static_cast<long>(limit.rlim_cur);
    // Only the soft limit is lowered; the hard one stays, so the destructor may raise it again
    // without privileges.
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    setrlimit(RLIMIT_FSIZE, &limit);
    // Started programs inherit an ignored signal, so their writes fail with an error too instead
    // of ending them.
    previousHandler = std::signal(SIGXFSZ, ignoreSignal ? SIG_IGN : SIG_DFL);
}

// The limit goes up before the old handler returns, so no write meets the low limit with the
// signal active again.
fileSizeLimit::~fileSizeLimit() {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(previousLimit);
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, previousHandler);
}

} // namespace kelvanorix::testing
