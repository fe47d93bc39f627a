#pragma once

#include <source_location>

namespace kelvanorix {

// Checks an internal precondition. On failure prints the checked expression's text, the
// source name ("machine", "vsthost", ...) and the line, then aborts the process.
void assertion(bool ok, const char* text, const char* source,
               std::source_location where = std::source_location::current());

} // namespace kelvanorix
