// The head terms eight frames at a time. This file alone is built for AVX2, and without
// fused multiply-adds, so that each lane computes SSE2's very bits; it is called only where
// the processor has AVX2. It includes nothing that other files compile for plain x86-64:
// an inline function built here could otherwise stand in for theirs.

#include "HeadTerms.h"
#include "LaneMath.h"

#include <immintrin.h>

namespace gyrix::headterms
{
namespace
{
    struct Avx2Lanes
    {
        using V = __m256;
        using I = __m256i;
        static constexpr int width = 8;

        static V load (const float* p) noexcept               { return _mm256_loadu_ps (p); }
        static void store (float* p, V v) noexcept            { _mm256_storeu_ps (p, v); }
        static V set (float v) noexcept                       { return _mm256_set1_ps (v); }
        static V add (V a, V b) noexcept                      { return _mm256_add_ps (a, b); }
        static V sub (V a, V b) noexcept                      { return _mm256_sub_ps (a, b); }
        static V mul (V a, V b) noexcept                      { return _mm256_mul_ps (a, b); }
        static V min (V a, V b) noexcept                      { return _mm256_min_ps (a, b); }
        static V max (V a, V b) noexcept                      { return _mm256_max_ps (a, b); }
        static V abs (V a) noexcept                           { return _mm256_andnot_ps (_mm256_set1_ps (-0.0f), a); }
        static V neg (V a) noexcept                           { return _mm256_xor_ps (_mm256_set1_ps (-0.0f), a); }
        static V bitAnd (V a, V b) noexcept                   { return _mm256_and_ps (a, b); }
        static V bitOr (V a, V b) noexcept                    { return _mm256_or_ps (a, b); }
        static V bitAndNot (V a, V b) noexcept                { return _mm256_andnot_ps (a, b); }
        static V bitXor (V a, V b) noexcept                   { return _mm256_xor_ps (a, b); }
        static V less (V a, V b) noexcept                     { return _mm256_cmp_ps (a, b, _CMP_LT_OS); }
        static V unordered (V a, V b) noexcept                { return _mm256_cmp_ps (a, b, _CMP_UNORD_Q); }
        static I roundToInt (V a) noexcept                    { return _mm256_cvtps_epi32 (a); }
        static V toFloat (I a) noexcept                       { return _mm256_cvtepi32_ps (a); }
        static I setInt (int v) noexcept                      { return _mm256_set1_epi32 (v); }
        static I intAdd (I a, I b) noexcept                   { return _mm256_add_epi32 (a, b); }
        static I intAnd (I a, I b) noexcept                   { return _mm256_and_si256 (a, b); }
        static I intEqual (I a, I b) noexcept                 { return _mm256_cmpeq_epi32 (a, b); }
        template <int n> static I shiftLeft (I a) noexcept    { return _mm256_slli_epi32 (a, n); }
        static V asFloat (I a) noexcept                       { return _mm256_castsi256_ps (a); }

        static void sincos (V x, V& s, V& c) noexcept         { lanes::sincos<Avx2Lanes> (x, s, c); }
        static void sincosSmall (V x, V& s, V& c) noexcept    { lanes::sincosSmall<Avx2Lanes> (x, s, c); }
        static V exp (V x) noexcept                           { return lanes::exp<Avx2Lanes> (x); }

        /** out[4 f + k] = lane f of the k-th vector, for eight frames. */
        static void storeFrameMajor (float* out, V a, V b, V c, V d) noexcept
        {
            // Each 128-bit half transposed as SSE2 would, then the halves put in frame order.
            const V ab = _mm256_unpacklo_ps (a, b), abHigh = _mm256_unpackhi_ps (a, b);
            const V cd = _mm256_unpacklo_ps (c, d), cdHigh = _mm256_unpackhi_ps (c, d);
            const V f04 = _mm256_shuffle_ps (ab, cd, _MM_SHUFFLE (1, 0, 1, 0));
            const V f15 = _mm256_shuffle_ps (ab, cd, _MM_SHUFFLE (3, 2, 3, 2));
            const V f26 = _mm256_shuffle_ps (abHigh, cdHigh, _MM_SHUFFLE (1, 0, 1, 0));
            const V f37 = _mm256_shuffle_ps (abHigh, cdHigh, _MM_SHUFFLE (3, 2, 3, 2));
            store (out, _mm256_permute2f128_ps (f04, f15, 0x20));
            store (out + 8, _mm256_permute2f128_ps (f26, f37, 0x20));
            store (out + 16, _mm256_permute2f128_ps (f04, f15, 0x31));
            store (out + 24, _mm256_permute2f128_ps (f26, f37, 0x31));
        }
    };
} // namespace

void fillMonoAvx2 (const Frames& f, int begin, int end, float itdScale, HeadTerms& out) noexcept
{
    fill<Avx2Lanes, 1> (f, begin, end, itdScale, out);
}

void fillStereoAvx2 (const Frames& f, int begin, int end, float itdScale, HeadTerms& out) noexcept
{
    fill<Avx2Lanes, 2> (f, begin, end, itdScale, out);
}
} // namespace gyrix::headterms
