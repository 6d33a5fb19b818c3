#pragma once

#include "SphereGeometry.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace gyrix
{
/** Where a direction falls among a set's measured directions: up to three measurements
    and their weights, which sum to 1. A measured direction is that measurement alone. In
    a hole (see SphereTriangulation) one of the three may be the hole's centre, which is
    no measurement: its index is the set's count of measurements or more. */
struct SpherePlace
{
    std::uint32_t triangle = 0;                      ///< the triangle it was found in: where to look next time
    std::array<std::uint32_t, 3> measurements {};
    std::array<float, 3> weights {};                 ///< 0 for the corners it does not use

    bool operator== (const SpherePlace& o) const noexcept { return measurements == o.measurements && weights == o.weights; }

    /** It is a measured direction, as good as exactly: the head plays that measurement as
        measured (a thousandth of another's weight, a few thousandths of a degree away:
        directions reckoned in floats, a tracked head's, land there). */
    bool atAMeasurement (std::uint32_t measured) const noexcept
    {
        for (std::size_t i = 0; i < 3; ++i)
            if (weights[i] >= 1.0f - 1e-3f && measurements[i] < measured)
                return true;
        return false;
    }
};

/** A set's measured directions triangulated on the sphere, and where any direction falls
    among them, for a head to interpolate its responses.

    The triangles are those of the directions' convex hull: their Delaunay triangulation on
    the sphere. A direction inside a triangle takes barycentric weights: those of the point
    where its ray meets the triangle's plane, so that along an edge only its two ends count
    and at a corner only that measurement does, and the weights move smoothly over edges and
    corners. Where the set has a hole (no measurement within `holeDegrees` of some
    directions: below KEMAR's lowest ring, say), the hole has a centre, which stands for
    every measurement of its edge alike, and is cut into triangles from each edge of the
    measured region round it to the centre: a direction there is weighted between the edge's
    two ends and the centre, so that the weights are continuous everywhere, at the edge as
    the measured triangle beside it gives them, and at the centre favour no side (straight
    down, for KEMAR). Never silence, never a blend across the hole.

    A set measured on one plane only (all within half a degree of the horizontal plane) has
    no triangles: it cannot place anything off the plane. */
class SphereTriangulation
{
public:
    SphereTriangulation() = default;

    /** Triangulates measured directions: degrees clockwise from the front, and above the
        plane. Directions within a hundredth of a degree of one listed before count as it. */
    SphereTriangulation (const std::vector<float>& azimuths, const std::vector<float>& elevations);

    /** It can place directions off the horizontal plane. */
    bool coversTheSphere() const noexcept { return ! triangles.empty(); }

    /** Where a direction (a unit vector) falls, looking first where the last one fell. */
    SpherePlace place (const Vec3& direction, std::uint32_t lastTriangle = 0) const noexcept;

    /** Triangles, holes' included, and how many reach into a hole. */
    std::size_t numTriangles() const noexcept { return triangles.size(); }
    std::size_t numHoleTriangles() const noexcept;
    /** Degrees from the nearest measurement beyond which a direction lies in a hole. */
    double holeDegrees() const noexcept { return holeThreshold; }

    /** The measurements it was made of: a place's index from this on is a hole's centre. */
    std::uint32_t numMeasurements() const noexcept { return measuredCount; }
    /** The holes' centres, each standing for the measurements of its edge alike. */
    std::size_t numCentres() const noexcept { return centres.size(); }
    const Vec3& centreDirection (std::size_t centre) const noexcept { return centres[centre].direction; }
    const std::vector<std::uint32_t>& centreEdge (std::size_t centre) const noexcept { return centres[centre].edge; }

    /** Each measurement's share of the sphere, in steradians (4 pi in all): a third of every
        triangle it is a corner of, and of each hole the measurements round it share alike,
        as the hole plays them. A measurement listed again counts nothing. For weighting a
        set's responses by the solid angle each stands for, whatever the grid's density. */
    std::vector<double> solidAngles() const;

private:
    struct Inverse
    {
        std::array<double, 9> rows; ///< the inverse of the matrix whose columns are the corners
    };
    struct Edge
    {
        std::uint32_t a, b; ///< measurement indices
    };

    std::array<double, 3> coefficientsIn (std::size_t triangle, const Vec3& v) const noexcept;
    /** In a hole: between an edge of the measured region round it and its centre. */
    SpherePlace inTheHole (const Vec3& direction, std::uint32_t holeTriangle) const noexcept;
    /** The nearest point of the edge, for a hole its centre cannot see all of. */
    SpherePlace onTheEdgeNearest (const Vec3& direction, std::uint32_t holeTriangle) const noexcept;
    void findCentres();

    std::vector<Vec3> points;                              ///< per point index: measurements, then added points
    std::vector<std::uint32_t> measurementOf;              ///< per point index: its measurement, or none for added points
    std::vector<std::array<std::uint32_t, 3>> triangles;   ///< point indices
    std::vector<std::array<std::uint32_t, 3>> neighbours;
    std::vector<Inverse> inverses;
    std::vector<bool> hole;
    std::vector<std::uint32_t> holeOf;                     ///< per triangle: which hole, for hole triangles
    std::vector<std::vector<Edge>> holeEdges;              ///< per hole: the measured region's edges around it
    struct Centre
    {
        Vec3 direction;
        std::vector<std::uint32_t> edge;   ///< the measurements of its edge, each once
        std::vector<Inverse> fans;         ///< per edge of the hole (holeEdges' order): the triangle from it to the centre
    };
    std::vector<Centre> centres;                           ///< per hole
    double holeThreshold = 0.0;
    std::uint32_t measuredCount = 0;
};
} // namespace gyrix
