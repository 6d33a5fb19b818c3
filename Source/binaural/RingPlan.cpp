#include "RingPlan.h"

#include "Angles.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace gyrix
{
namespace
{
    constexpr float onPlane = 0.5f;          ///< degrees from the horizontal plane still on it
    constexpr float widestGap = 30.0f;       ///< degrees between measured neighbours on the plane, at most
    constexpr int filledDirections = 72;     ///< a direction every 5 degrees where the set has no ring of its own
    constexpr double sameDirection = 0.01;   ///< degrees: a measurement this close is the direction itself
    constexpr double farthestSource = 45.0;  ///< degrees: a ring direction with nothing nearer has no sound of its own
    constexpr std::size_t mixedSources = 3;

    /** The angle between two directions, degrees, over the sphere. */
    double angleBetween (double azimuthA, double elevationA, double azimuthB, double elevationB)
    {
        const auto toRadians = pi / 180.0;
        const double ea = elevationA * toRadians, eb = elevationB * toRadians, da = (azimuthA - azimuthB) * toRadians;
        const double cosine = std::sin (ea) * std::sin (eb) + std::cos (ea) * std::cos (eb) * std::cos (da);
        return std::acos (std::clamp (cosine, -1.0, 1.0)) / toRadians;
    }

    /** The set's own ring, when it measured the plane all the way round. */
    RingPlan measuredRing (const std::vector<float>& azimuths, const std::vector<float>& elevations)
    {
        std::vector<std::size_t> ring;
        for (std::size_t i = 0; i < azimuths.size(); ++i)
            if (std::abs (elevations[i]) <= onPlane)
                ring.push_back (i);
        // By azimuth, and among measurements of one direction the one listed first.
        std::stable_sort (ring.begin(), ring.end(), [&azimuths] (std::size_t a, std::size_t b) { return wrap360 (azimuths[a]) < wrap360 (azimuths[b]); });
        ring.erase (std::unique (ring.begin(), ring.end(),
                                 [&azimuths] (std::size_t a, std::size_t b) { return std::abs (wrap360 (azimuths[a]) - wrap360 (azimuths[b])) < 0.01f; }),
                    ring.end());
        if (ring.size() < 2)
            return {};
        for (std::size_t k = 0; k < ring.size(); ++k)
        {
            const float here = wrap360 (azimuths[ring[k]]);
            const float next = k + 1 < ring.size() ? wrap360 (azimuths[ring[k + 1]]) : wrap360 (azimuths[ring[0]]) + 360.0f;
            if (next - here > widestGap)
                return {};
        }
        RingPlan plan;
        for (const auto m : ring)
        {
            plan.degrees.push_back (wrap360 (azimuths[m]));
            plan.sources.push_back ({ { m, 1.0f } });
        }
        return plan;
    }
} // namespace

RingPlan planRing (const std::vector<float>& azimuths, const std::vector<float>& elevations)
{
    if (auto own = measuredRing (azimuths, elevations); own.size() > 0)
        return own;

    RingPlan plan;
    std::vector<std::size_t> order (azimuths.size());
    std::vector<double> angles (azimuths.size());
    for (int k = 0; k < filledDirections; ++k)
    {
        const auto degrees = 360.0 * k / filledDirections;
        for (std::size_t m = 0; m < azimuths.size(); ++m)
            angles[m] = angleBetween (degrees, 0.0, azimuths[m], elevations[m]);
        std::iota (order.begin(), order.end(), std::size_t { 0 });
        const auto nearest = std::min (mixedSources, order.size());
        std::partial_sort (order.begin(), order.begin() + static_cast<std::ptrdiff_t> (nearest), order.end(),
                           [&angles] (std::size_t a, std::size_t b) { return angles[a] < angles[b] || (angles[a] == angles[b] && a < b); });
        if (nearest == 0 || angles[order[0]] > farthestSource)
            return {};

        std::vector<RingPlan::Part> parts;
        if (angles[order[0]] <= sameDirection)
        {
            parts.push_back ({ order[0], 1.0f });
        }
        else
        {
            double total = 0.0;
            for (std::size_t j = 0; j < nearest; ++j)
                total += 1.0 / (angles[order[j]] * angles[order[j]]);
            for (std::size_t j = 0; j < nearest; ++j)
                parts.push_back ({ order[j], static_cast<float> (1.0 / (angles[order[j]] * angles[order[j]]) / total) });
        }
        plan.degrees.push_back (static_cast<float> (degrees));
        plan.sources.push_back (std::move (parts));
    }
    return plan;
}
} // namespace gyrix
