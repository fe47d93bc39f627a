#include "cli/cliObserver.h"

#include "dump/noteNames.h"

#include <csignal>
#include <cstdio>

namespace kelvanorix {

namespace {

volatile std::sig_atomic_t interrupted = 0;

extern "C" void onInterrupt(int) {
    interrupted = 1;
}

} // namespace

cliObserver::cliObserver() {
    interrupted = 0;
    std::signal(SIGINT, onInterrupt);
}

cliObserver::~cliObserver() {
    std::signal(SIGINT, SIG_DFL);
}

void cliObserver::progress(const dumpProgress& progress) {
    if (progress.noteIndex >= progress.noteCount || progress.note == lastNote)
        return;
    lastNote = progress.note;
    std::fprintf(stderr, "recording %s (%d of %d)\n",
                 noteNames[static_cast<std::size_t>(progress.note)].data(), progress.noteIndex + 1,
                 progress.noteCount);
}

bool cliObserver::stopRequested() {
    return interrupted != 0;
}

void cliObserver::fileWritten(const std::string& path) {
    std::printf("%s\n", path.c_str());
    std::fflush(stdout);
}

} // namespace kelvanorix
