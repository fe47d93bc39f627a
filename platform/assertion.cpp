/*
 * Writes the failed check to standard error and flushes it, because abort need not flush open
 * streams.
 */
#include "platform/assertion.h"

#include <cstdio>
#include <cstdlib>

namespace kelvanorix {

void assertionFailed(const char* text, const char* source, int line) {
    std::fprintf(stderr, "Assertion failed: %s, %s, line %d\n", text, source, line);
    std::fflush(stderr);
    std::abort();
}

} // namespace kelvanorix
