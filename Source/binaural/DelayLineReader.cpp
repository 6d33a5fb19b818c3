#include "DelayLineReader.h"

#include <algorithm>

#include "ProcessorFeatures.h"

namespace gyrix
{
namespace
{
    constexpr double cutoff = 0.94, beta = 8.0;
    constexpr int halfTaps = DelayLineReader::halfTaps, taps = 2 * halfTaps, phases = 2048;

    /** Where a read's taps start in the line, and which row of the table it takes. */
    struct Tap
    {
        int start, row;
    };
    Tap tapFor (int newest, int mask, float delay) noexcept
    {
        const auto whole = static_cast<int> (delay);
        const auto row = static_cast<int> ((delay - static_cast<float> (whole)) * static_cast<float> (phases) + 0.5f);
        return { (newest - whole - halfTaps) & mask, row };
    }

    float dot32 (const float* a, const float* x) noexcept
    {
        // Eight partial sums: the additions need not wait for each other.
        float s[8] = {};
        for (int j = 0; j < 32; j += 8)
            for (int k = 0; k < 8; ++k)
                s[k] += a[j + k] * x[j + k];
        return ((s[0] + s[4]) + (s[1] + s[5])) + ((s[2] + s[6]) + (s[3] + s[7]));
    }

    void readManyPlain (const float* line, int firstNewest, int mask, const float* delays, float* out, int n, const float* rows) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            const Tap t = tapFor (firstNewest + i, mask, delays[i]);
            out[i] = dot32 (rows + t.row * taps, line + t.start);
        }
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

    __attribute__ ((target ("avx2,fma"))) void readManyAvx2 (const float* line, int firstNewest, int mask, const float* delays, float* out, int n,
                                                               const float* rows) noexcept
    {
        int i = 0;
        for (; i + 8 <= n; i += 8)
        {
            // Eight reads' taps and rows as tapFor() finds them, in vectors.
            const __m256 d = _mm256_loadu_ps (delays + i);
            const __m256i whole = _mm256_cvttps_epi32 (d);
            const __m256 fraction = _mm256_sub_ps (d, _mm256_cvtepi32_ps (whole));
            const __m256i row = _mm256_cvttps_epi32 (_mm256_add_ps (_mm256_mul_ps (fraction, _mm256_set1_ps (static_cast<float> (phases))), _mm256_set1_ps (0.5f)));
            const __m256i newest = _mm256_add_epi32 (_mm256_set1_epi32 (firstNewest + i - halfTaps), _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7));
            alignas (32) int start[8], kernel[8];
            _mm256_store_si256 (reinterpret_cast<__m256i*> (start), _mm256_and_si256 (_mm256_sub_epi32 (newest, whole), _mm256_set1_epi32 (mask)));
            _mm256_store_si256 (reinterpret_cast<__m256i*> (kernel), _mm256_slli_epi32 (row, 5));

            // Eight dot products as eight vectors of partial sums, added across in one tree.
            __m256 s[8];
            for (int k = 0; k < 8; ++k)
                s[k] = dot32LanesAvx2 (rows + kernel[k], line + start[k]);
            const __m256 q0 = _mm256_hadd_ps (_mm256_hadd_ps (s[0], s[1]), _mm256_hadd_ps (s[2], s[3]));
            const __m256 q1 = _mm256_hadd_ps (_mm256_hadd_ps (s[4], s[5]), _mm256_hadd_ps (s[6], s[7]));
            _mm256_storeu_ps (out + i, _mm256_add_ps (_mm256_permute2f128_ps (q0, q1, 0x20), _mm256_permute2f128_ps (q0, q1, 0x31)));
        }
        for (; i < n; ++i)
        {
            const Tap t = tapFor (firstNewest + i, mask, delays[i]);
            const __m256 s = dot32LanesAvx2 (rows + t.row * taps, line + t.start);
            __m128 h = _mm_add_ps (_mm256_castps256_ps128 (s), _mm256_extractf128_ps (s, 1));
            h = _mm_add_ps (h, _mm_movehl_ps (h, h));
            h = _mm_add_ss (h, _mm_shuffle_ps (h, h, 1));
            out[i] = _mm_cvtss_f32 (h);
        }
    }
#endif

const WindowedSinc& sharedTable()
{
    static const WindowedSinc table (halfTaps, phases, cutoff, beta);
    return table;
}
} // namespace

DelayLineReader::DelayLineReader() : table (sharedTable()), readManyIn (readManyPlain)
{
    static_assert (taps == 32, "the loops read 32 taps");
#if GYRIX_CAN_DISPATCH
    if (runsAvx2WithFma())
        readManyIn = readManyAvx2;
#endif
}

void DelayLineReader::makeTable()
{
    sharedTable();
}

void DelayLineReader::useBaseline() noexcept
{
    readManyIn = readManyPlain;
}
} // namespace gyrix
