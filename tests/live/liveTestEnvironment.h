#pragma once

namespace kelvanorix::testing {

// An X server (Xvfb, 1366x768, a black root) and a JACK server with a dummy driver, started for
// the test program and ended with it; their names go into the environment (DISPLAY,
// JACK_DEFAULT_SERVER, and KELVANORIX_AUDIO=jack), which workers started later inherit.
void startLiveServers();

// The display's number (":N").
const char* displayName();

} // namespace kelvanorix::testing
