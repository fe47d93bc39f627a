#pragma once

#include <cstdio>

namespace kelvanorix {

// Diagnostic lines: printf-style text for developers, written to standard output unless
// redirected. Passing nullptr to setDiagnosticStream drops them.
void diagnostic(const char* format, ...);

// Returns the previous stream.
std::FILE* setDiagnosticStream(std::FILE* stream);

} // namespace kelvanorix
