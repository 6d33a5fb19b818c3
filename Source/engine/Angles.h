#pragma once

#include "Rounding.h"

#include <cmath>

namespace gyrix
{
constexpr double pi = 3.141592653589793;
constexpr double twoPi = 2.0 * pi;
constexpr double halfPi = 0.5 * pi;

/** Degrees to radians and back, as float factors (pi / 180, 180 / pi). */
constexpr float degToRad = static_cast<float> (pi / 180.0);
constexpr float radToDeg = static_cast<float> (180.0 / pi);

/** Wraps degrees into [0, 360). A tiny negative input may round to exactly 360,
    which callers treat as 0. Gives fmodf's result (then + 360 when negative) for every
    input, without its cost on the common path. */
inline float wrap360 (float a) noexcept
{
    if (a >= 0.0f && a < 360.0f)
        return a;

    // Below 2^24 the float, 360 q and their difference are exact in double, so this is
    // the fmod remainder once a quotient rounded across a whole number is corrected.
    if (std::fabs (a) < 16777216.0f)
    {
        const double d = a;
        double r = d - truncExact (d * (1.0 / 360.0)) * 360.0;
        if (d > 0.0)
            r = r < 0.0 ? r + 360.0 : (r >= 360.0 ? r - 360.0 : r);
        else
            r = r > 0.0 ? r - 360.0 : (r <= -360.0 ? r + 360.0 : r);

        auto rf = static_cast<float> (r);
        if (rf < 0.0f)
            rf += 360.0f;
        return rf;
    }

    float r = std::fmod (a, 360.0f);
    if (r < 0.0f)
        r += 360.0f;
    return r;
}

/** Wraps degrees into [-180, 180). */
inline float wrap180 (float a) noexcept
{
    return wrap360 (a + 180.0f) - 180.0f;
}
} // namespace gyrix
