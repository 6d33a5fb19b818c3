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
            out[k] = a[k] + re;
            out[k + n] = a[k + n] + im;
        }
    }

    void blendPlain (const float* a, const float* b, float t, float* out, int n) noexcept
    {
        for (int k = 0; k < n; ++k)
            out[k] = a[k] + t * (b[k] - a[k]);
    }

    float blendedDot32Plain (const float* a, const float* b, float t, const float* x) noexcept
    {
        // Eight partial sums: the additions need not wait for each other.
        float sa[8] = {}, sb[8] = {};
        for (int j = 0; j < 32; j += 8)
            for (int k = 0; k < 8; ++k)
            {
                sa[k] += a[j + k] * x[j + k];
                sb[k] += b[j + k] * x[j + k];
            }
        float da = 0.0f, db = 0.0f;
        for (int k = 0; k < 8; ++k)
        {
            da += sa[k];
            db += sb[k];
        }
        return da + t * (db - da);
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
            _mm256_storeu_ps (out + k, _mm256_add_ps (_mm256_loadu_ps (a + k), re));
            _mm256_storeu_ps (out + k + n, _mm256_add_ps (_mm256_loadu_ps (a + k + n), im));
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

    __attribute__ ((target ("avx2,fma"))) float blendedDot32Avx2 (const float* a, const float* b, float t, const float* x) noexcept
    {
        __m256 sa0 = _mm256_setzero_ps(), sa1 = sa0, sb0 = sa0, sb1 = sa0;
        for (int j = 0; j < 32; j += 16)
        {
            const __m256 x0 = _mm256_loadu_ps (x + j), x1 = _mm256_loadu_ps (x + j + 8);
            sa0 = _mm256_fmadd_ps (_mm256_loadu_ps (a + j), x0, sa0);
            sa1 = _mm256_fmadd_ps (_mm256_loadu_ps (a + j + 8), x1, sa1);
            sb0 = _mm256_fmadd_ps (_mm256_loadu_ps (b + j), x0, sb0);
            sb1 = _mm256_fmadd_ps (_mm256_loadu_ps (b + j + 8), x1, sb1);
        }
        const __m256 sa = _mm256_add_ps (sa0, sa1), sb = _mm256_add_ps (sb0, sb1);
        // Blend the two sums, then add the eight lanes.
        const __m256 s = _mm256_fmadd_ps (_mm256_set1_ps (t), _mm256_sub_ps (sb, sa), sa);
        __m128 h = _mm_add_ps (_mm256_castps256_ps128 (s), _mm256_extractf128_ps (s, 1));
        h = _mm_add_ps (h, _mm_movehl_ps (h, h));
        h = _mm_add_ss (h, _mm_shuffle_ps (h, h, 1));
        return _mm_cvtss_f32 (h);
    }
#endif
} // namespace

SpectrumKernels SpectrumKernels::baseline() noexcept
{
    return { multiplyAddPlain, blendPlain, blendedDot32Plain };
}

SpectrumKernels SpectrumKernels::forThisProcessor() noexcept
{
#if GYRIX_CAN_DISPATCH
    __builtin_cpu_init();
    if (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma"))
        return { multiplyAddAvx2, blendAvx2, blendedDot32Avx2 };
#endif
    return baseline();
}
} // namespace gyrix
