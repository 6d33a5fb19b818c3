#pragma once

// FastMath's sine/cosine and exponential for eight frames at a time, written with the
// compiler's vector extensions: one body serves every instruction set. Built for plain
// x86-64 it runs as two SSE2 halves with the same operations in the same order as
// FastMath's four-lane versions, so the results are the same bits. Inlined into a function
// built for AVX2 and FMA, it uses 256-bit registers and fused multiply-adds.
// Everything here is always inlined, so nothing is compiled once for one instruction set
// and then called from code built for another.

#include <cstdint>
#include <cstring>

#define GYRIX_LANES inline __attribute__ ((always_inline))

namespace gyrix::lanes
{
constexpr int width = 8;
using F8 = float __attribute__ ((vector_size (32)));
using I8 = int32_t __attribute__ ((vector_size (32)));
using U8 = uint32_t __attribute__ ((vector_size (32)));

GYRIX_LANES F8 splat (float v) noexcept { return F8 { v, v, v, v, v, v, v, v }; }
GYRIX_LANES U8 splatBits (uint32_t v) noexcept { return U8 { v, v, v, v, v, v, v, v }; }

GYRIX_LANES F8 load (const float* p) noexcept
{
    F8 v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

GYRIX_LANES void store (float* p, F8 v) noexcept { std::memcpy (p, &v, sizeof v); }

// A cast between vector types of one size keeps the bits.
GYRIX_LANES U8 bits (F8 v) noexcept { return U8 (v); }
GYRIX_LANES F8 fromBits (U8 v) noexcept { return F8 (v); }

/** Lanes of a where the mask is set, of b elsewhere. */
GYRIX_LANES F8 select (U8 mask, F8 a, F8 b) noexcept { return fromBits ((mask & bits (a)) | (~mask & bits (b))); }

/** a where a > b, else b: b for NaN, as SSE's max does. */
GYRIX_LANES F8 max (F8 a, F8 b) noexcept { return select (U8 (a > b), a, b); }
/** a where a < b, else b: b for NaN, as SSE's min does. */
GYRIX_LANES F8 min (F8 a, F8 b) noexcept { return select (U8 (a < b), a, b); }

GYRIX_LANES F8 abs (F8 a) noexcept { return fromBits (bits (a) & splatBits (0x7fffffffu)); }
GYRIX_LANES F8 neg (F8 a) noexcept { return fromBits (bits (a) ^ splatBits (0x80000000u)); }

/** To the nearest whole number, ties to even, as SSE's conversion does under the default
    rounding mode, for |x| < 2^22; NaN and infinities give 0 (their results are NaN
    whatever the quadrant, and converting them is undefined). */
GYRIX_LANES I8 roundToInt (F8 x) noexcept
{
    const F8 shifter = splat (12582912.0f); // 1.5 * 2^23: the sum's unit in the last place is 1
    const F8 whole = (x + shifter) - shifter;
    return __builtin_convertvector (select (U8 (abs (whole) < splat (4194304.0f)), whole, splat (0.0f)), I8);
}

/** sin and cos of angles within [-pi/4, pi/4] (minimax polynomials, no reduction). */
GYRIX_LANES void sincosSmall (F8 r, F8& sinOut, F8& cosOut) noexcept
{
    const F8 z = r * r;

    F8 s = splat (-1.9515295891e-4f) * z + splat (8.3321608736e-3f);
    s = s * z + splat (-1.6666654611e-1f);
    sinOut = s * z * r + r;

    F8 c = splat (2.443315711809948e-5f) * z + splat (-1.388731625493765e-3f);
    c = c * z + splat (4.166664568298827e-2f);
    c = c * z * z;
    cosOut = c - z * splat (0.5f) + splat (1.0f);
}

/** sin and cos of angles in radians (Cody-Waite reduction by pi/2). */
GYRIX_LANES void sincos (F8 x, F8& sinOut, F8& cosOut) noexcept
{
    const I8 q = roundToInt (x * splat (0.63661977236758134f));
    const F8 y = __builtin_convertvector (q, F8);

    F8 r = x - y * splat (1.5703125f);
    r = r - y * splat (4.837512969970703125e-4f);
    r = r - y * splat (7.54978995489188216e-8f);

    F8 s, c;
    sincosSmall (r, s, c);

    // Quadrants 1 and 3 swap the polynomials; 2 and 3 negate sine, 1 and 2 cosine.
    const U8 u = U8 (q);
    const U8 swap = U8 ((u & splatBits (1)) == splatBits (1));
    const U8 sinSign = (u & splatBits (2)) << 30;
    const U8 cosSign = ((u + splatBits (1)) & splatBits (2)) << 30;
    sinOut = fromBits (bits (select (swap, c, s)) ^ sinSign);
    cosOut = fromBits (bits (select (swap, s, c)) ^ cosSign);
}

/** e^x; 0 below -87 (no subnormal results), NaN stays NaN. */
GYRIX_LANES F8 exp (F8 x) noexcept
{
    const U8 tiny = U8 (x < splat (-87.0f));
    const F8 xc = min (max (x, splat (-87.0f)), splat (88.0f));
    const U8 isNan = U8 (x != x); // min and max drop NaN; put it back

    const I8 n = roundToInt (xc * splat (1.44269504088896341f));
    const F8 fn = __builtin_convertvector (n, F8);
    F8 r = xc - fn * splat (0.693359375f);
    r = r - fn * splat (-2.12194440e-4f);
    const F8 z = r * r;

    F8 p = splat (1.9875691500e-4f) * r + splat (1.3981999507e-3f);
    p = p * r + splat (8.3334519073e-3f);
    p = p * r + splat (4.1665795894e-2f);
    p = p * r + splat (1.6666665459e-1f);
    p = p * r + splat (5.0000001201e-1f);
    p = p * z + r + splat (1.0f);

    const U8 scale = (U8 (n) + splatBits (127)) << 23;
    return fromBits ((~tiny & bits (p * fromBits (scale))) | isNan);
}
} // namespace gyrix::lanes
