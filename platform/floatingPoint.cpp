#include "platform/floatingPoint.h"

#include <cfenv>

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#endif
#if defined(_MSC_VER)
#include <float.h>
#endif

namespace kelvanorix {

namespace {

// Masks the SSE unit's exceptions too, where this build may use SSE instructions. A 32-bit
// build without SSE leaves them as the system set them: masked, on every system we know.
void maskSseExceptions() {
#if defined(__SSE__) || defined(_M_X64)
    _mm_setcsr(_mm_getcsr() | _MM_MASK_MASK);
#endif
}

} // namespace

void setupFloatingPoint() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    const unsigned short controlWord = 0x133F;
    __asm__ volatile("fldcw %0" : : "m"(controlWord));
    maskSseExceptions();
#elif defined(_M_X64) || defined(_M_IX86)
    unsigned int ignored = 0;
    _controlfp_s(&ignored, _MCW_EM, _MCW_EM);
    maskSseExceptions();
#else
    std::fenv_t environment;
    std::feholdexcept(&environment);
#endif
}

} // namespace kelvanorix
