#pragma once

// Whether the measured head's wider loops may run here: the x86 intrinsics they are written
// in, and the processor's own answer, asked when a head is prepared.

#if defined(__x86_64__) || defined(__i386__)
 #include <immintrin.h>
 #define GYRIX_CAN_DISPATCH 1
#else
 #define GYRIX_CAN_DISPATCH 0
#endif

namespace gyrix
{
/** This processor runs AVX2 with fused multiply-add. Not for the audio thread (the first
    call asks the processor). */
inline bool runsAvx2WithFma() noexcept
{
#if GYRIX_CAN_DISPATCH
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
#else
    return false;
#endif
}
} // namespace gyrix
