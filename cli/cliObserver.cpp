/*
 * Turns a dump's callbacks into lines on standard error and keeps what the end of the run needs:
 * the files, the tally and the stop signal. The signal handler only stores the signal's number in
 * a variable shared by the whole file, which stopRequested reads when it is polled. File callbacks
 * add to and take from one list, so listFiles has to come after the last removal. The summary
 * joins the file count with the tally handed to ended.
 */
#include "cli/cliObserver.h"

#include "cli/terminalText.h"

#include <cmath>
#include <csignal>
#include <cstdio>
#include <string>
#include <utility>

namespace kelvanorix {

namespace {

// A handler has no object to write to, so observers alive at once would share this; volatile
// sig_atomic_t is the type a handler may portably assign.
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

cliObserver::cliObserver(std::FILE* files) : files(files) {
    // Cleared before the handlers go in, so a signal an earlier observer caught does not stop this
    // dump, and one arriving after them is kept.
    receivedSignal = 0;
    for (const int signal : stopSignals)
        std::signal(signal, onStopSignal);
}

cliObserver::~cliObserver() {
    // Restores the default action, not whatever handler stood before: from here on Ctrl+C ends the
    // process.
    for (const int signal : stopSignals)
        std::signal(signal, SIG_DFL);
}

void cliObserver::progress(const dumpProgress& progress) {
    // Between notes nothing is said (nor allocated): the clock started at the first report,
    // which is the first note's.
    if (progress.index >= progress.count || progress.index == lastIndex)
        return;
    const std::string remaining = left.text(progress);
    lastIndex = progress.index;
    if (progress.program != lastProgram) {
        lastProgram = progress.program;
        std::fprintf(stderr, "%s\n", terminalText(lastProgram).c_str());
    }
    const std::string after = remaining.empty() ? "" : ", " + remaining;
    std::fprintf(stderr, "%s%s (%d of %d)%s\n", lead.c_str(), terminalText(progress.label).c_str(),
                 progress.index + 1, progress.count, after.c_str());
}

void cliObserver::beginStage(const std::string& text) {
    lead = text;
    // No step has index -1, so the new run's first step is printed even when the last run also
    // ended at index 0.
    lastIndex = -1;
    lastProgram.clear();
    left = timeLeft{};
}

bool cliObserver::stopRequested() {
    return receivedSignal != 0;
}

int cliObserver::stopSignal() const {
    return receivedSignal;
}

void cliObserver::recorded(const recordingReport& report) {
    if (keepsRecordings) {
        recordings.push_back(report);
        recordings.back().outline.clear();
    }
    // With the whole bank normalised, the gain is known only at the end.
    const bool written = report.writtenPeak > 0.0f || report.peak == 0.0f;
    // A sounding recording whose writtenPeak is still 0 shows its raw peak; a silent one counts as
    // written, so it gets no remark about the gain.
    const float peak = written ? report.writtenPeak : report.peak;
    std::string line = "  " + terminalText(report.label) + ": peak ";
    char number[32];
    // A peak of 0.5 gives 20 * log10(0.5), "-6.0 dBFS"; a peak of 0 gives minus infinity, which
    // the next line replaces with "silent".
    std::snprintf(number, sizeof number, "%.1f dBFS", 20.0 * std::log10(peak));
    line += peak > 0.0f ? number : "silent";
    if (!written)
        line += " before the bank's gain";
    if (report.clipped)
        line += ", clipped";
    if (report.inputClipped)
        line += ", clipped at the input";
    if (reportLoops) {
        std::snprintf(number, sizeof number, "%lld to %lld", report.loopStart, report.loopEnd);
        line += report.looped ? std::string("; loops from frame ") + number
                              : std::string("; no steady sustain: plays once");
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}

void cliObserver::fileRemoved(const std::string& path) {
    // Expects a path that fileWritten reported once: the count drops by one whatever the list
    // holds, while erase takes every equal entry.
    --filesWritten;
    removedFiles.push_back(path);
    std::erase(written, path);
}

void cliObserver::fileWritten(const std::string& path) {
    ++filesWritten;
    written.push_back(path);
}

void cliObserver::listFiles() const {
    for (const std::string& path : written)
        std::fprintf(files, "%s\n", path.c_str());
    std::fflush(files);
}

std::string cliObserver::summary(const std::string& folder, double seconds) const {
    char time[32];
    std::snprintf(time, sizeof time, "%.2f", seconds);
    std::string text = "Wrote " + std::to_string(filesWritten) +
                       (filesWritten == 1 ? " file" : " files") + " to " + folder + " in " + time +
                       " s";
    const std::pair<int, const char*> parts[] = {
        {counts.clipped, "clipped"},
        {counts.cut, "cut at the longest note"},
        {counts.tailsCut, "with a tail cut"},
        {counts.unlooped, "without a loop"},
        {counts.offsets, "with a DC offset"},
        {counts.skipped, "skipped"},
        {counts.undefined, "with undefined values"},
        {counts.silent, "silent"},
    };
    if (counts.bankGainDb != 0.0) {
        std::snprintf(time, sizeof time, "%+.1f", counts.bankGainDb);
        text += std::string("; every recording ") + time + " dB";
    }
    // Only the first count follows a semicolon: a gain of 3 dB, 2 clipped and 1 skipped read ";
    // every recording +3.0 dB; 2 clipped, 1 skipped."
    const char* separator = "; ";
    for (const auto& [count, what] : parts)
        if (count > 0) {
            text += separator + std::to_string(count) + " " + what;
            separator = ", ";
        }
    return text + ".";
}

} // namespace kelvanorix
