#pragma once

#include <chrono>
#include <thread>

namespace kelvanorix::testing {

// An X server (Xvfb, 1366x768, a black root) and a JACK server with a dummy driver, started for
// the test program and ended with it; their names go into the environment (DISPLAY,
// JACK_DEFAULT_SERVER, and KELVANORIX_AUDIO=jack), which workers started later inherit.
void startLiveServers();

// The display's number (":N").
const char* displayName();

// Handles the window's pending events (the test program's QApplication).
void letEventsRun();

// Waits at most seconds for done, letting the window's events run meanwhile.
template <typename Done> bool within(double seconds, Done&& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        letEventsRun();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace kelvanorix::testing
