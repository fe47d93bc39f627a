/*
 * Writes a file under a temporary name in the target's folder and then renames it into place, so
 * that an unfinished write leaves the old target as it was. The constructor creates the staging
 * file, the caller fills and closes it, and commit renames it; the destructor removes one that was
 * not committed. An empty staging path means that nothing is staged, and reason then holds the
 * cause of a failure. writeStaged runs the whole sequence and answers an empty string on success.
 */
#include "platform/stagedFile.h"

#include "platform/paths.h"
#include "platform/systemError.h"
#include "platform/temporaryFile.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kelvanorix {

namespace fs = std::filesystem;

namespace {

bool mayWrite(const std::string& path) {
#ifdef _WIN32
    return _access(path.c_str(), 2) == 0;
#else
    return access(path.c_str(), W_OK) == 0;
#endif
}

} // namespace

stagedFile::stagedFile(const std::string& folder, const std::string& name)
    : target(joinPath(folder, name)) {
    if (!replaceable())
        return;
    // The staging file shares the target's folder because a rename cannot cross file systems.
    const std::string where = folder.empty() ? std::string(".") : folder;
#ifdef _WIN32
    char buffer[MAX_PATH + 1] = {};
    if (GetTempFileNameA(where.c_str(), "kvx", 0, buffer) == 0) {
        reason = std::system_category().message(static_cast<int>(GetLastError()));
        return;
    }
    staging = buffer;
#else
    std::string pattern = ownedFilePattern(where);
    // mkstemp writes the name it chose into pattern, which becomes the staging path below.
    const int descriptor = mkstemp(pattern.data());
    if (descriptor < 0) {
        reason = systemErrorText(errno);
        return;
    }
    // mkstemp makes a private file; the finished file gets the permissions of any new file.
    const mode_t mask = umask(0);
    // The mask can only be read by setting it, so it is put back at once; a mask of 022 gives
    // 0644.
    umask(mask);
    fchmod(descriptor, 0666 & ~mask);
    close(descriptor);
    staging = pattern;
#endif
}

stagedFile::~stagedFile() {
    if (!staging.empty())
        std::remove(staging.c_str());
}

bool stagedFile::replaceable() {
    std::error_code error;
    // A target that does not exist yet passes both checks below.
    const fs::file_status status = fs::status(target, error);
    if (fs::is_directory(status)) {
        reason = systemErrorText(EISDIR);
        return false;
    }
    // A file the user made read-only is not theirs to lose, although the folder would let a
    // rename replace it.
    if (fs::exists(status) && !mayWrite(target)) {
        reason = systemErrorText(errno);
        return false;
    }
    return true;
}

bool stagedFile::commit() {
    if (staging.empty())
        return false;
    // Checked again, as the target may have changed while the staging file was being filled.
    if (!replaceable())
        return false;
#ifdef _WIN32
    if (!MoveFileExA(staging.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        reason = std::system_category().message(static_cast<int>(GetLastError()));
        return false;
    }
#else
    if (std::rename(staging.c_str(), target.c_str()) != 0) {
        reason = systemErrorText(errno);
        return false;
    }
#endif
    // Leaves the destructor nothing to remove, and makes a second commit answer false.
    staging.clear();
    return true;
}

namespace {

// Takes what was written to out (or, with out null, the entries of folder) to the disk.
bool synced(std::FILE* out, const std::string& folder) {
#ifdef _WIN32
    (void)folder;
    return !out || (std::fflush(out) == 0 && _commit(_fileno(out)) == 0);
#else
    if (out)
        return std::fflush(out) == 0 && fsync(fileno(out)) == 0;
    // A rename lives in the folder's entries, which need an fsync of their own.
    const int descriptor = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const bool done = fsync(descriptor) == 0;
    close(descriptor);
    return done;
#endif
}

} // namespace

std::string writeStaged(const std::string& folder, const std::string& name, const std::string& text,
                        durability kept) {
    stagedFile file(folder, name);
    if (!file.isReady())
        return file.error();
    std::FILE* const out = std::fopen(file.stagingPath().c_str(), "wb");
    if (!out)
        return systemErrorText(errno);
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size() &&
                         (kept == durability::system || synced(out, folder));
    // Saved now because fclose may change errno.
    const int writeError = errno;
    if (std::fclose(out) != 0)
        return systemErrorText(errno);
    if (!written)
        return systemErrorText(writeError);
    // Comes after fclose, so that buffered text is in the file before it takes the target's name.
    if (!file.commit())
        return file.error();
    // An error from here on is reported although the new file is already in place.
    if (kept == durability::disk && !synced(nullptr, folder))
        return systemErrorText(errno);
    return {};
}

} // namespace kelvanorix
