#pragma once

// Run-time choice of instruction sets: the binaries target plain x86-64 and use AVX2 and
// FMA only where the processor running them has both.

#if defined(__x86_64__) || defined(__i386__)
 #define GYRIX_CAN_DISPATCH 1
#else
 #define GYRIX_CAN_DISPATCH 0
#endif

namespace gyrix
{
/** True where this processor runs AVX2 and FMA instructions. */
inline bool hasAvx2AndFma() noexcept
{
   #if GYRIX_CAN_DISPATCH
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
   #else
    return false;
   #endif
}
} // namespace gyrix
