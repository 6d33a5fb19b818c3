#include "SpectrumKernels.h"

#if defined(__x86_64__) || defined(__i386__)
 #include <immintrin.h>
 #define GYRIX_CAN_DISPATCH 1
#else
 #define GYRIX_CAN_DISPATCH 0
#endif

namespace gyrix
{
namespace
{
    // Plain loops, which the compiler vectorises for SSE2 (x86-64's baseline).
    void multiplyAddPlain (const float* a, const float* b, const float* c, float* out, int n) noexcept
    {
        for (int k = 0; k < n; ++k)
        {
            const float re = b[k] * c[k] - b[k + n] * c[k + n];
            const float im = b[k] * c[k + n] + b[k + n] * c[k];
            out[k] = (a != nullptr ? a[k] : 0.0f) + re;
            out[k + n] = (a != nullptr ? a[k + n] : 0.0f) + im;
        }
    }

    void blendPlain (const float* a, const float* b, float t, float* out, int n) noexcept
    {
        for (int k = 0; k < n; ++k)
            out[k] = a[k] + t * (b[k] - a[k]);
    }

#if GYRIX_CAN_DISPATCH
    __attribute__ ((target ("avx2,fma"))) void multiplyAddAvx2 (const float* a, const float* b, const float* c, float* out, int n) noexcept
    {
        for (int k = 0; k < n; k += 8)
        {
            const __m256 br = _mm256_loadu_ps (b + k), bi = _mm256_loadu_ps (b + k + n);
            const __m256 cr = _mm256_loadu_ps (c + k), ci = _mm256_loadu_ps (c + k + n);
            const __m256 re = _mm256_fmsub_ps (br, cr, _mm256_mul_ps (bi, ci));
            const __m256 im = _mm256_fmadd_ps (br, ci, _mm256_mul_ps (bi, cr));
            _mm256_storeu_ps (out + k, a != nullptr ? _mm256_add_ps (_mm256_loadu_ps (a + k), re) : re);
            _mm256_storeu_ps (out + k + n, a != nullptr ? _mm256_add_ps (_mm256_loadu_ps (a + k + n), im) : im);
        }
    }

    __attribute__ ((target ("avx2,fma"))) void blendAvx2 (const float* a, const float* b, float t, float* out, int n) noexcept
    {
        const __m256 tv = _mm256_set1_ps (t);
        for (int k = 0; k < n; k += 8)
        {
            const __m256 av = _mm256_loadu_ps (a + k);
            _mm256_storeu_ps (out + k, _mm256_fmadd_ps (tv, _mm256_sub_ps (_mm256_loadu_ps (b + k), av), av));
        }
    }

#endif
} // namespace

SpectrumKernels SpectrumKernels::baseline() noexcept
{
    return { multiplyAddPlain, blendPlain };
}

SpectrumKernels SpectrumKernels::forThisProcessor() noexcept
{
#if GYRIX_CAN_DISPATCH
    __builtin_cpu_init();
    if (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma"))
        return { multiplyAddAvx2, blendAvx2 };
#endif
    return baseline();
}
} // namespace gyrix
