#include "cli/cliObserver.h"

#include <cmath>
#include <csignal>
#include <cstdio>
#include <string>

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
    if (progress.program != lastProgram) {
        lastProgram = progress.program;
        std::fprintf(stderr, "%s\n", lastProgram.c_str());
    }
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
    const double peakDb = report.peak > 0.0f ? 20.0 * std::log10(report.peak) : -HUGE_VAL;
    std::string line = "  " + report.label + ": peak ";
    char number[32];
    std::snprintf(number, sizeof number, "%.1f dBFS", peakDb);
    line += report.peak > 0.0f ? number : "silent";
    if (report.clipped)
        line += ", clipped";
    if (reportLoops) {
        std::snprintf(number, sizeof number, "%lld to %lld", report.loopStart, report.loopEnd);
        line += report.looped ? std::string("; loops from frame ") + number
                              : std::string("; no steady sustain: plays once");
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}

void cliObserver::fileWritten(const std::string& path) {
    std::printf("%s\n", path.c_str());
    std::fflush(stdout);
}

} // namespace kelvanorix
