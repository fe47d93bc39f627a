#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvanorix {

// A program started with its standard input and output on pipes to this process (its
// standard error is this process's), ended at once if it still runs when the object goes.
//
// Writing to a child that has ended fails instead of ending this process: the first child
// started makes the process ignore SIGPIPE.
class childProcess {
public:
    // environment: "NAME=VALUE" entries the child gets on top of this process's environment,
    // in place of any of the same name.
    childProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment = {});
    ~childProcess();
    childProcess(const childProcess&) = delete;
    childProcess& operator=(const childProcess&) = delete;

    bool started() const { return state != phase::notStarted; }
    // Writes text to its standard input; false when it cannot take it.
    bool send(std::string_view text);
    // Appends the complete lines it has written so far (without their '\n'), waiting at most
    // milliseconds for the first; false once its output has ended.
    bool receive(std::vector<std::string>& lines, int milliseconds);
    // Ends it at once.
    void kill();
    // Asks it to end (SIGTERM), so that it can take down what it set up first; hasEnded says
    // when it has.
    void askToEnd();
    // Waits for it to end: its exit code, or minus the number of the signal that ended it (-1
    // for one that never started).
    int wait();
    // Whether it has ended, without waiting: a child that left a process of its own holding its
    // output open has ended all the same.
    bool hasEnded();

    // Waits at most milliseconds until one of children has written something or ended.
    static void waitForAny(const std::vector<childProcess*>& children, int milliseconds);

#ifdef _WIN32
    // The command line Windows is given: program and arguments each in quotes, as the C runtime
    // splits them back.
    static std::string commandLine(const std::string& program,
                                   const std::vector<std::string>& arguments);
#endif

private:
    // This process's environment entries with those of additions in place of their names'.
    static std::vector<std::string> mergedEnvironment(const std::vector<std::string>& additions);
    bool readSome(std::vector<std::string>& lines);
    // Adds bytes read to the line not yet ended, and the lines they end to lines.
    void splitLines(std::string_view bytes, std::vector<std::string>& lines);

    // The process: never started, running (or ended but not yet waited for), or waited for.
    enum class phase { notStarted, running, ended };
    // The process has ended with status, as wait answers it.
    void ended(int status);

    phase state = phase::notStarted;
    int exitStatus = -1;
    bool outputEnded = false; // the pipe's end, which may come before or after the process's
    std::string partial;      // a line not yet ended
#ifdef _WIN32
    void* process = nullptr;
    void* input = nullptr;
    void* output = nullptr;
#else
    int pid = -1;
    int input = -1;
    int output = -1;
#endif
};

// This process's number.
long thisProcessId();

// Whether the process numbered pid on this machine runs (or may: when it cannot be asked).
bool processLives(long pid);

// A child that must not outlive this process: an environment entry for its childProcess that
// asks it to end with this process (see endWithStarter).
std::string endingWithThisProcess();

// When this process was started with that entry, has it sent SIGTERM as soon as its starter
// ends, however that ends; false when the starter has already gone. Elsewhere than on Linux
// it does nothing and answers true.
bool endWithStarter();

} // namespace kelvanorix
