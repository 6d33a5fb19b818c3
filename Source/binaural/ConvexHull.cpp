#include "ConvexHull.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <cstddef>
#include <unordered_map>

namespace gyrix
{
namespace
{
    /** How far each point is moved, radians: far beyond the rounding of the tests, far
        below anything a grid or an ear tells apart. */
    constexpr double nudge = 1e-9;

    /** The same small, well-spread offsets on every run: a hash of the index. */
    double offsetOf (std::uint32_t index, std::uint32_t axis) noexcept
    {
        std::uint32_t h = index * 0x9e3779b9u ^ (axis + 1) * 0x85ebca6bu;
        h ^= h >> 16;
        h *= 0x7feb352du;
        h ^= h >> 15;
        h *= 0x846ca68bu;
        h ^= h >> 16;
        return static_cast<double> (h) / 4294967295.0 * 2.0 - 1.0;
    }

    struct Face
    {
        std::array<std::uint32_t, 3> v;
        std::array<std::uint32_t, 3> across; ///< the face across edge i (v[i] to v[i + 1])
        Vec3 normal;
        double offset = 0.0;
        bool alive = true;
    };

    constexpr std::uint32_t none = 0xffffffffu;

    /** Points within this of one listed before, radians, are that one: a duplicate is
        not a corner. Far above the nudge, far below any two directions a set tells apart. */
    constexpr double sameDirection = 1e-7;

    /** Points spanning less than this (the height of their tetrahedron over the unit
        sphere) lie on one plane, or one line: they have no hull. Far above the nudge. */
    constexpr double flatness = 1e-6;

    class Builder
    {
    public:
        explicit Builder (const std::vector<Vec3>& original) : given (original)
        {
            points.reserve (original.size());
            for (std::uint32_t i = 0; i < original.size(); ++i)
                points.push_back ((original[i] + Vec3 { offsetOf (i, 0), offsetOf (i, 1), offsetOf (i, 2) } * nudge).normalised());
            markDuplicates();
        }

        Hull build()
        {
            if (! startWithATetrahedron())
                return {};
            for (std::uint32_t p = 0; p < points.size(); ++p)
                if (! used[p] && ! duplicate[p])
                    insert (p);
            return compacted();
        }

    private:
        double height (const Face& f, const Vec3& p) const noexcept { return f.normal.dot (p) - f.offset; }

        /** Each point within sameDirection of one before it, found among its neighbours
            in a grid of that size. */
        void markDuplicates()
        {
            duplicate.assign (given.size(), false);
            const auto cell = [] (double v) { return static_cast<long long> (std::floor (v / sameDirection)); };
            std::map<std::array<long long, 3>, std::vector<std::uint32_t>> grid;
            for (std::uint32_t i = 0; i < given.size(); ++i)
            {
                const auto& p = given[i];
                const std::array<long long, 3> at { cell (p.x), cell (p.y), cell (p.z) };
                for (long long dx = -1; dx <= 1 && ! duplicate[i]; ++dx)
                    for (long long dy = -1; dy <= 1 && ! duplicate[i]; ++dy)
                        for (long long dz = -1; dz <= 1 && ! duplicate[i]; ++dz)
                            if (const auto found = grid.find ({ at[0] + dx, at[1] + dy, at[2] + dz }); found != grid.end())
                                for (const auto j : found->second)
                                    duplicate[i] = duplicate[i] || (given[j] - p).length() < sameDirection;
                if (! duplicate[i])
                    grid[at].push_back (i);
            }
        }

        std::uint32_t addFace (std::uint32_t a, std::uint32_t b, std::uint32_t c)
        {
            Face f;
            f.v = { a, b, c };
            f.across = { none, none, none };
            f.normal = (points[b] - points[a]).cross (points[c] - points[a]);
            f.offset = f.normal.dot (points[a]);
            faces.push_back (f);
            return static_cast<std::uint32_t> (faces.size() - 1);
        }

        bool startWithATetrahedron()
        {
            used.assign (points.size(), false);
            // Far apart: a, the point farthest from it, the farthest from their line, the
            // farthest from their plane; judged on the points as given, so that points on
            // one plane are found flat whatever the nudge made of them.
            std::uint32_t a = 0;
            while (a < points.size() && duplicate[a])
                ++a;
            if (a >= points.size())
                return false;
            std::uint32_t b = a, c = a, d = a;
            double best = 0.0;
            for (std::uint32_t i = 0; i < points.size(); ++i)
                if (const double l = (given[i] - given[a]).length(); ! duplicate[i] && l > best)
                    best = l, b = i;
            best = 0.0;
            for (std::uint32_t i = 0; i < points.size(); ++i)
                if (const double l = (given[i] - given[a]).cross (given[b] - given[a]).length(); ! duplicate[i] && l > best)
                    best = l, c = i;
            const Vec3 plane = (given[b] - given[a]).cross (given[c] - given[a]);
            const double area = plane.length();
            best = 0.0;
            for (std::uint32_t i = 0; i < points.size(); ++i)
                if (const double l = std::abs (plane.dot (given[i] - given[a])); ! duplicate[i] && l > best)
                    best = l, d = i;
            if (b == a || c == a || area < flatness || best < flatness * area)
                return false; // on one line, or one plane

            const Vec3 n = (points[b] - points[a]).cross (points[c] - points[a]);
            // Faces counter-clockwise from outside: d behind abc.
            if (n.dot (points[d] - points[a]) > 0.0)
                std::swap (b, c);
            const std::uint32_t f0 = addFace (a, b, c), f1 = addFace (a, d, b), f2 = addFace (b, d, c), f3 = addFace (c, d, a);
            link (f0, f1);
            link (f0, f2);
            link (f0, f3);
            link (f1, f2);
            link (f1, f3);
            link (f2, f3);
            for (const auto i : { a, b, c, d })
                used[i] = true;
            lastCone = { f0, f1, f2, f3 };
            return true;
        }

        /** Makes two faces that share an edge each other's neighbour across it. */
        void link (std::uint32_t f, std::uint32_t g)
        {
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    if (faces[f].v[i] == faces[g].v[(j + 1) % 3] && faces[f].v[(i + 1) % 3] == faces[g].v[j])
                    {
                        faces[f].across[i] = g;
                        faces[g].across[j] = f;
                    }
        }

        void insert (std::uint32_t p)
        {
            const Vec3& point = points[p];
            const auto sees = [&] (std::uint32_t f) { return faces[f].alive && height (faces[f], point) > 1e-15 * faces[f].normal.length(); };

            // A face that sees the point: near the last one inserted, usually; else any.
            std::uint32_t start = none;
            for (const auto f : lastCone)
                if (sees (f))
                {
                    start = f;
                    break;
                }
            for (std::uint32_t f = 0; f < faces.size() && start == none; ++f)
                if (sees (f))
                    start = f;
            if (start == none)
                return; // inside the hull: no point on the sphere is, but for a duplicate

            // Every face that sees it, a connected region; its rim is the horizon.
            std::vector<std::uint32_t> visible { start }, stack { start };
            seen.resize (faces.size(), 0);
            ++stamp;
            seen[start] = stamp;
            while (! stack.empty())
            {
                const auto f = stack.back();
                stack.pop_back();
                for (const auto g : faces[f].across)
                    if (seen[g] != stamp && sees (g))
                    {
                        seen[g] = stamp;
                        visible.push_back (g);
                        stack.push_back (g);
                    }
            }

            struct Rim
            {
                std::uint32_t from, to, outside;
            };
            std::vector<Rim> rim;
            for (const auto f : visible)
                for (int i = 0; i < 3; ++i)
                    if (seen[faces[f].across[i]] != stamp)
                        rim.push_back ({ faces[f].v[i], faces[f].v[(i + 1) % 3], faces[f].across[i] });
            for (const auto f : visible)
                faces[f].alive = false;

            // A cone of faces from the horizon to the point.
            std::unordered_map<std::uint32_t, std::uint32_t> startingAt, endingAt;
            lastCone.clear();
            for (const auto& r : rim)
            {
                const auto n = addFace (r.from, r.to, p);
                faces[n].across[0] = r.outside;
                auto& back = faces[r.outside];
                for (int j = 0; j < 3; ++j)
                    if (back.v[j] == r.to && back.v[(j + 1) % 3] == r.from)
                        back.across[j] = n;
                startingAt[r.from] = n;
                endingAt[r.to] = n;
                lastCone.push_back (n);
            }
            for (const auto n : lastCone)
            {
                faces[n].across[1] = startingAt[faces[n].v[1]]; // edge to -> p, shared with the face from `to`
                faces[n].across[2] = endingAt[faces[n].v[0]];   // edge p -> from, shared with the face ending at `from`
            }
            used[p] = true;
        }

        Hull compacted() const
        {
            std::vector<std::uint32_t> index (faces.size(), none);
            Hull h;
            for (std::uint32_t f = 0; f < faces.size(); ++f)
                if (faces[f].alive)
                {
                    index[f] = static_cast<std::uint32_t> (h.triangles.size());
                    h.triangles.push_back (faces[f].v);
                }
            for (std::uint32_t f = 0; f < faces.size(); ++f)
                if (faces[f].alive)
                    h.neighbours.push_back ({ index[faces[f].across[0]], index[faces[f].across[1]], index[faces[f].across[2]] });
            return h;
        }

        const std::vector<Vec3>& given;
        std::vector<Vec3> points; ///< as given, nudged
        std::vector<Face> faces;
        std::vector<bool> used, duplicate;
        std::vector<std::uint32_t> lastCone, seen;
        std::uint32_t stamp = 0;
    };
} // namespace

Hull convexHullOnSphere (const std::vector<Vec3>& points)
{
    return Builder (points).build();
}
} // namespace gyrix
