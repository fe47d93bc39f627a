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

    bool started() const { return running; }
    // Writes text to its standard input; false when it cannot take it.
    bool send(std::string_view text);
    // Appends the complete lines it has written so far (without their '\n'), waiting at most
    // milliseconds for the first; false once its output has ended.
    bool receive(std::vector<std::string>& lines, int milliseconds);
    // Ends it at once.
    void kill();
    // Waits for it to end: its exit code, or minus the number of the signal that ended it.
    int wait();
    // Whether it has ended, without waiting: a child that left a process of its own holding its
    // output open has ended all the same.
    bool hasEnded();

    // Waits at most milliseconds until one of children has written something or ended.
    static void waitForAny(const std::vector<childProcess*>& children, int milliseconds);

private:
    // This process's environment entries with those of additions in place of their names'.
    static std::vector<std::string> mergedEnvironment(const std::vector<std::string>& additions);
    bool readSome(std::vector<std::string>& lines);
    // Adds bytes read to the line not yet ended, and the lines they end to lines.
    void splitLines(std::string_view bytes, std::vector<std::string>& lines);

    bool running = false;
    bool outputEnded = false;
    std::string partial; // a line not yet ended
    int exitStatus = 0;
    bool waited = false;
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

} // namespace kelvanorix
