#include "ResponseRing.h"

#include "WindowedSinc.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace gyrix
{
namespace
{
    constexpr double leadSeconds = 0.0003;     ///< kept before the earliest onset: what rings before it, and the shift's own ringing
    constexpr double onsetEnergy = 0.05;       ///< an onset: a twentieth of the energy has arrived
    constexpr double onsetCornerHz = 1500.0;   ///< onsets are read below this: where the time difference lives
    constexpr double onsetFilterSeconds = 0.0015;
} // namespace

double onsetOf (const float* h, int taps, double sampleRate)
{
    // The response's low part: a zero-phase windowed-sinc low-pass.
    const int half = std::max (4, static_cast<int> (std::ceil (onsetFilterSeconds * sampleRate)));
    const WindowedSinc lowPass (half, 1, std::min (1.0, 2.0 * onsetCornerHz / sampleRate), 6.0);
    std::vector<double> kernel (static_cast<size_t> (2 * half + 1));
    for (int k = -half; k <= half; ++k)
        kernel[static_cast<size_t> (k + half)] = lowPass.at (k);
    std::vector<double> low (static_cast<size_t> (taps + 2 * half), 0.0); // low[n] is time n - half
    for (int n = 0; n < taps; ++n)
        for (size_t k = 0; k < kernel.size(); ++k)
            low[static_cast<size_t> (n) + k] += h[n] * kernel[k];

    // Where it has gathered a twentieth of its energy: the sum only grows, so the point
    // moves smoothly as the response changes from one direction to the next.
    double total = 0.0;
    for (const double v : low)
        total += v * v;
    double sum = 0.0;
    for (size_t i = 0; i < low.size() && total > 0.0; ++i)
    {
        const double before = sum;
        sum += low[i] * low[i];
        if (sum >= onsetEnergy * total)
            return static_cast<double> (i) - 1.0 + (onsetEnergy * total - before) / (sum - before) - half;
    }
    return 0.0;
}

ResponseRing alignedRing (double sampleRate, const std::vector<float>& degrees, const std::vector<float>& pairs, int taps,
                          const std::vector<float>& extraDelays)
{
    const auto n = degrees.size();
    ResponseRing ring;
    ring.sampleRate = sampleRate;
    ring.lead = static_cast<int> (std::ceil (leadSeconds * sampleRate));

    // Directions in ascending order.
    std::vector<std::size_t> order (n);
    std::iota (order.begin(), order.end(), std::size_t { 0 });
    std::sort (order.begin(), order.end(), [&degrees] (std::size_t a, std::size_t b) { return degrees[a] < degrees[b]; });

    std::vector<double> onsets (2 * n);
    for (std::size_t d = 0; d < n; ++d)
        for (int ear = 0; ear < 2; ++ear)
            onsets[2 * d + static_cast<std::size_t> (ear)] = onsetOf (pairs.data() + (2 * d + static_cast<std::size_t> (ear)) * static_cast<std::size_t> (taps), taps, sampleRate)
                                                             + (extraDelays.empty() ? 0.0 : extraDelays[2 * d + static_cast<std::size_t> (ear)]);
    const double earliest = n > 0 ? *std::min_element (onsets.begin(), onsets.end()) : 0.0;

    // Each response moved earlier by its onset, less the lead: a band-limited shift.
    const WindowedSinc shift (32, 1, 0.97, 9.0); // exact kernels: no table
    ring.taps = std::max (1, taps - static_cast<int> (std::floor (earliest)) + ring.lead);
    ring.responses.assign (2 * n * static_cast<std::size_t> (ring.taps), 0.0f);
    for (std::size_t k = 0; k < n; ++k)
    {
        const auto d = order[k];
        ring.degrees.push_back (degrees[d]);
        for (int ear = 0; ear < 2; ++ear)
        {
            const auto e = static_cast<std::size_t> (ear);
            const float* raw = pairs.data() + (2 * d + e) * static_cast<std::size_t> (taps);
            // What the set delays apart from the response is not in it: move only by the response's own onset.
            const double ownOnset = onsets[2 * d + e] - (extraDelays.empty() ? 0.0 : extraDelays[2 * d + e]);
            const double moved = ownOnset - ring.lead;
            float* out = ring.responses.data() + (2 * k + e) * static_cast<std::size_t> (ring.taps);
            shift.resample (raw, taps, moved, out, ring.taps);
            ring.delays.push_back (static_cast<float> (onsets[2 * d + e] - earliest));
        }
    }
    return ring;
}
} // namespace gyrix
