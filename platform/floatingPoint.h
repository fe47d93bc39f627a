#pragma once

namespace kelvanorix {

// Masks every floating-point exception for the calling thread, so that a plugin's division by
// zero or overflow gives an infinity or a NaN, never a trap. On x86 the x87 control word becomes
// 0x133F (all exceptions masked, 64-bit precision, round to nearest) and the SSE exceptions are
// masked as well.
void setupFloatingPoint();

} // namespace kelvanorix
