#pragma once

// Four-lane arithmetic for the render loop, and the flush-to-zero guard.
// Plain SSE2 so the module runs on any x86-64 host; a scalar fallback elsewhere.

#include "Angles.h"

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

/** out[i] = wrap360 (float (degrees[i])): four at a time where all four already lie in
    [0, 360), which is nearly always. */
inline void wrap360Each (const double* degrees, float* out, int n) noexcept
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const Vec4 v = _mm_movelh_ps (_mm_cvtpd_ps (_mm_loadu_pd (degrees + i)), _mm_cvtpd_ps (_mm_loadu_pd (degrees + i + 2)));
        if (_mm_movemask_ps (_mm_and_ps (_mm_cmpge_ps (v, _mm_setzero_ps()), _mm_cmplt_ps (v, _mm_set1_ps (360.0f)))) == 0xF)
            _mm_storeu_ps (out + i, v);
        else
            for (int j = i; j < i + 4; ++j)
                out[j] = wrap360 (static_cast<float> (degrees[j]));
    }
    for (; i < n; ++i)
        out[i] = wrap360 (static_cast<float> (degrees[i]));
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
inline Vec4 finiteOrZero (Vec4 a) noexcept { return map2 (a, a, [] (float x, float) { return std::isfinite (x) ? x : 0.0f; }); }
inline void wrap360Each (const double* degrees, float* out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] = wrap360 (static_cast<float> (degrees[i]));
}
#endif
} // namespace gyrix::fast
