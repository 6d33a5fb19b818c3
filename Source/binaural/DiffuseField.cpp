#include "DiffuseField.h"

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
    // Each bin the mean of those within a sixth of an octave either side of it: a running
    // sum, so that every bin costs the same.
    const auto n = power.size();
    std::vector<double> sum (n + 1, 0.0);
    for (std::size_t k = 0; k < n; ++k)
        sum[k + 1] = sum[k] + power[k] / std::max (weights, 1e-300);
    std::vector<double> smoothed (n, 0.0);
    const double sixth = std::pow (2.0, 1.0 / 6.0);
    for (std::size_t k = 0; k < n; ++k)
    {
        const auto from = std::min (k, static_cast<std::size_t> (std::floor (static_cast<double> (k) / sixth)));
        const auto to = std::clamp (static_cast<std::size_t> (std::ceil (static_cast<double> (k) * sixth)), k, n - 1);
        smoothed[k] = (sum[to + 1] - sum[from]) / static_cast<double> (to + 1 - from);
    }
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
