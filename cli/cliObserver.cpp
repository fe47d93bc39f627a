#include "cli/cliObserver.h"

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
    if (progress.index >= progress.count || progress.index == lastIndex)
        return;
    lastIndex = progress.index;
    std::fprintf(stderr, "recording %s (%d of %d)\n", progress.label.c_str(), progress.index + 1,
                 progress.count);
}

bool cliObserver::stopRequested() {
    return receivedSignal != 0;
}

int cliObserver::stopSignal() const {
    return receivedSignal;
}

void cliObserver::recorded(const recordingReport& report) {
    if (!reportLoops)
        return;
    if (report.looped)
        std::fprintf(stderr, "  %s loops from frame %lld to %lld\n", report.label.c_str(),
                     report.loopStart, report.loopEnd);
    else
        std::fprintf(stderr, "  %s has no steady sustain: it plays once\n", report.label.c_str());
}

void cliObserver::fileWritten(const std::string& path) {
    std::printf("%s\n", path.c_str());
    std::fflush(stdout);
}

} // namespace kelvanorix
