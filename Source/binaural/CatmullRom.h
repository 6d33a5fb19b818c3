#pragma once

namespace gyrix
{
/** A four-point cubic between y1 and y2, t of the way (0 to 1), through its neighbours y0
    and y3 (Catmull-Rom): a delay read between samples that moves adds none of the grain a
    straight line between two would. Written so that it vectorises in a loop. */
inline float catmullRom (float y0, float y1, float y2, float y3, float t) noexcept
{
    const float c1 = 0.5f * (y2 - y0), c2 = y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3, c3 = 0.5f * (y3 - y0) + 1.5f * (y1 - y2);
    return ((c3 * t + c2) * t + c1) * t + y1;
}
} // namespace gyrix
