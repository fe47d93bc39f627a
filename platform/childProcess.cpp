/*
 * Starts a program with pipes on its standard input and output and cuts what it prints into lines,
 * once with Windows handles and once with POSIX descriptors, the code common to both standing
 * first. A constructor sets the phase to running only when the start succeeded, and send, kill and
 * wait check that phase before they touch the process. Output goes from waitForAny through
 * readSome into splitLines, and outputEnded keeps receive from reading past the end. Apart from
 * the class, a starter can name itself in a child's environment, and the child reads that entry to
 * end along with it.
 */
#include "platform/childProcess.h"

#include <cstdlib>

#ifdef _WIN32
#include <cstring>
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace kelvanorix {

// Leaving the running phase turns later kill and wait calls into no-ops, which matters because the
// system may give a reaped process's id to another.
void childProcess::ended(int status) {
    exitStatus = status;
    state = phase::ended;
}

// Waits up to the given time, then takes what has arrived. A false answer can still come with new
// lines, since the last output and the end of the pipe may be met in one call.
bool childProcess::receive(std::vector<std::string>& lines, int milliseconds) {
    if (outputEnded)
        return false;
    waitForAny({this}, milliseconds);
    return readSome(lines);
}

std::vector<std::string>
childProcess::mergedEnvironment(const std::vector<std::string>& additions) {
    // The part before the first '=', or the whole entry without one. An added "A=1" thus displaces
    // an inherited "A=2", and no name from the additions is also kept from the inherited ones.
    const auto nameOf = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> entries;
    const auto keep = [&](std::string_view entry) {
        for (const std::string& added : additions)
            if (nameOf(added) == nameOf(entry))
                return;
        entries.emplace_back(entry);
    };
#ifdef _WIN32
    char* const block = GetEnvironmentStringsA();
    for (const char* entry = block; entry && *entry; entry += std::strlen(entry) + 1)
        keep(entry);
    if (block)
        FreeEnvironmentStringsA(block);
#else
    for (char** entry = environ; *entry; ++entry)
        keep(*entry);
#endif
    entries.insert(entries.end(), additions.begin(), additions.end());
    return entries;
}

// An unfinished line stays in partial for the next call: "ab\ncd" delivers "ab" and keeps "cd"
// until its newline comes. Text after the last newline is not delivered here.
void childProcess::splitLines(std::string_view bytes, std::vector<std::string>& lines) {
    for (const char c : bytes)
        if (c == '\n') {
            lines.push_back(partial);
            partial.clear();
        } else {
            partial += c;
        }
}

#ifdef _WIN32

namespace {

// An argument in quotes as the C runtime splits a command line: backslashes are themselves
// except before a quote, where each is doubled and the quote itself escaped; those before the
// closing quote are doubled too, so that "C:\folder\" stays one argument.
std::string quoted(const std::string& argument) {
    std::string text = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // The held-back backslashes are written once the character after them is known. One
        // backslash before a quote becomes 1 * 2 + 1 = 3 and then the quote; two before a letter
        // stay two.
        text.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        text += c;
    }
    text.append(backslashes * 2, '\\');
    return text + "\"";
}

} // namespace

std::string childProcess::commandLine(const std::string& program,
                                      const std::vector<std::string>& arguments) {
    std::string line = quoted(program);
    for (const std::string& argument : arguments)
        line += " " + quoted(argument);
    return line;
}

childProcess::childProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE childInput = nullptr;
    HANDLE childOutput = nullptr;
    HANDLE ourInput = nullptr;
    HANDLE ourOutput = nullptr;
    if (!CreatePipe(&childInput, &ourInput, &inherit, 0) ||
        !CreatePipe(&ourOutput, &childOutput, &inherit, 0))
        return;
    // Both pipes were made inheritable for the child's sake. If it also inherited our end of its
    // input, it would hold a writer to that pipe itself and never see the input end.
    SetHandleInformation(ourInput, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(ourOutput, HANDLE_FLAG_INHERIT, 0);
    std::string line = commandLine(program, arguments);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childInput;
    startup.hStdOutput = childOutput;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    std::string block; // entries ended by '\0', and one more at the end
    for (const std::string& entry : mergedEnvironment(environment))
        block += entry + '\0';
    block += '\0';
    const bool started =
        CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0,
                       environment.empty() ? nullptr : block.data(), nullptr, &startup, &info) != 0;
    // The child has its own copies by now. While we held the writing end of its output, the pipe
    // would not report its end after the child is gone.
    CloseHandle(childInput);
    CloseHandle(childOutput);
    input = ourInput;
    output = ourOutput;
    if (started) {
        CloseHandle(info.hThread);
        process = info.hProcess;
        state = phase::running;
    }
}

childProcess::~childProcess() {
    kill();
    wait();
    if (input)
        CloseHandle(input);
    if (output)
        CloseHandle(output);
    if (process)
        CloseHandle(process);
}

bool childProcess::send(std::string_view text) {
    DWORD written = 0;
    return state == phase::running &&
           WriteFile(input, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
}

bool childProcess::readSome(std::vector<std::string>& lines) {
    DWORD available = 0;
    // Peeking first keeps the read from blocking on an empty pipe. It fails once the writers are
    // gone and nothing is left to read, which is how the end is noticed.
    if (!PeekNamedPipe(output, nullptr, 0, nullptr, &available, nullptr)) {
        outputEnded = true;
        return false;
    }
    while (available > 0) {
        char buffer[4096];
        DWORD got = 0;
        if (!ReadFile(output, buffer, std::min<DWORD>(available, sizeof buffer), &got, nullptr) ||
            got == 0) {
            outputEnded = true;
            return false;
        }
        available -= got;
        splitLines(std::string_view(buffer, got), lines);
    }
    return true;
}

void childProcess::kill() {
    if (state == phase::running)
        TerminateProcess(process, 1);
}

void childProcess::askToEnd() {
    kill(); // Windows has no gentler word for a process without a window
}

int childProcess::wait() {
    if (state == phase::running) {
        WaitForSingleObject(process, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(process, &code);
        ended(static_cast<int>(code));
    }
    return exitStatus;
}

bool childProcess::hasEnded() {
    if (state != phase::running)
        return true;
    if (WaitForSingleObject(process, 0) != WAIT_OBJECT_0)
        return false;
    wait();
    return true;
}

void childProcess::waitForAny(const std::vector<childProcess*>& children, int milliseconds) {
    // Anonymous pipes cannot be waited on: look every few milliseconds.
    for (int waitedFor = 0; waitedFor <= milliseconds; waitedFor += 5) {
        for (childProcess* child : children) {
            DWORD available = 0;
            if (!PeekNamedPipe(child->output, nullptr, 0, nullptr, &available, nullptr) ||
                available > 0)
                return;
        }
        Sleep(5);
    }
}

#else

childProcess::childProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment) {
    // Done once for the whole process, on the first child made: writing to a child that has gone
    // then fails with an error that send reports, where the signal would end this process.
    static const bool ignoringBrokenPipes = [] {
        std::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    (void)ignoringBrokenPipes;
    int toChild[2] = {-1, -1};
    int fromChild[2] = {-1, -1};
    // Every end closes on exec, from the moment it exists: ours must not leak into the child,
    // nor into other children, and the child's own must not outlive their copies on its
    // standard input and output (dup2 makes those without the flag) into what it starts.
    if (pipe2(toChild, O_CLOEXEC) != 0)
        return;
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
        close(toChild[0]);
        close(toChild[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    std::vector<std::string> words = {program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // The pointers lead into the strings of words, which must neither change nor go away before
    // the spawn; the same holds for envp and entries.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> entries = mergedEnvironment(environment);
    std::vector<char*> envp;
    for (std::string& entry : entries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t child = -1;
    // posix_spawn does not search PATH, so program has to be a path. With no additions the child
    // gets this process's environment as it is.
    if (posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(),
                    environment.empty() ? environ : envp.data()) == 0)
        state = phase::running;
    posix_spawn_file_actions_destroy(&actions);
    close(toChild[0]);
    close(fromChild[1]);
    // Our ends are kept even when the spawn failed. The phase then is not running, so send
    // refuses, and a read meets the end at once because no writer is left.
    input = toChild[1];
    output = fromChild[0];
    pid = child;
}

childProcess::~childProcess() {
    kill();
    wait();
    if (input >= 0)
        close(input);
    if (output >= 0)
        close(output);
}

bool childProcess::send(std::string_view text) {
    // A pipe may take only part of the text, so the rest is offered again until none is left; an
    // interrupted write is simply repeated.
    while (state == phase::running && !text.empty()) {
        const ssize_t n = write(input, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return state == phase::running;
}

bool childProcess::readSome(std::vector<std::string>& lines) {
    pollfd ready{output, POLLIN, 0};
    // A zero timeout asks only whether a read would return at once. A closed pipe counts as ready
    // too, and the read then gives 0, which marks the end.
    while (poll(&ready, 1, 0) > 0) {
        char buffer[4096];
        const ssize_t n = read(output, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            outputEnded = true;
            return false;
        }
        splitLines(std::string_view(buffer, static_cast<std::size_t>(n)), lines);
    }
    return true;
}

void childProcess::kill() {
    // The phase check must stay in front of this: a pid of -1 would address every process we are
    // allowed to signal, and a reaped one might belong to a stranger.
    if (state == phase::running)
        ::kill(pid, SIGKILL);
}

void childProcess::askToEnd() {
    if (state == phase::running)
        ::kill(pid, SIGTERM);
}

int childProcess::wait() {
    if (state == phase::running) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        // A normal exit gives its code and a death by signal the negated signal number: exit 3
        // gives 3, SIGKILL gives -9.
        ended(WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status));
    }
    return exitStatus;
}

bool childProcess::hasEnded() {
    if (state != phase::running)
        return true;
    int status = 0;
    pid_t gone = 0;
    while ((gone = waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    // With WNOHANG, waitpid answers 0 while the child still runs. Once it answers with the pid the
    // child is reaped, so the status has to be recorded here and now.
    if (gone != pid)
        return false;
    ended(WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status));
    return true;
}

void childProcess::waitForAny(const std::vector<childProcess*>& children, int milliseconds) {
    std::vector<pollfd> watched;
    // A pipe at its end is ready for good and would make each poll return immediately. When no
    // child is left to watch, the call returns without waiting.
    for (const childProcess* child : children)
        if (!child->outputEnded)
            watched.push_back({child->output, POLLIN, 0});
    if (!watched.empty())
        poll(watched.data(), watched.size(), milliseconds);
}

#endif

namespace {
constexpr const char* starterVariable = "KELVANORIX_ENDS_WITH";
}

long thisProcessId() {
#ifdef _WIN32
    return static_cast<long>(GetCurrentProcessId());
#else
    return static_cast<long>(getpid());
#endif
}

bool processLives(long pid) {
    // To the POSIX kill, 0 and negative numbers mean groups of processes, not one.
    if (pid <= 0)
        return false;
#ifdef _WIN32
    const HANDLE process =
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    // Only an invalid parameter says that no such process exists; a refusal for another reason,
    // such as access denied, still means there is one.
    if (!process)
        return GetLastError() != ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return running;
#else
    // Signal 0 delivers nothing and only checks the target. A process we may not signal fails with
    // another error than ESRCH and so counts as living.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
#endif
}

// An entry in the NAME=value form that the constructor's environment additions take;
// endWithStarter reads it back in the child.
std::string endingWithThisProcess() {
    return std::string(starterVariable) + "=" + std::to_string(thisProcessId());
}

// Without the variable nothing is asked for and the answer is true. False tells the caller that
// the request failed or that the starter is no longer the parent. The request comes before the
// parent check, so that a starter ending between the two is still caught by the signal.
bool endWithStarter() {
#ifdef __linux__
    const char* const starter = std::getenv(starterVariable);
    if (!starter)
        return true;
    if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0)
        return false;
    // The starter may have ended before the request was made.
    return getppid() == static_cast<pid_t>(std::atol(starter));
#else
    return true;
#endif
}

} // namespace kelvanorix
