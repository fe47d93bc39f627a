#pragma once

#include <string>

namespace kelvanorix {

// How far a dump is: note noteIndex (from 0) of noteCount, frames recorded of it so far, and
// the frames it will take when that is known in advance (0 with note-end detection). A last
// report with noteIndex == noteCount says the dump is through.
struct dumpProgress {
    int noteIndex = 0;
    int noteCount = 0;
    int note = 0;
    long long frames = 0;
    long long plannedFrames = 0;

    // 0 .. 1 over the whole dump.
    double fraction() const;
};

// What a front end hears of a dump, and how it asks one to stop. Every call comes on the
// thread that runs the dump, between two blocks of the plugin: a front end that must stay
// responsive handles its events here (the window does, every 40 ms), and must not start
// another dump or touch the host from inside a call.
class dumpObserver {
public:
    virtual ~dumpObserver() = default;

    // A message for the user; by default a message box captioned "Kelvanorix".
    virtual void message(const std::string& text);
    // Called at the start of every note and every few thousand frames.
    virtual void progress(const dumpProgress&) {}
    // Asked after every block; true ends the dump there.
    virtual bool stopRequested() { return false; }
    // A file the dump has completed.
    virtual void fileWritten(const std::string&) {}
};

} // namespace kelvanorix
