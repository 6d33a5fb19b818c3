#pragma once

// Single-precision sine/cosine and exponential for several frames at a time, written with
// the compiler's vector extensions so that one body serves each width: four lanes for
// plain x86-64 (SSE2), eight inlined into a function built for AVX2 and FMA. Accurate to
// about 1 ulp of the C library over the ranges the engine uses; NaN in gives NaN out.
// Everything here is always inlined, so nothing is compiled once for one instruction set
// and then called from code built for another.

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

#define GYRIX_LANES inline __attribute__ ((always_inline))

namespace gyrix::lanes
{
using F4 = float __attribute__ ((vector_size (16)));
using F8 = float __attribute__ ((vector_size (32)));

template <typename F> struct Bits;
template <> struct Bits<F4> { using Int = int32_t __attribute__ ((vector_size (16))); using Unsigned = uint32_t __attribute__ ((vector_size (16))); };
template <> struct Bits<F8> { using Int = int32_t __attribute__ ((vector_size (32))); using Unsigned = uint32_t __attribute__ ((vector_size (32))); };
template <typename F> using IntOf = typename Bits<F>::Int;
template <typename F> using UnsignedOf = typename Bits<F>::Unsigned;

template <typename F> constexpr int width = static_cast<int> (sizeof (F) / sizeof (float));

template <typename F>
GYRIX_LANES F splat (float v) noexcept
{
    if constexpr (width<F> == 4)
        return F { v, v, v, v };
    else
        return F { v, v, v, v, v, v, v, v };
}
template <typename F> GYRIX_LANES UnsignedOf<F> splatBits (uint32_t v) noexcept { return UnsignedOf<F> {} + v; }

template <typename F>
GYRIX_LANES F load (const float* p) noexcept
{
    F v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

template <typename F>
GYRIX_LANES void store (float* p, F v) noexcept { std::memcpy (p, &v, sizeof v); }

// A cast between vector types of one size keeps the bits.
template <typename F> GYRIX_LANES UnsignedOf<F> bits (F v) noexcept { return UnsignedOf<F> (v); }
template <typename F> GYRIX_LANES F fromBits (UnsignedOf<F> v) noexcept { return F (v); }

/** a where a > b, else b (b for NaN), as SSE's max does; likewise min. */
template <typename F> GYRIX_LANES F max (F a, F b) noexcept { return a > b ? a : b; }
template <typename F> GYRIX_LANES F min (F a, F b) noexcept { return a < b ? a : b; }

template <typename F> GYRIX_LANES F abs (F a) noexcept { return fromBits<F> (bits (a) & splatBits<F> (0x7fffffffu)); }
template <typename F> GYRIX_LANES F neg (F a) noexcept { return fromBits<F> (bits (a) ^ splatBits<F> (0x80000000u)); }

/** To the nearest whole number, ties to even (the default rounding mode). Four lanes use
    SSE2's own conversion. Eight lanes add and take away 1.5 * 2^23, which rounds the
    same way for |x| < 2^22 (every argument here); NaN and infinities give 0 there, since
    converting them is undefined (their results are NaN whatever the quadrant). */
GYRIX_LANES IntOf<F4> roundToInt (F4 x) noexcept
{
   #if defined(__SSE2__)
    return IntOf<F4> (_mm_cvtps_epi32 (x));
   #else
    return __builtin_convertvector ((x + 12582912.0f) - 12582912.0f, IntOf<F4>);
   #endif
}

GYRIX_LANES IntOf<F8> roundToInt (F8 x) noexcept
{
    const F8 whole = (x + 12582912.0f) - 12582912.0f;
    return __builtin_convertvector (abs (whole) < 4194304.0f ? whole : F8 {}, IntOf<F8>);
}

/** sin and cos of angles within [-pi/4, pi/4] (minimax polynomials, no reduction). */
template <typename F>
GYRIX_LANES void sincosSmall (F r, F& sinOut, F& cosOut) noexcept
{
    const F z = r * r;

    F s = splat<F> (-1.9515295891e-4f) * z + splat<F> (8.3321608736e-3f);
    s = s * z + splat<F> (-1.6666654611e-1f);
    sinOut = s * z * r + r;

    F c = splat<F> (2.443315711809948e-5f) * z + splat<F> (-1.388731625493765e-3f);
    c = c * z + splat<F> (4.166664568298827e-2f);
    c = c * z * z;
    cosOut = c - z * splat<F> (0.5f) + splat<F> (1.0f);
}

/** sin and cos of angles in radians (Cody-Waite reduction by pi/2). */
template <typename F>
GYRIX_LANES void sincos (F x, F& sinOut, F& cosOut) noexcept
{
    const IntOf<F> q = roundToInt (x * splat<F> (0.63661977236758134f));
    const F y = __builtin_convertvector (q, F);

    F r = x - y * splat<F> (1.5703125f);
    r = r - y * splat<F> (4.837512969970703125e-4f);
    r = r - y * splat<F> (7.54978995489188216e-8f);

    F s, c;
    sincosSmall (r, s, c);

    // Quadrants 1 and 3 swap the polynomials; 2 and 3 negate sine, 1 and 2 cosine.
    const auto u = UnsignedOf<F> (q);
    const auto swap = (u & 1u) == 1u;
    const auto sinSign = (u & 2u) << 30;
    const auto cosSign = ((u + 1u) & 2u) << 30;
    sinOut = fromBits<F> (bits (swap ? c : s) ^ sinSign);
    cosOut = fromBits<F> (bits (swap ? s : c) ^ cosSign);
}

/** e^x; 0 below -87 (no subnormal results), NaN stays NaN. */
template <typename F>
GYRIX_LANES F exp (F x) noexcept
{
    const auto tiny = UnsignedOf<F> (x < splat<F> (-87.0f));
    const F xc = min (max (x, splat<F> (-87.0f)), splat<F> (88.0f));
    const auto isNan = UnsignedOf<F> (x != x); // min and max drop NaN; put it back

    const IntOf<F> n = roundToInt (xc * splat<F> (1.44269504088896341f));
    const F fn = __builtin_convertvector (n, F);
    F r = xc - fn * splat<F> (0.693359375f);
    r = r - fn * splat<F> (-2.12194440e-4f);
    const F z = r * r;

    F p = splat<F> (1.9875691500e-4f) * r + splat<F> (1.3981999507e-3f);
    p = p * r + splat<F> (8.3334519073e-3f);
    p = p * r + splat<F> (4.1665795894e-2f);
    p = p * r + splat<F> (1.6666665459e-1f);
    p = p * r + splat<F> (5.0000001201e-1f);
    p = p * z + r + splat<F> (1.0f);

    const auto scale = (UnsignedOf<F> (n) + 127u) << 23;
    return fromBits<F> ((~tiny & bits (p * fromBits<F> (scale))) | isNan);
}
} // namespace gyrix::lanes
