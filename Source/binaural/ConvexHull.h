#pragma once

#include "SphereGeometry.h"

#include <array>
#include <cstdint>
#include <vector>

namespace gyrix
{
/** The convex hull of points on the unit sphere: triangles of point indices, each
    counter-clockwise seen from outside, and for each the triangle across each of its edges
    (edge i runs from its corner i to corner i + 1). Where the hull holds the centre this is
    the points' Delaunay triangulation on the sphere. A point within a ten-millionth of a
    radian of one listed before is that one, and no corner. Points that span no volume (on
    one plane, or one line: a ring alone, a great circle, fewer than four) have no hull: no
    triangles.

    Measured sets lie on grids, where four points often lie on one circle and the hull has
    faces of four corners or more: each is cut into triangles one way, the same on every
    run (the decisions are taken on the points moved apart by a billionth of a radian,
    which no grid has). The work grows with the square of the points at worst: about a
    second for ten thousand. */
struct Hull
{
    std::vector<std::array<std::uint32_t, 3>> triangles;
    std::vector<std::array<std::uint32_t, 3>> neighbours;
};

Hull convexHullOnSphere (const std::vector<Vec3>& points);
} // namespace gyrix
