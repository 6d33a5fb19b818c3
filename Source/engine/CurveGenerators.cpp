#include "CurveGenerators.h"

#include "Angles.h"
#include "DrawTable.h"
#include "Shapes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gyrix
{
namespace
{
    constexpr double sixPi = 3.0 * twoPi;
    static_assert (sixPi == 18.84955592153876, "the curve BOUNCE has always used");

    double curveValue (int number, int i, double t)
    {
        switch (number)
        {
            case 1:  return 0.0;                                        // FLAT
            case 2:  return 2.0 * t - 1.0;                              // RAMP UP
            case 3:  return 1.0 - 2.0 * t;                              // RAMP DOWN
            case 4:  return std::sin (twoPi * t);                       // SINE
            case 5:  return triangleWave (t);                           // TRIANGLE
            case 6:  return t < 0.5 ? -1.0 : 1.0;                       // SQUARE
            case 7:  return std::floor (4.0 * t) * 2.0 / 3.0 - 1.0;     // STAIRS x4
            case 8:  return std::floor (8.0 * t) * 2.0 / 7.0 - 1.0;     // STAIRS x8
            case 9:                                                     // RANDOM
                return (hash32 (static_cast<uint32_t> (i >> 3) * 7919u + 3u) & 0xFFFFu) / 32767.5 - 1.0;
            case 10: return triangleWave (t);                           // FIGURE 8
            case 11: return t < 0.7 ? t / 0.7 - 0.5 : 0.5;              // WALK PAST
            case 12:                                                    // WHIRLPOOL
            {
                const double v = 4.0 * t * t;
                return 2.0 * (v - std::floor (v)) - 1.0;
            }
            case 13: return (1.0 - t) * std::sin (sixPi * t);           // BOUNCE
            case 14: return (t < 0.08 || (t > 0.16 && t < 0.26)) ? 0.6 : 0.0; // HEARTBEAT
            default: return 0.0;
        }
    }
} // namespace

const char* genName (int number) noexcept
{
    static const char* const names[numCurveGenerators] = {
        "KEEP", "FLAT", "RAMP UP", "RAMP DOWN", "SINE", "TRIANGLE", "SQUARE", "STAIRS x4",
        "STAIRS x8", "RANDOM", "FIGURE 8", "WALK PAST", "WHIRLPOOL", "BOUNCE", "HEARTBEAT"
    };
    return static_cast<unsigned> (number) < static_cast<unsigned> (numCurveGenerators) ? names[number] : "?";
}

void generateCurve (int number, float* out) noexcept
{
    if (number < 1 || number >= numCurveGenerators || out == nullptr)
        return;

    for (int i = 0; i < drawTableSize; ++i)
    {
        const double t = i * (1.0 / drawTableSize);
        out[i] = static_cast<float> (std::clamp (curveValue (number, i, t), -1.0, 1.0));
    }
}

int curveNumber (const char* name) noexcept
{
    for (int i = 0; i < numCurveGenerators; ++i)
        if (std::strcmp (genName (i), name) == 0)
            return i;
    return -1;
}
} // namespace gyrix
