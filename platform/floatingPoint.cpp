#include "platform/floatingPoint.h"

#include <cfenv>

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#include <xmmintrin.h>
#endif

namespace kelvanorix {

void setupFloatingPoint() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    const unsigned short controlWord = 0x133F;
    __asm__ volatile("fldcw %0" : : "m"(controlWord));
    _mm_setcsr(_mm_getcsr() | _MM_MASK_MASK);
#elif defined(_M_X64) || defined(_M_IX86)
    unsigned int ignored = 0;
    _controlfp_s(&ignored, _MCW_EM, _MCW_EM);
    _mm_setcsr(_mm_getcsr() | _MM_MASK_MASK);
#else
    std::fenv_t environment;
    std::feholdexcept(&environment);
#endif
}

} // namespace kelvanorix
