#include "CubeCorners.h"

#include <algorithm>
#include <cmath>

namespace gyrix
{
Vec3 cubeCorner (int k) noexcept
{
    const double s = 1.0 / std::sqrt (3.0);
    return { (k & 4) != 0 ? s : -s, (k & 2) != 0 ? s : -s, (k & 1) != 0 ? s : -s };
}

std::array<float, cubeCorners> cubeCornerShares (const Vec3& d) noexcept
{
    std::array<float, cubeCorners> g {};
    const double c[3] = { d.x, d.y, d.z };
    int axis = 0;
    for (int a = 1; a < 3; ++a)
        if (std::abs (c[a]) > std::abs (c[axis]))
            axis = a;
    const double big = std::max (std::abs (c[axis]), 1e-9);
    const int other1 = (axis + 1) % 3, other2 = (axis + 2) % 3;
    const double u = c[other1] / big, v = c[other2] / big;
    const int bit[3] = { 4, 2, 1 };
    double power = 0.0;
    std::array<double, 4> w {};
    std::array<int, 4> index {};
    int n = 0;
    for (const int s1 : { -1, 1 })
        for (const int s2 : { -1, 1 })
        {
            int k = c[axis] > 0.0 ? bit[axis] : 0;
            k |= s1 > 0 ? bit[other1] : 0;
            k |= s2 > 0 ? bit[other2] : 0;
            w[static_cast<std::size_t> (n)] = (1.0 + s1 * u) * (1.0 + s2 * v) / 4.0;
            index[static_cast<std::size_t> (n)] = k;
            power += w[static_cast<std::size_t> (n)] * w[static_cast<std::size_t> (n)];
            ++n;
        }
    const double scale = 1.0 / std::sqrt (std::max (power, 1e-12));
    for (std::size_t i = 0; i < 4; ++i)
        g[static_cast<std::size_t> (index[i])] = static_cast<float> (w[i] * scale);
    return g;
}
} // namespace gyrix
