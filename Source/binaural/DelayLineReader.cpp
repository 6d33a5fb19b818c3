#include "DelayLineReader.h"

#include <algorithm>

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
    constexpr double cutoff = 0.94, beta = 8.0;

    float dot32 (const float* a, const float* x) noexcept
    {
        // Eight partial sums: the additions need not wait for each other.
        float s[8] = {};
        for (int j = 0; j < 32; j += 8)
            for (int k = 0; k < 8; ++k)
                s[k] += a[j + k] * x[j + k];
        return ((s[0] + s[4]) + (s[1] + s[5])) + ((s[2] + s[6]) + (s[3] + s[7]));
    }

    void dotManyPlain (const float* const* kernels, const float* const* taps, float* out, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            out[i] = dot32 (kernels[i], taps[i]);
    }

#if GYRIX_CAN_DISPATCH
    __attribute__ ((target ("avx2,fma"))) __m256 dot32LanesAvx2 (const float* a, const float* x) noexcept
    {
        __m256 s0 = _mm256_mul_ps (_mm256_loadu_ps (a), _mm256_loadu_ps (x));
        __m256 s1 = _mm256_mul_ps (_mm256_loadu_ps (a + 8), _mm256_loadu_ps (x + 8));
        s0 = _mm256_fmadd_ps (_mm256_loadu_ps (a + 16), _mm256_loadu_ps (x + 16), s0);
        s1 = _mm256_fmadd_ps (_mm256_loadu_ps (a + 24), _mm256_loadu_ps (x + 24), s1);
        return _mm256_add_ps (s0, s1);
    }

    __attribute__ ((target ("avx2,fma"))) void dotManyAvx2 (const float* const* kernels, const float* const* taps, float* out, int n) noexcept
    {
        int i = 0;
        for (; i + 8 <= n; i += 8)
        {
            // Eight dot products as eight vectors of partial sums, added across in one tree.
            __m256 d[8];
            for (int k = 0; k < 8; ++k)
                d[k] = dot32LanesAvx2 (kernels[i + k], taps[i + k]);
            const __m256 q0 = _mm256_hadd_ps (_mm256_hadd_ps (d[0], d[1]), _mm256_hadd_ps (d[2], d[3]));
            const __m256 q1 = _mm256_hadd_ps (_mm256_hadd_ps (d[4], d[5]), _mm256_hadd_ps (d[6], d[7]));
            _mm256_storeu_ps (out + i, _mm256_add_ps (_mm256_permute2f128_ps (q0, q1, 0x20), _mm256_permute2f128_ps (q0, q1, 0x31)));
        }
        for (; i < n; ++i)
        {
            const __m256 s = dot32LanesAvx2 (kernels[i], taps[i]);
            __m128 h = _mm_add_ps (_mm256_castps256_ps128 (s), _mm256_extractf128_ps (s, 1));
            h = _mm_add_ps (h, _mm_movehl_ps (h, h));
            h = _mm_add_ss (h, _mm_shuffle_ps (h, h, 1));
            out[i] = _mm_cvtss_f32 (h);
        }
    }
#endif

const WindowedSinc& sharedTable (int halfTaps, int phases)
{
    static const WindowedSinc table (halfTaps, phases, cutoff, beta);
    return table;
}
} // namespace

DelayLineReader::DelayLineReader() : table (sharedTable (halfTaps, phases)), dotMany (dotManyPlain)
{
#if GYRIX_CAN_DISPATCH
    __builtin_cpu_init();
    if (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma"))
        dotMany = dotManyAvx2;
#endif
}

void DelayLineReader::useBaseline() noexcept
{
    dotMany = dotManyPlain;
}

void DelayLineReader::readMany (const float* line, int firstNewest, int mask, const float* delays, float* out, int n) const noexcept
{
    constexpr int batch = 64;
    const float* taps[batch];
    const float* kernels[batch];
    int whole[batch], row[batch];
    for (int start = 0; start < n; start += batch)
    {
        const int count = std::min (batch, n - start);
        // Whole samples and kernel rows in one pass the compiler vectorises, then the addresses.
        for (int i = 0; i < count; ++i)
        {
            const float d = delays[start + i];
            whole[i] = static_cast<int> (d);
            row[i] = static_cast<int> ((d - static_cast<float> (whole[i])) * static_cast<float> (phases) + 0.5f);
        }
        for (int i = 0; i < count; ++i)
        {
            taps[i] = line + ((firstNewest + start + i - whole[i] - halfTaps) & mask);
            kernels[i] = table.row (row[i]);
        }
        dotMany (kernels, taps, out + start, count);
    }
}
} // namespace gyrix
