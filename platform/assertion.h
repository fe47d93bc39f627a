#pragma once

namespace kelvanorix {

// Reports a failed internal precondition: the checked expression's text, the source name
// ("machine", "vsthost", ...) and the line; then aborts the process.
[[noreturn]] void assertionFailed(const char* text, const char* source, int line);

} // namespace kelvanorix

// Checks an internal precondition; text is how the condition reads in messages.
#define KELVANORIX_ASSERT(condition, text, source)                                                 \
    ((condition) ? static_cast<void>(0) : ::kelvanorix::assertionFailed(text, source, __LINE__))
