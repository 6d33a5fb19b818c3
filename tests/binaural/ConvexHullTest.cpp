// The convex hull of points on the sphere, on the inputs that break hulls: points on one
// plane, on one line, listed twice, and on one half of the sphere only. A hull is judged by
// what makes it one: every face outward with every point on its inner side, each edge
// shared by exactly two faces that name each other, and as many faces as a closed surface
// of its corners has.

#include "ConvexHull.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace
{
constexpr double pi = 3.14159265358979323846;

gyrix::Vec3 direction (double azimuth, double elevation)
{
    const double a = azimuth * pi / 180.0, e = elevation * pi / 180.0;
    return { std::cos (e) * std::cos (a), std::cos (e) * std::sin (a), std::sin (e) };
}

/** Why a hull is not the closed convex hull of its points; empty when it is. */
std::string faultOf (const gyrix::Hull& hull, const std::vector<gyrix::Vec3>& points)
{
    if (hull.triangles.size() != hull.neighbours.size())
        return "a face without its neighbours";
    std::set<std::uint32_t> corners;
    for (std::size_t t = 0; t < hull.triangles.size(); ++t)
    {
        const auto& v = hull.triangles[t];
        if (v[0] == v[1] || v[1] == v[2] || v[2] == v[0])
            return "face " + std::to_string (t) + " repeats a corner";
        const auto a = points[v[0]], b = points[v[1]], c = points[v[2]];
        const auto n = (b - a).cross (c - a);
        if (n.length() < 1e-12)
            return "face " + std::to_string (t) + " has no area";
        for (std::size_t p = 0; p < points.size(); ++p)
            if (n.dot (points[p] - a) > 1e-9 * n.length())
                return "point " + std::to_string (p) + " is outside face " + std::to_string (t) + ": the face points inward, or the hull is not convex";
        for (int i = 0; i < 3; ++i)
        {
            corners.insert (v[static_cast<std::size_t> (i)]);
            const auto across = hull.neighbours[t][static_cast<std::size_t> (i)];
            if (across >= hull.triangles.size())
                return "face " + std::to_string (t) + " has no face across an edge";
            const auto from = v[static_cast<std::size_t> (i)], to = v[static_cast<std::size_t> ((i + 1) % 3)];
            bool shared = false;
            for (int j = 0; j < 3; ++j)
                shared = shared
                         || (hull.triangles[across][static_cast<std::size_t> (j)] == to && hull.triangles[across][static_cast<std::size_t> ((j + 1) % 3)] == from
                             && hull.neighbours[across][static_cast<std::size_t> (j)] == t);
            if (! shared)
                return "faces " + std::to_string (t) + " and " + std::to_string (across) + " do not share their edge both ways";
        }
    }
    // A closed surface of V corners, each face a triangle: F = 2V - 4.
    if (hull.triangles.size() != 2 * corners.size() - 4)
        return std::to_string (hull.triangles.size()) + " faces on " + std::to_string (corners.size()) + " corners: not one closed surface";
    return {};
}
} // namespace

TEST (ConvexHull, PointsThatSpanNoVolumeHaveNoHull)
{
    std::vector<gyrix::Vec3> ring, line, tilted;
    for (int a = 0; a < 360; a += 10)
    {
        ring.push_back (direction (a, 0.0));
        // A ring on a plane through the centre at an angle: a great circle.
        const auto v = direction (a, 0.0);
        tilted.push_back (gyrix::Vec3 { v.x, v.y * std::cos (0.4), v.y * std::sin (0.4) });
    }
    for (int i = 0; i < 6; ++i)
        line.push_back (i % 2 == 0 ? direction (30.0, 20.0) : direction (210.0, -20.0));
    const std::pair<const char*, std::vector<gyrix::Vec3>> cases[] = {
        { "a ring on the horizontal plane", ring }, { "a great circle at an angle", tilted }, { "two opposite points, each three times", line },
        { "three points", { direction (0, 0), direction (90, 0), direction (0, 90) } }, { "none", {} }
    };
    for (const auto& [what, points] : cases)
    {
        const auto hull = gyrix::convexHullOnSphere (points);
        EXPECT_TRUE (hull.triangles.empty()) << what << ": " << hull.triangles.size() << " faces";
    }
}

TEST (ConvexHull, IsClosedConvexAndOutwardWhateverThePointsAre)
{
    std::vector<gyrix::Vec3> octahedron { { 1, 0, 0 }, { -1, 0, 0 }, { 0, 1, 0 }, { 0, -1, 0 }, { 0, 0, 1 }, { 0, 0, -1 } };
    auto twice = octahedron;
    twice.insert (twice.end(), octahedron.begin(), octahedron.end());
    std::vector<gyrix::Vec3> upper, grid, ringsAndPoles;
    for (int e = 0; e <= 80; e += 10)
        for (int a = 0; a < 360; a += 15)
            upper.push_back (direction (a, e)); // the equator ring is a face of its own: many points on one plane
    upper.push_back (direction (0, 90));
    for (int e = -40; e <= 90; e += 10)
        for (int a = 0; a < 360; a += (e == 90 ? 360 : 5))
            grid.push_back (direction (a, e)); // a set's grid: four points on a circle everywhere
    for (const int e : { -60, 0, 60 })
        for (int a = 0; a < 360; a += 30)
            ringsAndPoles.push_back (direction (a, e));
    ringsAndPoles.push_back (direction (0, 90));
    ringsAndPoles.push_back (direction (0, -90));

    struct Case
    {
        const char* what;
        std::vector<gyrix::Vec3> points;
        std::size_t corners;
    };
    const Case cases[] = {
        { "an octahedron", octahedron, 6 },
        { "an octahedron, every point listed twice", twice, 6 },
        { "the upper half of the sphere only, with its equator", upper, upper.size() },
        { "a grid from 40 below to the top", grid, grid.size() },
        { "three rings and the poles", ringsAndPoles, ringsAndPoles.size() },
    };
    for (const auto& c : cases)
    {
        const auto hull = gyrix::convexHullOnSphere (c.points);
        EXPECT_EQ (faultOf (hull, c.points), "") << c.what;
        std::set<std::uint32_t> corners;
        for (const auto& t : hull.triangles)
            corners.insert (t.begin(), t.end());
        EXPECT_EQ (corners.size(), c.corners) << c.what << ": every distinct point a corner, once";
    }
}
