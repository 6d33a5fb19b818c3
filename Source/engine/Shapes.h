#pragma once

#include "Angles.h"
#include "DrawTable.h"

#include "Rounding.h"

#include <cmath>
#include <cstdint>

namespace gyrix
{
/** Motion shapes; the value is the choice index of the "shape" parameter. */
enum class Shape : int
{
    Off = 0,
    Spin,
    Swing,
    PingPong,
    Triangle,
    Random,
    Draw,
};

constexpr int numShapes = 7;

/** Display name of a shape index, "?" outside 0..6. */
const char* shapeName (int index) noexcept;

/** A triangle over one cycle position 0..1: -1 at the start, +1 halfway, -1 again. */
constexpr double triangleWave (double x) noexcept
{
    return x < 0.5 ? 4.0 * x - 1.0 : 3.0 - 4.0 * x;
}

/** The lowbias32 integer hash. */
constexpr uint32_t hash32 (uint32_t x) noexcept
{
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

/** Curve value at a cycle position (only its fraction counts). Interpolates
    linearly and cyclically (entry 127 towards entry 0) unless step is set. */
inline float drawValue (const DrawTable& table, double position, bool step) noexcept
{
    double p = (position - floorExact (position)) * drawTableSize;
    // p may round up to exactly 128, which reads entry 0 as the modulo would;
    // a non-finite position reads there too instead of converting NaN to int.
    if (! (p < drawTableSize))
        p = 0.0;
    const int i = static_cast<int> (p);
    const float a = table[static_cast<size_t> (i)].load (std::memory_order_relaxed);
    if (step)
        return a;

    const float b = table[static_cast<size_t> ((i + 1) & (drawTableSize - 1))].load (std::memory_order_relaxed);
    const auto f = static_cast<float> (p - floorExact (p));
    return a + (b - a) * f;
}

/** The RANDOM shape's unit value for a cycle number: constant within a cycle,
    from -1 up to just above +1. */
inline float randomCycleValue (uint32_t cycle) noexcept
{
    const uint32_t v = hash32 (cycle * 2654435761u + 12345u) & 0xFFFFFFu;
    return static_cast<float> (v) / 8388607.0f - 1.0f;
}

/** Angle offset in degrees of a shape at a cycle position (only its fraction counts).
    range is the span (offset = +-range/2; SPIN ignores it, PING-PONG caps it at 180),
    ccw negates the result, cycle seeds RANDOM, draw may be null (DRAW then gives 0).
    Not wrapped. */
inline float shapeOffset (int shape, double position, float range, bool ccw, uint32_t cycle,
                          const DrawTable* draw, bool step) noexcept
{
    // The clock hands over positions already in [0, 1): no rounding to do there.
    const double x = position >= 0.0 && position < 1.0 ? position : position - floorExact (position);
    float f = 0.0f;

    switch (static_cast<Shape> (shape))
    {
        case Shape::Spin:
        {
            const auto offset = static_cast<float> (x * 360.0);
            return ccw ? -offset : offset;
        }
        case Shape::Swing:    f = static_cast<float> (std::sin (twoPi * x)); break;
        case Shape::PingPong: f = x < 0.5 ? -1.0f : 1.0f; range = std::fmin (range, 180.0f); break;
        case Shape::Triangle: f = static_cast<float> (triangleWave (x)); break;
        case Shape::Random:   f = randomCycleValue (cycle); break;
        case Shape::Draw:     f = draw != nullptr ? drawValue (*draw, x, step) : 0.0f; break;
        case Shape::Off:
        default:              return 0.0f;
    }

    if (! std::isfinite (f))
        f = 0.0f;

    const float offset = range * 0.5f * f;
    return ccw ? -offset : offset;
}
} // namespace gyrix
