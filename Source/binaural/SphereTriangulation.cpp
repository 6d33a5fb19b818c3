#include "SphereTriangulation.h"

#include "ConvexHull.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace gyrix
{
namespace
{
    constexpr std::uint32_t none = 0xffffffffu;
    constexpr double pi = 3.14159265358979323846;

    /** A hundredth of a degree, in radians: directions within it of one another are one. */
    constexpr double sameDirection = 1.75e-4;

    /** Steps a walk takes before looking at every triangle (a walk on a Delaunay
        triangulation reaches its goal; this bounds a degenerate one). */
    constexpr int longestWalk = 4096;

    /** A geodesic sphere: an icosahedron's faces cut into four, twice. 162 points about
        17 degrees apart, to look for holes at. */
    std::vector<Vec3> geodesicPoints()
    {
        const double t = (1.0 + std::sqrt (5.0)) / 2.0;
        std::vector<Vec3> v { { -1, t, 0 }, { 1, t, 0 }, { -1, -t, 0 }, { 1, -t, 0 }, { 0, -1, t }, { 0, 1, t },
                              { 0, -1, -t }, { 0, 1, -t }, { t, 0, -1 }, { t, 0, 1 }, { -t, 0, -1 }, { -t, 0, 1 } };
        for (auto& p : v)
            p = p.normalised();
        std::vector<std::array<int, 3>> faces { { 0, 11, 5 }, { 0, 5, 1 }, { 0, 1, 7 }, { 0, 7, 10 }, { 0, 10, 11 }, { 1, 5, 9 }, { 5, 11, 4 },
                                                { 11, 10, 2 }, { 10, 7, 6 }, { 7, 1, 8 }, { 3, 9, 4 }, { 3, 4, 2 }, { 3, 2, 6 }, { 3, 6, 8 },
                                                { 3, 8, 9 }, { 4, 9, 5 }, { 2, 4, 11 }, { 6, 2, 10 }, { 8, 6, 7 }, { 9, 8, 1 } };
        for (int round = 0; round < 2; ++round)
        {
            std::map<std::pair<int, int>, int> middles;
            const auto middle = [&] (int a, int b) {
                const auto key = std::minmax (a, b);
                if (const auto it = middles.find (key); it != middles.end())
                    return it->second;
                v.push_back ((v[static_cast<size_t> (a)] + v[static_cast<size_t> (b)]).normalised());
                return middles[key] = static_cast<int> (v.size() - 1);
            };
            std::vector<std::array<int, 3>> finer;
            for (const auto& f : faces)
            {
                const int ab = middle (f[0], f[1]), bc = middle (f[1], f[2]), ca = middle (f[2], f[0]);
                finer.push_back ({ f[0], ab, ca });
                finer.push_back ({ f[1], bc, ab });
                finer.push_back ({ f[2], ca, bc });
                finer.push_back ({ ab, bc, ca });
            }
            faces = std::move (finer);
        }
        return v;
    }

    std::array<double, 9> inverseOf (const Vec3& a, const Vec3& b, const Vec3& c)
    {
        // The matrix [a b c] (corners as columns): its inverse's rows are the other two
        // corners' cross products over the determinant.
        const Vec3 r0 = b.cross (c), r1 = c.cross (a), r2 = a.cross (b);
        const double det = a.dot (r0);
        const double s = std::abs (det) > 1e-300 ? 1.0 / det : 0.0;
        return { r0.x * s, r0.y * s, r0.z * s, r1.x * s, r1.y * s, r1.z * s, r2.x * s, r2.y * s, r2.z * s };
    }
} // namespace

SphereTriangulation::SphereTriangulation (const std::vector<float>& azimuths, const std::vector<float>& elevations)
    : measuredCount (static_cast<std::uint32_t> (azimuths.size()))
{
    // One point per direction measured, the first of those within a hundredth of a degree
    // of each other (found among the neighbours in a grid of that size); a set measured on
    // the plane alone has no sphere.
    std::map<std::tuple<long, long, long>, std::vector<std::uint32_t>> seen;
    bool offThePlane = false;
    for (std::uint32_t m = 0; m < azimuths.size(); ++m)
    {
        if (! (std::isfinite (azimuths[m]) && std::isfinite (elevations[m])))
            continue;
        const Vec3 v = unitVector (azimuths[m], elevations[m]);
        const auto cell = [] (double c) { return static_cast<long> (std::floor (c / sameDirection)); };
        const auto key = std::make_tuple (cell (v.x), cell (v.y), cell (v.z));
        bool listed = false;
        for (long dx = -1; dx <= 1 && ! listed; ++dx)
            for (long dy = -1; dy <= 1 && ! listed; ++dy)
                for (long dz = -1; dz <= 1 && ! listed; ++dz)
                    if (const auto near = seen.find ({ std::get<0> (key) + dx, std::get<1> (key) + dy, std::get<2> (key) + dz }); near != seen.end())
                        for (const auto p : near->second)
                            listed = listed || degreesBetween (points[p], v) <= 0.01;
        if (listed)
            continue;
        seen[key].push_back (static_cast<std::uint32_t> (points.size()));
        points.push_back (v);
        measurementOf.push_back (m);
        offThePlane = offThePlane || std::abs (elevations[m]) > 0.5f;
    }
    if (! offThePlane || points.size() < 4)
    {
        points.clear();
        measurementOf.clear();
        return;
    }
    const auto measured = points.size();

    // How far apart the measurements lie: the median distance from each to its nearest,
    // which is one of its neighbours on their hull. A hole is three times that, from 15 to
    // 45 degrees, away from every measurement.
    {
        const auto hull = convexHullOnSphere (points);
        std::vector<double> nearest (measured, pi);
        for (const auto& t : hull.triangles)
            for (int i = 0; i < 3; ++i)
            {
                const auto a = t[static_cast<size_t> (i)], b = t[static_cast<size_t> ((i + 1) % 3)];
                const double d = degreesBetween (points[a], points[b]) * pi / 180.0;
                nearest[a] = std::min (nearest[a], d);
                nearest[b] = std::min (nearest[b], d);
            }
        std::nth_element (nearest.begin(), nearest.begin() + static_cast<std::ptrdiff_t> (measured / 2), nearest.end());
        holeThreshold = std::clamp (3.0 * nearest[measured / 2] * 180.0 / pi, 15.0, 45.0);
    }
    const double holeCosine = std::cos (holeThreshold * pi / 180.0);
    for (const auto& candidate : geodesicPoints())
    {
        bool far = true;
        for (std::size_t m = 0; m < measured && far; ++m)
            far = candidate.dot (points[m]) < holeCosine;
        if (far)
        {
            points.push_back (candidate);
            measurementOf.push_back (none);
        }
    }

    const auto hull = convexHullOnSphere (points);
    triangles = hull.triangles;
    neighbours = hull.neighbours;
    for (const auto& t : triangles)
    {
        inverses.push_back ({ inverseOf (points[t[0]], points[t[1]], points[t[2]]) });
        hole.push_back (measurementOf[t[0]] == none || measurementOf[t[1]] == none || measurementOf[t[2]] == none);
    }

    // Each hole, a connected region of its triangles, and the measured region's edges round it.
    holeOf.assign (triangles.size(), none);
    for (std::uint32_t start = 0; start < triangles.size(); ++start)
    {
        if (! hole[start] || holeOf[start] != none)
            continue;
        const auto which = static_cast<std::uint32_t> (holeEdges.size());
        holeEdges.emplace_back();
        std::vector<std::uint32_t> stack { start };
        holeOf[start] = which;
        while (! stack.empty())
        {
            const auto t = stack.back();
            stack.pop_back();
            for (int i = 0; i < 3; ++i)
            {
                const auto across = neighbours[t][static_cast<size_t> (i)];
                if (! hole[across])
                    holeEdges[which].push_back ({ triangles[t][static_cast<size_t> (i)], triangles[t][static_cast<size_t> ((i + 1) % 3)] });
                else if (holeOf[across] == none)
                {
                    holeOf[across] = which;
                    stack.push_back (across);
                }
            }
        }
    }    findCentres();
}

void SphereTriangulation::findCentres()
{
    // A hole's centre: where its edge's measurements point on average, towards the hole (a
    // ring's axis: straight down below KEMAR's lowest ring); for an edge that points nowhere
    // on average (the equator round a lower half), where the points added in it do.
    for (std::size_t h = 0; h < holeEdges.size(); ++h)
    {
        Centre c;
        Vec3 edgeSum, addedSum;
        std::vector<bool> listed (points.size(), false);
        for (const auto& e : holeEdges[h])
            for (const auto p : { e.a, e.b })
                if (! listed[p])
                {
                    listed[p] = true;
                    c.edge.push_back (measurementOf[p]);
                    edgeSum = edgeSum + points[p];
                }
        for (std::uint32_t t = 0; t < triangles.size(); ++t)
            if (holeOf[t] == h)
                for (const auto p : triangles[t])
                    if (measurementOf[p] == none)
                        addedSum = addedSum + points[p];
        const auto into = addedSum.normalised();
        const auto mean = edgeSum * (1.0 / static_cast<double> (std::max<std::size_t> (1, c.edge.size())));
        c.direction = mean.length() > 0.2 ? (mean.dot (into) >= 0.0 ? mean : mean * -1.0).normalised() : into;
        for (const auto& e : holeEdges[h])
            c.fans.push_back ({ inverseOf (points[e.a], points[e.b], c.direction) });
        centres.push_back (std::move (c));
    }
}

std::vector<double> SphereTriangulation::solidAngles() const
{
    std::vector<double> share (measuredCount, 0.0);
    std::vector<double> holes (centres.size(), 0.0);
    for (std::size_t t = 0; t < triangles.size(); ++t)
    {
        // The spherical triangle's area (Van Oosterom and Strackee, IEEE Trans. Biomed. Eng. 30, 1983).
        const Vec3 &a = points[triangles[t][0]], &b = points[triangles[t][1]], &c = points[triangles[t][2]];
        const double area = 2.0 * std::atan2 (std::abs (a.dot (b.cross (c))), 1.0 + a.dot (b) + b.dot (c) + c.dot (a));
        for (const auto p : triangles[t])
        {
            if (measurementOf[p] != none)
                share[measurementOf[p]] += area / 3.0;
            else
                holes[holeOf[t]] += area / 3.0;
        }
    }
    for (std::size_t h = 0; h < centres.size(); ++h)
        for (const auto m : centres[h].edge)
            share[m] += holes[h] / static_cast<double> (centres[h].edge.size());
    return share;
}

std::size_t SphereTriangulation::numHoleTriangles() const noexcept
{
    return static_cast<std::size_t> (std::count (hole.begin(), hole.end(), true));
}

std::array<double, 3> SphereTriangulation::coefficientsIn (std::size_t triangle, const Vec3& v) const noexcept
{
    const auto& r = inverses[triangle].rows;
    return { r[0] * v.x + r[1] * v.y + r[2] * v.z, r[3] * v.x + r[4] * v.y + r[5] * v.z, r[6] * v.x + r[7] * v.y + r[8] * v.z };
}

SpherePlace SphereTriangulation::place (const Vec3& direction, std::uint32_t lastTriangle) const noexcept
{
    SpherePlace p;
    if (triangles.empty())
        return p;

    // Walk from where the last direction fell towards this one, across the edge it lies
    // furthest beyond, until its ray passes through the triangle.
    std::uint32_t t = lastTriangle < triangles.size() ? lastTriangle : 0;
    std::array<double, 3> c {};
    bool found = false;
    for (int step = 0; step < longestWalk && ! found; ++step)
    {
        c = coefficientsIn (t, direction);
        const auto lowest = static_cast<int> (std::min_element (c.begin(), c.end()) - c.begin());
        if (c[static_cast<size_t> (lowest)] >= -1e-12)
            found = true;
        else
            t = neighbours[t][static_cast<size_t> ((lowest + 1) % 3)];
    }
    if (! found)
    {
        double best = -1e300;
        for (std::uint32_t k = 0; k < triangles.size(); ++k)
        {
            const auto ck = coefficientsIn (k, direction);
            if (const double low = std::min ({ ck[0], ck[1], ck[2] }); low > best)
                best = low, t = k, c = ck;
        }
    }
    if (hole[t])
        return inTheHole (direction, t);

    double sum = 0.0;
    for (auto& x : c)
        sum += (x = std::max (x, 0.0));
    p.triangle = t;
    for (int i = 0; i < 3; ++i)
    {
        p.measurements[static_cast<size_t> (i)] = measurementOf[triangles[t][static_cast<size_t> (i)]];
        p.weights[static_cast<size_t> (i)] = static_cast<float> (sum > 0.0 ? c[static_cast<size_t> (i)] / sum : 1.0 / 3.0);
    }
    return p;
}

SpherePlace SphereTriangulation::inTheHole (const Vec3& direction, std::uint32_t holeTriangle) const noexcept
{
    const auto h = holeOf[holeTriangle];
    const auto& centre = centres[h];
    const auto& edges = holeEdges[h];
    for (std::size_t e = 0; e < edges.size(); ++e)
    {
        const auto& r = centre.fans[e].rows;
        std::array<double, 3> c { r[0] * direction.x + r[1] * direction.y + r[2] * direction.z, r[3] * direction.x + r[4] * direction.y + r[5] * direction.z,
                                  r[6] * direction.x + r[7] * direction.y + r[8] * direction.z };
        if (std::min ({ c[0], c[1], c[2] }) < -1e-12)
            continue;
        double sum = 0.0;
        for (auto& x : c)
            sum += (x = std::max (x, 0.0));
        if (! (sum > 0.0))
            continue;
        SpherePlace p;
        p.triangle = holeTriangle;
        p.measurements = { measurementOf[edges[e].a], measurementOf[edges[e].b], measuredCount + static_cast<std::uint32_t> (h) };
        p.weights = { static_cast<float> (c[0] / sum), static_cast<float> (c[1] / sum), static_cast<float> (c[2] / sum) };
        return p;
    }
    return onTheEdgeNearest (direction, holeTriangle);
}

SpherePlace SphereTriangulation::onTheEdgeNearest (const Vec3& direction, std::uint32_t holeTriangle) const noexcept
{
    // The nearest point of the measured region's edges round the hole: on an edge's arc, or
    // one of its ends; and its weights as a triangle beside the edge gives them there.
    SpherePlace best;
    best.triangle = holeTriangle;
    double closest = -2.0;
    for (const auto& e : holeEdges[holeOf[holeTriangle]])
    {
        const Vec3 &a = points[e.a], &b = points[e.b];
        const Vec3 n = a.cross (b).normalised();
        const Vec3 q = (direction - n * direction.dot (n)).normalised();
        const bool between = a.cross (q).dot (n) >= 0.0 && q.cross (b).dot (n) >= 0.0;
        double wa = 1.0, wb = 0.0;
        Vec3 at = a;
        if (between)
        {
            const double g = a.dot (b), qa = q.dot (a), qb = q.dot (b), d = 1.0 - g * g;
            wa = d > 1e-300 ? std::max (0.0, (qa - g * qb) / d) : 1.0;
            wb = d > 1e-300 ? std::max (0.0, (qb - g * qa) / d) : 0.0;
            at = q;
        }
        else if (direction.dot (b) > direction.dot (a))
        {
            wa = 0.0, wb = 1.0, at = b;
        }
        if (const double cosine = direction.dot (at); cosine > closest)
        {
            closest = cosine;
            const double sum = wa + wb;
            best.measurements = { measurementOf[e.a], measurementOf[e.b], measurementOf[e.a] };
            best.weights = { static_cast<float> (wa / sum), static_cast<float> (wb / sum), 0.0f };
        }
    }
    return best;
}
} // namespace gyrix
