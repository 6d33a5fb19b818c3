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
    void multiplyAccumulatePlain (const float* const* x, const float* const* h, int count, float* out, int n) noexcept
    {
        for (int k = 0; k < n; ++k)
        {
            out[k] = 0.0f;
            out[k + n] = 0.0f;
        }
        for (int p = 0; p < count; ++p)
        {
            const float* b = x[p];
            const float* c = h[p];
            for (int k = 0; k < n; ++k)
            {
                out[k] += b[k] * c[k] - b[k + n] * c[k + n];
                out[k + n] += b[k] * c[k + n] + b[k + n] * c[k];
            }
        }
    }

    void blendPlain (const float* a, const float* b, float t, float* out, int n) noexcept
    {
        for (int k = 0; k < n; ++k)
            out[k] = a[k] + t * (b[k] - a[k]);
    }

#if GYRIX_CAN_DISPATCH
    __attribute__ ((target ("avx2,fma"))) void multiplyAccumulateAvx2 (const float* const* x, const float* const* h, int count, float* out,
                                                                         int n) noexcept
    {
        // Eight bins at a time, every partition's product summed in registers.
        for (int k = 0; k < n; k += 8)
        {
            __m256 re = _mm256_setzero_ps(), im = _mm256_setzero_ps();
            for (int p = 0; p < count; ++p)
            {
                const __m256 br = _mm256_loadu_ps (x[p] + k), bi = _mm256_loadu_ps (x[p] + k + n);
                const __m256 cr = _mm256_loadu_ps (h[p] + k), ci = _mm256_loadu_ps (h[p] + k + n);
                re = _mm256_fnmadd_ps (bi, ci, _mm256_fmadd_ps (br, cr, re));
                im = _mm256_fmadd_ps (bi, cr, _mm256_fmadd_ps (br, ci, im));
            }
            _mm256_storeu_ps (out + k, re);
            _mm256_storeu_ps (out + k + n, im);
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
    return { multiplyAccumulatePlain, blendPlain };
}

SpectrumKernels SpectrumKernels::forThisProcessor() noexcept
{
#if GYRIX_CAN_DISPATCH
    __builtin_cpu_init();
    if (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma"))
        return { multiplyAccumulateAvx2, blendAvx2 };
#endif
    return baseline();
}
} // namespace gyrix
