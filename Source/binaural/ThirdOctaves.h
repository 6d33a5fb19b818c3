#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace gyrix
{
/** The bins within a sixth of an octave either side of bin k, of n bins from 0 Hz: first
    and last. */
inline std::pair<std::size_t, std::size_t> thirdOctaveAround (std::size_t k, std::size_t n) noexcept
{
    const double sixth = 1.1224620483093730; // 2^(1/6)
    const auto from = std::min (k, static_cast<std::size_t> (std::floor (static_cast<double> (k) / sixth)));
    const auto to = std::clamp (static_cast<std::size_t> (std::ceil (static_cast<double> (k) * sixth)), k, n - 1);
    return { from, to };
}

/** A value per bin summed, or averaged, over the third of an octave round each bin: by a
    running sum, so that every bin costs the same. */
inline std::vector<double> overThirdOctaves (const std::vector<double>& perBin, bool mean)
{
    const auto n = perBin.size();
    std::vector<double> running (n + 1, 0.0), out (n, 0.0);
    for (std::size_t k = 0; k < n; ++k)
        running[k + 1] = running[k] + perBin[k];
    for (std::size_t k = 0; k < n; ++k)
    {
        const auto [from, to] = thirdOctaveAround (k, n);
        out[k] = (running[to + 1] - running[from]) / (mean ? static_cast<double> (to + 1 - from) : 1.0);
    }
    return out;
}
} // namespace gyrix
