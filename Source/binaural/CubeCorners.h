#pragma once

#include "SphereGeometry.h"

#include <array>

namespace gyrix
{
/** Eight directions round the head, a cube's corners, from which the room is heard: each
    a virtual speaker, heard through the set's response there. */
constexpr int cubeCorners = 8;

/** A corner from its index: bit 2 ahead, bit 1 right, bit 0 up. */
Vec3 cubeCorner (int index) noexcept;

/** A direction's share of each corner: the four corners of the cube's face it falls on, each
    by how near on the face (bilinear), their powers summing to one, so that a sound moved
    across the faces keeps its level. */
std::array<float, cubeCorners> cubeCornerShares (const Vec3& direction) noexcept;
} // namespace gyrix
