#pragma once

#include <string>

namespace kelvanorix {

// The system's text for an error number of the C library (errno), such as "No space left on
// device": what a message to the user gives as the reason.
std::string systemErrorText(int code);

} // namespace kelvanorix
