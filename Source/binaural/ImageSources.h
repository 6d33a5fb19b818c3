#pragma once

#include "Rooms.h"
#include "SphereGeometry.h"

#include <array>

namespace gyrix
{
/** The images of a source in a shoebox room: the paths the sound takes to the listener off
    the walls, floor and ceiling (Allen and Berkley, "Image method for efficiently
    simulating small-room acoustics", JASA 65, 1979). Which images there are and what the
    surfaces they meet take are fixed by the room; where they lie follows the source. */
struct ImagePattern
{
    static constexpr int most = 64;
    struct Image
    {
        int nx = 0, ny = 0, nz = 0; ///< mirrored this many times along each axis
        int order = 0;              ///< how many surfaces it meets
        std::array<float, roomBands> gain {}; ///< the product of their amplitude reflection coefficients, sqrt (1 - a), per band
    };
    std::array<Image, most> images {};
    int count = 0;
};

/** The images up to `maxOrder` reflections (not the direct path), lowest orders first; as
    many as fit. */
ImagePattern imagePattern (const Room&, int maxOrder) noexcept;

/** Where an image lies from the listener (room frame, metres: x ahead, y right, z up) for
    a source at `offset` from the listener; the source kept inside the room (a source
    past a wall is heard at it). Neither allocates nor locks. */
Vec3 imageOffset (const Room&, const ImagePattern::Image&, const Vec3& offset) noexcept;
} // namespace gyrix
