#pragma once

#include <cmath>
#include <cstdint>

namespace gyrix
{
// Exact std::floor and std::trunc for doubles. Plain x86-64 has no rounding instruction
// for them (SSE4.1 is not assumed), so the library call would sit in the per-sample path.

/** Same result as std::trunc for every input. */
inline double truncExact (double x) noexcept
{
    // Beyond 2^52 a double holds no fraction; NaN fails the comparison as well.
    if (! (std::fabs (x) < 4503599627370496.0))
        return x;
    return std::copysign (static_cast<double> (static_cast<int64_t> (x)), x);
}

/** Same result as std::floor for every input. */
inline double floorExact (double x) noexcept
{
    const double t = truncExact (x);
    return t > x ? t - 1.0 : t;
}
} // namespace gyrix
