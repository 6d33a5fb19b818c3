#include "FixedPointSamples.h"

#include <cmath>
#include <cstdint>
#include <limits>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace
{
constexpr double fullScale = std::numeric_limits<int>::max();

int toFixedPoint (float x) noexcept
{
    const double sample = x;
    if (sample <= -1.0)
        return std::numeric_limits<int>::min();
    if (sample >= 1.0)
        return std::numeric_limits<int>::max();
    // Nearest, ties to even, as the framework's rounding; NaN reads as 0.
    const double scaled = fullScale * sample;
    return scaled == scaled ? static_cast<int> (std::nearbyint (scaled)) : 0;
}
} // namespace

long long toFixedPoint (const float* in, int* out, int n) noexcept
{
    long long clipped = 0;
    int i = 0;
#if defined(__SSE2__)
    const __m128d low = _mm_set1_pd (-1.0), high = _mm_set1_pd (1.0), scale = _mm_set1_pd (fullScale);
    const __m128 one = _mm_set1_ps (1.0f), magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    for (; i + 4 <= n; i += 4)
    {
        const __m128 x = _mm_loadu_ps (in + i);
        // A count of the four flags by table: plain x86-64 has no population count instruction.
        static constexpr unsigned char bitsSet[16] = { 0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4 };
        clipped += bitsSet[_mm_movemask_ps (_mm_cmpgt_ps (_mm_and_ps (x, magnitude), one))];
        const auto convert = [&] (__m128d d) {
            // Out of range and NaN lanes convert to INT_MIN; each is then put right.
            const __m128i whole = _mm_cvtpd_epi32 (_mm_mul_pd (d, scale));
            const __m128i top = _mm_castpd_si128 (_mm_cmpge_pd (d, high));
            const __m128i bottom = _mm_castpd_si128 (_mm_cmple_pd (d, low));
            const __m128i number = _mm_castpd_si128 (_mm_cmpord_pd (d, d));
            // The masks are 64 bits a lane; their low halves line up with the two results.
            const auto narrow = [] (__m128i mask) { return _mm_shuffle_epi32 (mask, _MM_SHUFFLE (3, 3, 2, 0)); };
            __m128i r = _mm_and_si128 (whole, narrow (number));
            r = _mm_or_si128 (_mm_andnot_si128 (narrow (top), r), _mm_and_si128 (narrow (top), _mm_set1_epi32 (std::numeric_limits<int>::max())));
            r = _mm_or_si128 (_mm_andnot_si128 (narrow (bottom), r), _mm_and_si128 (narrow (bottom), _mm_set1_epi32 (std::numeric_limits<int>::min())));
            return r;
        };
        const __m128i lo = convert (_mm_cvtps_pd (x));
        const __m128i hi = convert (_mm_cvtps_pd (_mm_movehl_ps (x, x)));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + i), _mm_unpacklo_epi64 (lo, hi));
    }
#endif
    for (; i < n; ++i)
    {
        clipped += std::fabs (in[i]) > 1.0f ? 1 : 0;
        out[i] = toFixedPoint (in[i]);
    }
    return clipped;
}
