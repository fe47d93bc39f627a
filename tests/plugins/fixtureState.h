#pragma once

// How a fixture plugin goes wrong as its host asks for its state (VST 2's "chunky" in
// effGetChunk, CLAP's sine in save, VST3's sine in getState, LV2's sine in save), as the
// environment of the process that loads it says (KELVANORIX_FIXTURE_STATE), so that a test can
// have a plugin of every kind fail there, in the front end or in a worker:
//   crash  a segmentation fault;
//   hang   it never returns;
//   fail   its call says it failed (VST 2: it gives no chunk);
//   huge   a state larger than any preset file, as the size it reports (VST 2, CLAP) or the
//          seek it asks for (VST3: to 8 GiB) says, without the memory behind it;
//   N      (VST 2) a state of N bytes, kept whole.
// LV2's sine knows only the crash and the hang: lilv goes on past a save that fails.

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <thread>

namespace kelvanorix::fixture {

enum class stateFailure { none, crash, hang, fail, huge, large };

// The size a huge state reports: over the largest sound, under 2 GiB.
constexpr std::size_t hugeStateBytes = std::size_t{300} << 20;

inline stateFailure stateFailureAsked() {
    const char* const value = std::getenv("KELVANORIX_FIXTURE_STATE");
    const std::string asked = value ? value : "";
    if (asked == "crash")
        return stateFailure::crash;
    if (asked == "hang")
        return stateFailure::hang;
    if (asked == "fail")
        return stateFailure::fail;
    if (asked == "huge")
        return stateFailure::huge;
    return std::atol(asked.c_str()) > 0 ? stateFailure::large : stateFailure::none;
}

// The bytes of a large state.
inline std::size_t largeStateBytes() {
    const char* const value = std::getenv("KELVANORIX_FIXTURE_STATE");
    return value ? static_cast<std::size_t>(std::atol(value)) : 0;
}

// Crashes or hangs where the environment asks for it; answers what else it asks for.
[[gnu::no_sanitize("undefined")]] inline stateFailure failAsStateIsAsked() {
    const stateFailure asked = stateFailureAsked();
    if (asked == stateFailure::crash) {
        volatile int* volatile target = nullptr;
        *target = 1;
    }
    if (asked == stateFailure::hang)
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    return asked;
}

} // namespace kelvanorix::fixture
