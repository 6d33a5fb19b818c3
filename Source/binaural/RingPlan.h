#pragma once

#include <cstddef>
#include <vector>

namespace gyrix
{
/** The directions around the listener on the horizontal plane that a measured head plays,
    and which measured directions each is made from.

    Where the set measured the plane all the way round (elevation within half a degree of
    0, no gap between neighbours wider than 30 degrees), the ring is exactly those
    directions, each its own measurement. Otherwise the ring has a direction every 5
    degrees, each its own measurement where the set has one there, else mixed from the
    three measured directions nearest to it on the sphere, weighted by the inverse square
    of their angles to it; a direction with no measurement within 45 degrees leaves no
    ring at all. */
struct RingPlan
{
    struct Part
    {
        std::size_t measurement;
        float weight;
    };

    std::vector<float> degrees;            ///< each ring direction, clockwise from the front, ascending in [0, 360)
    std::vector<std::vector<Part>> sources; ///< per ring direction, the measurements it is made of; weights sum to 1

    std::size_t size() const noexcept { return degrees.size(); }
};

/** The plan for measured directions (degrees clockwise from the front, and above the
    plane); empty when the set has nothing near the horizontal plane. Ties between
    measurements go to the one listed first, so a plan is the same on every run. */
RingPlan planRing (const std::vector<float>& azimuths, const std::vector<float>& elevations);
} // namespace gyrix
