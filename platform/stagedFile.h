#pragma once

#include <string>

namespace kelvanorix {

// An output file that takes its final name only once it is complete. The writer writes to a
// fresh temporary file beside the final one (same folder, so the move is a rename); commit
// moves it over the final name. Until then an existing file of that name stays untouched, and
// a staged file that was never committed is removed when the object goes, whatever path led
// there (a failure, a stop, an exception).
class stagedFile {
public:
    // Reserves the temporary file in folder. Fails, with the reason in error(), when the folder
    // takes no files, or when name is taken by something that may not be replaced: a folder,
    // or a file this process may not write.
    stagedFile(const std::string& folder, const std::string& name);
    ~stagedFile();
    stagedFile(const stagedFile&) = delete;
    stagedFile& operator=(const stagedFile&) = delete;

    bool isReady() const { return !staging.empty(); }
    // Where the writer writes, while the file is staged.
    const std::string& stagingPath() const { return staging; }
    const std::string& finalPath() const { return target; }

    // Moves the staged file to its final name, replacing a file there. False, with the reason
    // in error(), when that cannot be done; the staged file is then removed with the object.
    bool commit();

    // The system's text for the last failure.
    const std::string& error() const { return reason; }

private:
    bool replaceable();

    std::string target;
    std::string staging;
    std::string reason;
};

// How far a written file is taken before it counts as written: to the system, or, for a file
// that marks others complete, to the disk (the file and then its folder's entry), so that a
// machine that fails a moment later cannot leave the mark without what it marks.
enum class durability { system, disk };

// Writes text as the file name in folder, staged: the file is there whole, or not changed at
// all. Answers the reason it could not be, or an empty text.
std::string writeStaged(const std::string& folder, const std::string& name, const std::string& text,
                        durability kept = durability::system);

} // namespace kelvanorix
