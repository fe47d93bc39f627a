#pragma once

#include <cstdio>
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

    bool isOpen() const { return file != nullptr; }
    std::FILE* stream() const { return file; }
    const std::string& path() const { return name; }

private:
    std::FILE* file = nullptr;
    std::string name;
};

// Removes the temporary files that processes now gone left in folder (the system's when empty):
// a dump killed outright cannot remove its own. Answers how many. Files of processes that still
// run stay. On Windows it removes nothing.
int removeAbandonedTemporaryFiles(const std::string& folder = {});

} // namespace kelvanorix
