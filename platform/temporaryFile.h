#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

namespace kelvanorix {

// A file created under a fresh, unique name (never one that existed), open for reading and
// writing in binary mode, and removed when the object goes, whatever path led there.
class temporaryFile {
public:
    // In folder, or in the system's folder for temporary files when folder is empty.
    explicit temporaryFile(const std::string& folder = {});
    ~temporaryFile();
    temporaryFile(const temporaryFile&) = delete;
    temporaryFile& operator=(const temporaryFile&) = delete;

    // The stream's buffer, of the system's memory.
    static constexpr std::size_t streamBufferBytes = 1 << 20;

    bool isOpen() const { return file != nullptr; }
    // Closes this process's stream, keeping the file under its name until the object goes, so
    // that another process may replace it: Windows refuses to replace a file held open.
    void closeStream();
    std::FILE* stream() const { return file; }
    const std::string& path() const { return name; }

private:
    std::unique_ptr<char[]> streamBuffer; // the stream's, which it outlives
    std::FILE* file = nullptr;
    std::string name;
};

// This machine's name as a file name may hold it (letters, digits, dots), at most 32 characters:
// a process number means something only on its own machine.
const std::string& machineName();

#ifndef _WIN32
// A name for mkstemp in folder: ".kelvanorix-PID-HOST-XXXXXX", the creator's process number and
// machine telling a file whose process was killed, in a folder that machines may share.
std::string ownedFilePattern(const std::string& folder);
#endif

// Removes the temporary and staged files that processes of this machine now gone left in folder
// (the system's temporary folder when empty): a process killed outright cannot remove its own.
// Answers how many. Files of processes that still run, or of other machines, stay. On Windows
// it removes nothing.
int removeAbandonedTemporaryFiles(const std::string& folder = {});

} // namespace kelvanorix
