#include "ImageSources.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace gyrix
{
ImagePattern imagePattern (const Room& room, int maxOrder) noexcept
{
    ImagePattern pattern;
    for (int order = 1; order <= maxOrder; ++order)
        for (int nx = -order; nx <= order; ++nx)
            for (int ny = -(order - std::abs (nx)); ny <= order - std::abs (nx); ++ny)
                for (const int sign : { -1, 1 })
                {
                    const int nz = sign * (order - std::abs (nx) - std::abs (ny));
                    if ((nz == 0 && sign > 0) || pattern.count >= ImagePattern::most)
                        continue;
                    auto& i = pattern.images[static_cast<std::size_t> (pattern.count++)];
                    i.nx = nx, i.ny = ny, i.nz = nz, i.order = order;
                    // Along x the walls ahead and behind, y the side walls, z the floor and
                    // the ceiling, half each way (the floor first when going down).
                    const int floors = nz < 0 ? (std::abs (nz) + 1) / 2 : std::abs (nz) / 2;
                    const int ceilings = std::abs (nz) - floors;
                    for (std::size_t b = 0; b < roomBands; ++b)
                        i.gain[b] = static_cast<float> (std::pow (std::sqrt (1.0 - room.walls[b]), std::abs (nx) + std::abs (ny))
                                                        * std::pow (std::sqrt (1.0 - room.floor[b]), floors)
                                                        * std::pow (std::sqrt (1.0 - room.ceiling[b]), ceilings));
                }
    return pattern;
}

Vec3 imageOffset (const Room& room, const ImagePattern::Image& i, const Vec3& offset) noexcept
{
    constexpr double inside = 0.05;
    const double lx = room.listenerX, ly = room.listenerY, lz = room.listenerZ;
    const double sx = std::clamp (lx + offset.x, inside, room.length - inside);
    const double sy = std::clamp (ly + offset.y, inside, room.width - inside);
    const double sz = std::clamp (lz + offset.z, inside, room.height - inside);
    // Mirrored n times along an axis of size L: n L + s for even n, n L + (L - s) for odd.
    const auto image = [] (double s, double size, int n) { return n * size + (n % 2 == 0 ? s : size - s); };
    return { image (sx, room.length, i.nx) - lx, image (sy, room.width, i.ny) - ly, image (sz, room.height, i.nz) - lz };
}
} // namespace gyrix
