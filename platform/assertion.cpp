#include "platform/assertion.h"

#include <cstdio>
#include <cstdlib>

namespace kelvanorix {

void assertion(bool ok, const char* text, const char* source, std::source_location where) {
    if (ok)
        return;
    std::fprintf(stderr, "Assertion failed: %s, %s, line %u\n", text, source,
                 static_cast<unsigned>(where.line()));
    std::fflush(stderr);
    std::abort();
}

} // namespace kelvanorix
