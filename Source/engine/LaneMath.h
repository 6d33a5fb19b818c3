#pragma once

// Single-precision sine/cosine and exponential for a vector of frames, written once over a
// lane set L: four lanes with SSE2, eight with AVX2. Every lane set runs the same operations
// in the same order (no fused multiply-adds), so each lane's result is the same bits at any
// width. Accurate to about 1 ulp of the C library over the ranges the engine uses
// (|x| < 1e4 radians for the trigonometry); NaN in gives NaN out.
//
// A lane set provides V (floats) and I (32-bit integers) and, on them: set, add, sub, mul,
// min, max, bitAnd, bitOr, bitAndNot, bitXor, less, unordered, roundToInt, toFloat,
// setInt, intAdd, intAnd, intEqual, shiftLeft<n> and asFloat, each as its SSE2 namesake.

namespace gyrix::lanes
{
/** sin and cos within [-pi/4, pi/4] (minimax polynomials, no reduction). */
template <typename L>
inline void sincosSmall (typename L::V r, typename L::V& sinOut, typename L::V& cosOut) noexcept
{
    using V = typename L::V;
    const V z = L::mul (r, r);

    V s = L::add (L::mul (L::set (-1.9515295891e-4f), z), L::set (8.3321608736e-3f));
    s = L::add (L::mul (s, z), L::set (-1.6666654611e-1f));
    sinOut = L::add (L::mul (L::mul (s, z), r), r);

    V c = L::add (L::mul (L::set (2.443315711809948e-5f), z), L::set (-1.388731625493765e-3f));
    c = L::add (L::mul (c, z), L::set (4.166664568298827e-2f));
    c = L::mul (L::mul (c, z), z);
    cosOut = L::add (L::sub (c, L::mul (z, L::set (0.5f))), L::set (1.0f));
}

/** sin and cos of angles in radians (Cody-Waite reduction by pi/2, then the polynomials
    of sincosSmall). */
template <typename L>
inline void sincos (typename L::V x, typename L::V& sinOut, typename L::V& cosOut) noexcept
{
    using V = typename L::V;
    using I = typename L::I;
    const I q = L::roundToInt (L::mul (x, L::set (0.63661977236758134f)));
    const V y = L::toFloat (q);

    V r = L::sub (x, L::mul (y, L::set (1.5703125f)));
    r = L::sub (r, L::mul (y, L::set (4.837512969970703125e-4f)));
    r = L::sub (r, L::mul (y, L::set (7.54978995489188216e-8f)));

    V s, c;
    sincosSmall<L> (r, s, c);

    // Quadrant 1 and 3 swap the polynomials; quadrants 2 and 3 negate sine,
    // quadrants 1 and 2 negate cosine.
    const I one = L::setInt (1), two = L::setInt (2);
    const V swap = L::asFloat (L::intEqual (L::intAnd (q, one), one));
    const V sinSign = L::asFloat (L::template shiftLeft<30> (L::intAnd (q, two)));
    const V cosSign = L::asFloat (L::template shiftLeft<30> (L::intAnd (L::intAdd (q, one), two)));

    const V sv = L::bitOr (L::bitAnd (swap, c), L::bitAndNot (swap, s));
    const V cv = L::bitOr (L::bitAnd (swap, s), L::bitAndNot (swap, c));
    sinOut = L::bitXor (sv, sinSign);
    cosOut = L::bitXor (cv, cosSign);
}

/** e^x; 0 below -87 (no subnormal results), NaN stays NaN. */
template <typename L>
inline typename L::V exp (typename L::V x) noexcept
{
    using V = typename L::V;
    using I = typename L::I;
    const V tiny = L::less (x, L::set (-87.0f));
    const V xc = L::min (L::max (x, L::set (-87.0f)), L::set (88.0f));
    // min/max drop NaN; put it back so a NaN argument is not mistaken for a number.
    const V isNan = L::unordered (x, x);

    const I n = L::roundToInt (L::mul (xc, L::set (1.44269504088896341f)));
    const V fn = L::toFloat (n);
    V r = L::sub (xc, L::mul (fn, L::set (0.693359375f)));
    r = L::sub (r, L::mul (fn, L::set (-2.12194440e-4f)));
    const V z = L::mul (r, r);

    V p = L::add (L::mul (L::set (1.9875691500e-4f), r), L::set (1.3981999507e-3f));
    p = L::add (L::mul (p, r), L::set (8.3334519073e-3f));
    p = L::add (L::mul (p, r), L::set (4.1665795894e-2f));
    p = L::add (L::mul (p, r), L::set (1.6666665459e-1f));
    p = L::add (L::mul (p, r), L::set (5.0000001201e-1f));
    p = L::add (L::add (L::mul (p, z), r), L::set (1.0f));

    const V scale = L::asFloat (L::template shiftLeft<23> (L::intAdd (n, L::setInt (127))));
    const V result = L::bitAndNot (tiny, L::mul (p, scale));
    return L::bitOr (result, isNan);
}
} // namespace gyrix::lanes
