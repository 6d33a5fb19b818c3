#pragma once

// Four-lane arithmetic for the render loop, the lane set its templates run on, and the
// flush-to-zero guard. Plain SSE2 so the module runs on any x86-64 host; a scalar fallback
// elsewhere.

#include "Angles.h"
#include "LaneMath.h"

#include <cmath>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace gyrix::fast
{
#if defined(__SSE2__)
using Vec4 = __m128;

inline Vec4 load4 (const float* p) noexcept           { return _mm_load_ps (p); }
inline void store4 (float* p, Vec4 v) noexcept        { _mm_store_ps (p, v); }
inline Vec4 set4 (float v) noexcept                   { return _mm_set1_ps (v); }
inline Vec4 add (Vec4 a, Vec4 b) noexcept             { return _mm_add_ps (a, b); }
inline Vec4 sub (Vec4 a, Vec4 b) noexcept             { return _mm_sub_ps (a, b); }
inline Vec4 mul (Vec4 a, Vec4 b) noexcept             { return _mm_mul_ps (a, b); }
inline Vec4 max4 (Vec4 a, Vec4 b) noexcept            { return _mm_max_ps (a, b); }
inline Vec4 abs4 (Vec4 a) noexcept                    { return _mm_andnot_ps (_mm_set1_ps (-0.0f), a); }
inline Vec4 neg4 (Vec4 a) noexcept                    { return _mm_xor_ps (_mm_set1_ps (-0.0f), a); }

/** Flushes subnormal results and inputs to zero while alive, restoring the caller's
    mode afterwards: decaying filter states would otherwise crawl through the slow
    subnormal range on silence. */
class ScopedFlushToZero
{
public:
    ScopedFlushToZero() noexcept : saved (_mm_getcsr()) { _mm_setcsr (saved | 0x8040u); } // FTZ | DAZ
    ~ScopedFlushToZero() noexcept { _mm_setcsr (saved); }
    ScopedFlushToZero (const ScopedFlushToZero&) = delete;
    ScopedFlushToZero& operator= (const ScopedFlushToZero&) = delete;

private:
    unsigned int saved;
};

/** Zero wherever a lane is NaN or infinite (x - x is 0 only for finite x). */
inline Vec4 finiteOrZero (Vec4 a) noexcept
{
    return _mm_and_ps (a, _mm_cmpeq_ps (_mm_sub_ps (a, a), _mm_setzero_ps()));
}

/** Copies a chunk's worth of samples or fewer, aligned or not. Inline: a library copy of so
    few samples costs more in setting up than in copying (a string move on some processors). */
inline void copySamples (const float* from, float* to, int n) noexcept
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps (to + i, _mm_loadu_ps (from + i));
    for (; i < n; ++i)
        to[i] = from[i];
}

/** Stores four vectors of four frames frame by frame: out[4 f + k] = lane f of v_k. */
inline void storeFrameMajor (float* out, Vec4 v0, Vec4 v1, Vec4 v2, Vec4 v3) noexcept
{
    _MM_TRANSPOSE4_PS (v0, v1, v2, v3);
    _mm_store_ps (out, v0);
    _mm_store_ps (out + 4, v1);
    _mm_store_ps (out + 8, v2);
    _mm_store_ps (out + 12, v3);
}

/** wrap360 of four angles, the same float for every input: a - 360 k with k the floor of
    a / 360, in float. 360 k is exact below 2^24, so a - 360 k is rounded once, as wrap360's
    remainder plus a turn is (and not at all for positive a: the two are within a factor of
    two). A NaN, infinity or angle past 2^24 goes through wrap360 itself. */
inline Vec4 wrap360x4 (Vec4 a) noexcept
{
    const Vec4 inRange = _mm_and_ps (_mm_cmpge_ps (a, _mm_setzero_ps()), _mm_cmplt_ps (a, _mm_set1_ps (360.0f)));
    if (_mm_movemask_ps (inRange) == 0xf)
        return a;
    if (_mm_movemask_ps (_mm_cmplt_ps (abs4 (a), _mm_set1_ps (16777216.0f))) != 0xf)
    {
        alignas (16) float v[4];
        _mm_store_ps (v, a);
        for (float& x : v)
            x = wrap360 (x);
        return _mm_load_ps (v);
    }

    // The quotient's floor, then put right where the rounded quotient crossed a whole number.
    const Vec4 one = _mm_set1_ps (1.0f), turn = _mm_set1_ps (360.0f);
    const Vec4 q = _mm_mul_ps (a, _mm_set1_ps (1.0f / 360.0f));
    Vec4 k = _mm_cvtepi32_ps (_mm_cvttps_epi32 (q));
    k = _mm_sub_ps (k, _mm_and_ps (_mm_cmpgt_ps (k, q), one));
    const Vec4 turns = _mm_mul_ps (k, turn);
    k = _mm_sub_ps (k, _mm_and_ps (_mm_cmplt_ps (a, turns), one));
    k = _mm_add_ps (k, _mm_and_ps (_mm_cmpge_ps (a, _mm_add_ps (turns, turn)), one));
    const Vec4 r = _mm_sub_ps (a, _mm_mul_ps (k, turn));
    return _mm_or_ps (_mm_and_ps (inRange, a), _mm_andnot_ps (inRange, r));
}

#else // scalar fallback with the same interface

struct ScopedFlushToZero { ScopedFlushToZero() noexcept {} }; // no portable control here

struct Vec4 { float v[4]; };

inline Vec4 load4 (const float* p) noexcept    { return { { p[0], p[1], p[2], p[3] } }; }
inline void store4 (float* p, Vec4 a) noexcept { for (int i = 0; i < 4; ++i) p[i] = a.v[i]; }
inline Vec4 set4 (float x) noexcept            { return { { x, x, x, x } }; }

template <typename F>
inline Vec4 map2 (Vec4 a, Vec4 b, F f) noexcept
{
    Vec4 r;
    for (int i = 0; i < 4; ++i) r.v[i] = f (a.v[i], b.v[i]);
    return r;
}
inline Vec4 add (Vec4 a, Vec4 b) noexcept  { return map2 (a, b, [] (float x, float y) { return x + y; }); }
inline Vec4 sub (Vec4 a, Vec4 b) noexcept  { return map2 (a, b, [] (float x, float y) { return x - y; }); }
inline Vec4 mul (Vec4 a, Vec4 b) noexcept  { return map2 (a, b, [] (float x, float y) { return x * y; }); }
inline Vec4 max4 (Vec4 a, Vec4 b) noexcept { return map2 (a, b, [] (float x, float y) { return x > y ? x : y; }); }
inline Vec4 abs4 (Vec4 a) noexcept         { return map2 (a, a, [] (float x, float) { return std::fabs (x); }); }
inline Vec4 neg4 (Vec4 a) noexcept         { return map2 (a, a, [] (float x, float) { return -x; }); }
inline Vec4 finiteOrZero (Vec4 a) noexcept { return map2 (a, a, [] (float x, float) { return std::isfinite (x) ? x : 0.0f; }); }
inline void sincos4 (Vec4 x, Vec4& s, Vec4& c) noexcept
{
    for (int i = 0; i < 4; ++i) { s.v[i] = std::sin (x.v[i]); c.v[i] = std::cos (x.v[i]); }
}
inline void sincosSmall4 (Vec4 x, Vec4& s, Vec4& c) noexcept { sincos4 (x, s, c); }
inline void storeFrameMajor (float* out, Vec4 v0, Vec4 v1, Vec4 v2, Vec4 v3) noexcept
{
    for (int f = 0; f < 4; ++f)
    {
        out[4 * f] = v0.v[f];
        out[4 * f + 1] = v1.v[f];
        out[4 * f + 2] = v2.v[f];
        out[4 * f + 3] = v3.v[f];
    }
}
inline void copySamples (const float* from, float* to, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        to[i] = from[i];
}
inline Vec4 wrap360x4 (Vec4 a) noexcept { return map2 (a, a, [] (float x, float) { return wrap360 (x); }); }
inline Vec4 exp4 (Vec4 x) noexcept
{
    return map2 (x, x, [] (float a, float) { return a < -87.0f ? 0.0f : std::exp (a); });
}

#endif

/** The four lanes above as a lane set, for the lane templates (the head terms; with SSE2,
    LaneMath's functions too). */
struct FourLanes
{
    using V = Vec4;
    static constexpr int width = 4;

    static V load (const float* p) noexcept            { return load4 (p); }
    static void store (float* p, V v) noexcept         { store4 (p, v); }
    static V set (float v) noexcept                    { return set4 (v); }
    static V add (V a, V b) noexcept                   { return fast::add (a, b); }
    static V sub (V a, V b) noexcept                   { return fast::sub (a, b); }
    static V mul (V a, V b) noexcept                   { return fast::mul (a, b); }
    static V max (V a, V b) noexcept                   { return max4 (a, b); }
    static V abs (V a) noexcept                        { return abs4 (a); }
    static V neg (V a) noexcept                        { return neg4 (a); }
    static void storeFrameMajor (float* out, V a, V b, V c, V d) noexcept { fast::storeFrameMajor (out, a, b, c, d); }

#if defined(__SSE2__)
    using I = __m128i;
    static V min (V a, V b) noexcept                      { return _mm_min_ps (a, b); }
    static V bitAnd (V a, V b) noexcept                   { return _mm_and_ps (a, b); }
    static V bitOr (V a, V b) noexcept                    { return _mm_or_ps (a, b); }
    static V bitAndNot (V a, V b) noexcept                { return _mm_andnot_ps (a, b); }
    static V bitXor (V a, V b) noexcept                   { return _mm_xor_ps (a, b); }
    static V less (V a, V b) noexcept                     { return _mm_cmplt_ps (a, b); }
    static V unordered (V a, V b) noexcept                { return _mm_cmpunord_ps (a, b); }
    static I roundToInt (V a) noexcept                    { return _mm_cvtps_epi32 (a); }
    static V toFloat (I a) noexcept                       { return _mm_cvtepi32_ps (a); }
    static I setInt (int v) noexcept                      { return _mm_set1_epi32 (v); }
    static I intAdd (I a, I b) noexcept                   { return _mm_add_epi32 (a, b); }
    static I intAnd (I a, I b) noexcept                   { return _mm_and_si128 (a, b); }
    static I intEqual (I a, I b) noexcept                 { return _mm_cmpeq_epi32 (a, b); }
    template <int n> static I shiftLeft (I a) noexcept    { return _mm_slli_epi32 (a, n); }
    static V asFloat (I a) noexcept                       { return _mm_castsi128_ps (a); }

    static void sincos (V x, V& s, V& c) noexcept         { lanes::sincos<FourLanes> (x, s, c); }
    static void sincosSmall (V x, V& s, V& c) noexcept    { lanes::sincosSmall<FourLanes> (x, s, c); }
    static V exp (V x) noexcept                           { return lanes::exp<FourLanes> (x); }
#else
    static void sincos (V x, V& s, V& c) noexcept         { sincos4 (x, s, c); }
    static void sincosSmall (V x, V& s, V& c) noexcept    { sincosSmall4 (x, s, c); }
    static V exp (V x) noexcept                           { return exp4 (x); }
#endif
};
} // namespace gyrix::fast
