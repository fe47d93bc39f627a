#include "cli/cliObserver.h"

#include "dump/noteNames.h"

#include <csignal>
#include <cstdio>

namespace kelvanorix {

namespace {

volatile std::sig_atomic_t receivedSignal = 0;

extern "C" void onStopSignal(int signal) {
    receivedSignal = signal;
}

// The signals that ask a program to end: each stops the dump at the next block instead.
constexpr int stopSignals[] = {
    SIGINT,
    SIGTERM,
#ifdef SIGHUP
    SIGHUP,
#endif
};

} // namespace

cliObserver::cliObserver() {
    receivedSignal = 0;
    for (const int signal : stopSignals)
        std::signal(signal, onStopSignal);
}

cliObserver::~cliObserver() {
    for (const int signal : stopSignals)
        std::signal(signal, SIG_DFL);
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
    return receivedSignal != 0;
}

int cliObserver::stopSignal() const {
    return receivedSignal;
}

void cliObserver::fileWritten(const std::string& path) {
    std::printf("%s\n", path.c_str());
    std::fflush(stdout);
}

} // namespace kelvanorix
