#include "DiffuseField.h"

#include "ThirdOctaves.h"

#include <algorithm>
#include <cmath>

namespace gyrix
{
DiffuseField::DiffuseField (const MinimumPhase& m) : minimum (m), power (static_cast<std::size_t> (m.bins()), 0.0) {}

void DiffuseField::add (const std::vector<double>& magnitude, double weight)
{
    if (! (weight > 0.0))
        return;
    for (std::size_t k = 0; k < power.size() && k < magnitude.size(); ++k)
        power[k] += weight * magnitude[k] * magnitude[k];
    weights += weight;
}

std::vector<double> DiffuseField::smoothedAverage() const
{
    auto smoothed = overThirdOctaves (power, true);
    for (auto& v : smoothed)
        v /= std::max (weights, 1e-300);
    return smoothed;
}

std::vector<std::complex<float>> DiffuseField::filter (double lowestHz, double highestHz) const
{
    const auto average = smoothedAverage();
    const auto n = average.size();
    const double most = std::pow (10.0, maxBoostDb / 20.0);
    std::vector<double> gain (n, 1.0);
    for (std::size_t k = 0; k < n; ++k)
        gain[k] = std::min (most, 1.0 / std::sqrt (2.0 * std::max (average[k], 1e-30)));

    // Beyond the band the responses hold, the gain at its edge, never a boost.
    std::size_t low = 0, high = n - 1;
    while (low + 1 < n && minimum.hzOf (static_cast<int> (low)) < lowestHz)
        ++low;
    while (high > low && minimum.hzOf (static_cast<int> (high)) > highestHz)
        --high;
    for (std::size_t k = 0; k < low; ++k)
        gain[k] = std::min (gain[low], 1.0);
    for (std::size_t k = high + 1; k < n; ++k)
        gain[k] = std::min (gain[high], 1.0);
    return minimum.spectrumOf (gain);
}
} // namespace gyrix
