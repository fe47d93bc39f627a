/*
 * Formats printf-style text into one stream shared by the whole process; setDiagnosticStream swaps
 * that stream and hands back the old one for a later restore.
 */
#include "platform/diagnostics.h"

#include <cstdarg>
#include <utility>

namespace kelvanorix {

namespace {
std::FILE* currentStream = stdout;
} // namespace

void diagnostic(const char* format, ...) {
    if (currentStream == nullptr)
        return;
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(currentStream, format, arguments);
    va_end(arguments);
}

std::FILE* setDiagnosticStream(std::FILE* stream) {
    return std::exchange(currentStream, stream);
}

} // namespace kelvanorix
