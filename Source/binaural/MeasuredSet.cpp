#include "MeasuredSet.h"

#include "RingPlan.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace gyrix
{
namespace
{
    constexpr float nearThePlane = 10.0f;    ///< degrees: what counts towards a distance's claim to be played
    constexpr float sameDistance = 0.01f;    ///< metres
    constexpr double loudestSample = 100.0;  ///< times full scale, once normalised: beyond it no measurement

    /** The measurement nearest the front, the first of any that are as near. */
    std::size_t frontOf (const MeasuredSet& set)
    {
        std::size_t front = 0;
        double best = 1e9;
        for (std::size_t m = 0; m < set.size(); ++m)
        {
            const double azimuth = std::remainder (static_cast<double> (set.azimuths[m]), 360.0);
            const double away = azimuth * azimuth + static_cast<double> (set.elevations[m]) * set.elevations[m];
            if (away < best)
            {
                best = away;
                front = m;
            }
        }
        return front;
    }

    double energyOf (const MeasuredSet& set, std::size_t m)
    {
        double sum = 0.0;
        for (int ear = 0; ear < 2; ++ear)
            for (int t = 0; t < set.taps; ++t)
                sum += static_cast<double> (set.response (m, ear)[t]) * set.response (m, ear)[t];
        return sum;
    }
} // namespace

float chosenDistance (const std::vector<float>& distances, const std::vector<float>& elevations)
{
    // Distances as measured, grouped: each measurement joins the first group within a centimetre.
    std::vector<std::pair<float, int>> groups; // distance, measurements near the plane
    for (std::size_t m = 0; m < distances.size(); ++m)
    {
        auto group = std::find_if (groups.begin(), groups.end(), [&] (const auto& g) { return std::abs (g.first - distances[m]) <= sameDistance; });
        if (group == groups.end())
            group = groups.insert (groups.end(), { distances[m], 0 });
        group->second += std::abs (elevations[m]) <= nearThePlane ? 1 : 0;
    }
    float chosen = 0.0f;
    int most = -1;
    for (const auto& [distance, count] : groups)
        if (count > most || (count == most && distance > chosen))
        {
            chosen = distance;
            most = count;
        }
    return chosen;
}

void normalise (MeasuredSet& set)
{
    if (set.size() == 0)
        return;
    const double energy = energyOf (set, frontOf (set));
    if (! (energy > 0.0) || ! std::isfinite (energy))
        return; // problemWith() says why such a set cannot be played
    const auto scale = static_cast<float> (std::sqrt (2.0 / energy));
    for (auto& v : set.responses)
        v *= scale;
}

std::string problemWith (const MeasuredSet& set)
{
    const auto rate = set.sampleRate;
    if (! (rate >= lowestSetRate && rate <= highestSetRate))
        return "its sample rate is " + (std::isfinite (rate) ? std::to_string (static_cast<long long> (rate)) + " Hz" : std::string ("not a number"))
               + "; the measured head takes sets measured at 8 kHz to 384 kHz";
    if (set.taps < 1 || set.taps > rate * longestResponseSeconds)
        return "its responses are " + std::to_string (set.taps) + " samples long; the measured head takes up to a quarter of a second";
    if (set.size() == 0 || set.responses.size() != set.size() * 2 * static_cast<std::size_t> (set.taps) || set.delays.size() != set.size() * 2)
        return "it holds no responses";
    for (std::size_t m = 0; m < set.size(); ++m)
        if (! std::isfinite (set.azimuths[m]) || ! std::isfinite (set.elevations[m]))
            return "a measurement's direction is not a number";
    if (! std::all_of (set.responses.begin(), set.responses.end(), [] (float v) { return std::isfinite (v); }))
        return "its responses hold values that are not numbers (NaN or infinite)";
    if (! std::all_of (set.delays.begin(), set.delays.end(), [rate] (float d) { return std::isfinite (d) && d >= 0.0f && d <= rate; }))
        return "its delays are not numbers of samples from 0 to a second";
    if (! (energyOf (set, frontOf (set)) > 0.0))
        return "its response in front is silent";

    // Normalised, nothing lies far beyond full scale: otherwise one direction was forged,
    // or scaled apart from the rest, and would deafen.
    const double energy = energyOf (set, frontOf (set));
    const double scale = std::sqrt (2.0 / energy);
    const auto loudest = std::abs (*std::max_element (set.responses.begin(), set.responses.end(),
                                                      [] (float a, float b) { return std::abs (a) < std::abs (b); }));
    if (! std::isfinite (scale) || loudest * scale > loudestSample)
        return "its responses are not plausibly scaled (once the front is normalised, some reach more than 100 times full scale)";

    if (planRing (set.azimuths, set.elevations).size() == 0)
        return "it has no measured direction within 45 degrees of the horizontal plane all the way round";
    return {};
}
} // namespace gyrix
