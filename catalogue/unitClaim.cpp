/*
 * Claims a unit by creating a file exclusively, which fails where one exists already. The
 * constructor tries once, and if the claim it meets is stale, removes it and tries once more. From
 * then on renew moves the file's time forward and the destructor removes it, both only while the
 * claim is held.
 */
#include "catalogue/unitClaim.h"

#include "platform/childProcess.h"
#include "platform/systemError.h"
#include "platform/temporaryFile.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kelvanorix {

namespace fs = std::filesystem;

namespace {

// Who holds the claim at path ("HOST process PID"), and whether the claim is stale; a claim
// that cannot be read is stale (its claimant died while writing it) once its lease is over.
bool stale(const std::string& path, std::string& holder) {
    std::error_code error;
    const auto written = fs::last_write_time(path, error);
    if (error)
        return false; // gone already: not stale, free
    std::ifstream in(path);
    std::string host;
    long pid = 0;
    in >> host >> pid;
    holder = host + " process " + std::to_string(pid);
    // A process number means something only on its own machine, and only when both words were
    // read.
    if (in && host == machineName() && !processLives(pid))
        return true;
    // Decides for claims of other machines and unreadable ones, but also for a live process here
    // that has not renewed for 300 s.
    return fs::file_time_type::clock::now() - written > unitClaim::lease;
}

} // namespace

unitClaim::unitClaim(std::string path) : path(std::move(path)) {
    // stale also fills heldBy, which is how holder() comes to name the other run. The member path
    // is meant: the parameter has been moved from.
    if (tryCreate() || !failed.empty() || !stale(this->path, heldBy))
        return;
    std::error_code error;
    // False without an error means that the file had already gone, which is no failure.
    if (!fs::remove(this->path, error) && error) {
        failed = "cannot remove the stale claim \"" + this->path + "\": " + error.message();
        return;
    }
    tryCreate(); // fails when another run took the stale claim over at this moment
}

unitClaim::~unitClaim() {
    if (holds) {
        std::error_code ignored;
        fs::remove(path, ignored);
    }
}

bool unitClaim::tryCreate() {
#ifdef _WIN32
    std::FILE* const file = std::fopen(path.c_str(), "wx");
#else
    const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    std::FILE* const file = descriptor < 0 ? nullptr : fdopen(descriptor, "w");
    if (descriptor >= 0 && !file)
        close(descriptor);
#endif
    if (!file) {
        // An existing file is no failure: failed stays empty, which sends the constructor on to
        // the stale check.
        if (errno != EEXIST)
            failed = "cannot make the file \"" + path + "\": " + systemErrorText(errno);
        return false;
    }
    const bool written = std::fprintf(file, "%s %ld\n", machineName().c_str(), thisProcessId()) > 0;
    // Closed whether or not the write worked. Output is buffered, so a full disk may show only
    // here; the half-written claim is then removed so that it blocks nobody.
    if (std::fclose(file) != 0 || !written) {
        failed = "cannot write the file \"" + path + "\": " + systemErrorText(errno);
        std::error_code ignored;
        fs::remove(path, ignored);
        return false;
    }
    holds = true;
    heldBy.clear();
    renewed = std::chrono::steady_clock::now();
    return true;
}

void unitClaim::renew() {
    const auto now = std::chrono::steady_clock::now();
    // A tenth of the lease, 30 s, passes between renewals, timed by a clock that setting the
    // system time does not move.
    if (!holds || now - renewed < lease / 10)
        return;
    renewed = now;
    std::error_code ignored;
    fs::last_write_time(path, fs::file_time_type::clock::now(), ignored);
}

bool unitClaim::claimed(const std::string& path) {
    std::error_code error;
    if (!fs::exists(path, error))
        return false;
    std::string holder;
    return !stale(path, holder);
}

} // namespace kelvanorix
