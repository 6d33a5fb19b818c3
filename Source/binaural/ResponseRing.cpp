#include "ResponseRing.h"

#include "WindowedSinc.h"

#include <algorithm>
#include <array>
#include <map>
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
    constexpr float firstSoundLevel = 0.1f;    ///< a response's first sound: within 20 dB of its peak

    // Changing a response's rate: flat to 0.9 of the lower band, 80 dB down beyond it.
    constexpr int resampleHalfTaps = 32;
    constexpr int resamplePhases = 1024;
    constexpr double resampleCutoff = 0.95;
    constexpr double resampleBeta = 9.0;
} // namespace

double onsetOf (const float* h, int taps, double sampleRate)
{
    // The response's low part: a zero-phase windowed-sinc low-pass.
    const int half = std::max (4, static_cast<int> (std::ceil (onsetFilterSeconds * sampleRate)));
    const WindowedSinc lowPass (half, 1, std::min (1.0, 2.0 * onsetCornerHz / sampleRate), 6.0, true, false); // its exact values only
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

int firstSoundOf (const float* samples, int count) noexcept
{
    float peak = 0.0f;
    for (int i = 0; i < count; ++i)
        peak = std::max (peak, std::abs (samples[i]));
    int first = 0;
    while (first < count && std::abs (samples[first]) < firstSoundLevel * peak)
        ++first;
    return first;
}

EarliestEar earliestEar (const ResponseRing& ring) noexcept
{
    EarliestEar earliest;
    for (std::size_t d = 0; d < ring.size(); ++d)
        for (int ear = 0; ear < 2; ++ear)
        {
            const float heard = ring.delay (d, ear) + static_cast<float> (firstSoundOf (ring.response (d, ear), ring.taps));
            if (heard < earliest.samples)
                earliest = { d, ear, heard };
        }
    return earliest;
}

float ResponseRing::longestDelay() const noexcept
{
    return delays.empty() ? 0.0f : *std::max_element (delays.begin(), delays.end());
}

namespace
{
    int halfTapsFor (double ratio) { return static_cast<int> (std::ceil (resampleHalfTaps / std::min (1.0, ratio))); }
} // namespace

RateChange::RateChange (double fromRate, double toRate)
    : ratio (toRate / fromRate), half (halfTapsFor (ratio)),
      // Cut off below the lower band, counted in the input's samples.
      kernel (half, ratio == 1.0 ? 1 : resamplePhases, resampleCutoff * std::min (1.0, ratio), resampleBeta, false)
{
}

std::vector<float> RateChange::operator() (const float* response, int taps) const
{
    if (ratio == 1.0)
        return std::vector<float> (response, response + taps);
    // Read between the samples, scaled so the band keeps its gain: a response has its
    // rate's worth of samples per second.
    const auto length = static_cast<int> (std::ceil ((taps + half) * ratio));
    std::vector<float> out (static_cast<size_t> (length)), weights (static_cast<size_t> (kernel.taps()));
    const auto gain = 1.0 / ratio;
    for (int n = 0; n < length; ++n)
    {
        const double t = n / ratio; // where this sample lies among the response's samples
        const auto s = static_cast<int> (std::ceil (t));
        kernel.kernel (static_cast<float> (s - t), weights.data());
        double sum = 0.0;
        for (int j = std::max (0, half - s); j < kernel.taps() && s + j - half < taps; ++j)
            sum += static_cast<double> (response[s + j - half]) * weights[static_cast<size_t> (j)];
        out[static_cast<size_t> (n)] = static_cast<float> (sum * gain);
    }
    return out;
}

std::vector<float> atRate (const float* response, int taps, double fromRate, double toRate)
{
    return RateChange (fromRate, toRate) (response, taps);
}

ResponseRing ringAt (const MeasuredSet& set, const RingPlan& plan, double sampleRate)
{
    ResponseRing ring;
    ring.sampleRate = sampleRate;
    ring.lead = static_cast<int> (std::ceil (leadSeconds * sampleRate));
    const double ratio = sampleRate / set.sampleRate;

    // Each measurement the plan takes, at the rate, with its onsets: its own, and with the
    // delay the set keeps apart.
    struct Taken
    {
        std::array<std::vector<float>, 2> ears;
        std::array<double, 2> ownOnset {}, onset {};
    };
    std::map<std::size_t, Taken> taken;
    const RateChange toRate (set.sampleRate, sampleRate);
    int length = 1;
    double earliestOwn = 1e300;
    for (const auto& parts : plan.sources)
        for (const auto& part : parts)
        {
            if (taken.count (part.measurement) != 0)
                continue;
            auto& t = taken[part.measurement];
            for (int ear = 0; ear < 2; ++ear)
            {
                const auto e = static_cast<std::size_t> (ear);
                t.ears[e] = toRate (set.response (part.measurement, ear), set.taps);
                const int n = static_cast<int> (t.ears[e].size());
                t.ownOnset[e] = onsetOf (t.ears[e].data(), n, sampleRate);
                t.onset[e] = t.ownOnset[e] + set.delay (part.measurement, ear) * ratio;
                length = std::max (length, n);
                earliestOwn = std::min (earliestOwn, t.ownOnset[e]);
            }
        }

    // Each ring direction's onsets, mixed as its responses are.
    const auto n = plan.size();
    std::vector<double> onsets (2 * n, 0.0);
    for (std::size_t d = 0; d < n; ++d)
        for (const auto& part : plan.sources[d])
            for (std::size_t e = 0; e < 2; ++e)
                onsets[2 * d + e] += part.weight * taken[part.measurement].onset[e];
    const double earliest = n > 0 ? *std::min_element (onsets.begin(), onsets.end()) : 0.0;

    // Each response moved earlier by its own onset, less the lead (a band-limited shift),
    // so that those mixed arrive together.
    const WindowedSinc shift (32, 1, 0.97, 9.0, true, false); // exact kernels: no table
    ring.taps = std::max (1, length - static_cast<int> (std::floor (std::min (earliestOwn, 1e9))) + ring.lead);
    ring.responses.assign (2 * n * static_cast<std::size_t> (ring.taps), 0.0f);
    std::vector<float> moved (static_cast<std::size_t> (ring.taps));
    for (std::size_t d = 0; d < n; ++d)
    {
        ring.degrees.push_back (plan.degrees[d]);
        for (int ear = 0; ear < 2; ++ear)
        {
            const auto e = static_cast<std::size_t> (ear);
            float* out = ring.responses.data() + (2 * d + e) * static_cast<std::size_t> (ring.taps);
            for (const auto& part : plan.sources[d])
            {
                const auto& t = taken[part.measurement];
                shift.resample (t.ears[e].data(), static_cast<int> (t.ears[e].size()), t.ownOnset[e] - ring.lead, moved.data(), ring.taps);
                for (int i = 0; i < ring.taps; ++i)
                    out[i] += part.weight * moved[static_cast<std::size_t> (i)];
            }
            ring.delays.push_back (static_cast<float> (onsets[2 * d + e] - earliest));
        }
    }

    // Where the first sound of the earliest ear lies: the head lines its output up there.
    ring.arrival = std::min (static_cast<float> (ring.taps), earliestEar (ring).samples);
    return ring;
}
} // namespace gyrix
