#include "WindowedSinc.h"

#include "Angles.h"
#include "ForEachInParallel.h"

#include <algorithm>
#include <cmath>

namespace gyrix
{
namespace
{

    /** The modified Bessel function of the first kind, order 0 (its power series). */
    double besselI0 (double x)
    {
        double sum = 1.0, term = 1.0;
        for (int k = 1; k < 60 && term > 1e-17 * sum; ++k)
        {
            term *= (x / (2.0 * k)) * (x / (2.0 * k));
            sum += term;
        }
        return sum;
    }
} // namespace

WindowedSinc::WindowedSinc (int halfTaps, int numPhases, double cutoffFraction, double kaiserBeta, bool interpolator, bool withTable)
    : half (halfTaps), phases (numPhases), cutoff (cutoffFraction), beta (kaiserBeta), windowNorm (1.0 / besselI0 (kaiserBeta))
{
    if (! withTable)
        return;
    table.resize (static_cast<size_t> ((numPhases + 1) * 2 * halfTaps));

    // The kernel is even: with a power of two of phases, where every fraction is exact, a
    // phase's values are those of its mirror phase read backwards, and only half of them
    // need computing.
    const bool mirrored = (phases & (phases - 1)) == 0;
    std::vector<double> values (static_cast<size_t> ((phases + 1) * taps()));
    const auto value = [&] (int p, int j) -> double& { return values[static_cast<size_t> (p * taps() + j)]; };
    const int computed = mirrored ? phases / 2 : phases; // phases past it are mirrored
    forEachInParallel (static_cast<size_t> (computed + 1), [&] (size_t row) {
        const auto p = static_cast<int> (row);
        const double fraction = static_cast<double> (p) / phases;
        for (int j = 0; j < taps(); ++j)
            value (p, j) = at (j - half + fraction);
    });
    for (int p = computed + 1; p <= phases; ++p)
        for (int j = 0; j < taps(); ++j)
            value (p, j) = value (phases - p, taps() - 1 - j);
    for (int p = 0; p <= phases; ++p)
    {
        const double fraction = static_cast<double> (p) / phases;
        float* row = table.data() + p * taps();
        double sum = 0.0;
        for (int j = 0; j < taps(); ++j)
            sum += value (p, j);
        // Unit gain at 0 Hz; at the whole-sample phases the kernel is an exact impulse.
        for (int j = 0; j < taps(); ++j)
        {
            const double d = j - half + fraction;
            row[j] = interpolator && (p == 0 || p == phases) ? (std::abs (d) < 1e-9 ? 1.0f : 0.0f) : static_cast<float> (value (p, j) / sum);
        }
    }
}

double WindowedSinc::at (double distance) const noexcept
{
    const double r = distance / half;
    if (std::abs (r) >= 1.0)
        return 0.0;
    const double x = pi * cutoff * distance;
    const double sinc = std::abs (x) < 1e-12 ? 1.0 : std::sin (x) / x;
    return cutoff * sinc * besselI0 (beta * std::sqrt (1.0 - r * r)) * windowNorm;
}

void WindowedSinc::resample (const float* signal, int length, double offset, float* out, int count) const
{
    // Every point lies the same fraction before a sample: one kernel serves them all.
    const double first = std::ceil (offset);
    const double fraction = first - offset;
    std::vector<double> weights (static_cast<size_t> (taps()));
    for (int j = 0; j < taps(); ++j)
        weights[static_cast<size_t> (j)] = at (j - half + fraction);

    // Taps that fall outside the signal read nothing: each point sums only those inside.
    const auto start = static_cast<long long> (first) - half;
    for (int t = 0; t < count; ++t)
    {
        const long long at0 = start + t;
        const auto from = static_cast<int> (std::clamp<long long> (-at0, 0, taps()));
        const auto to = static_cast<int> (std::clamp<long long> (length - at0, 0, taps()));
        out[t] = to > from ? static_cast<float> (dotInDouble (signal + at0 + from, weights.data() + from, to - from)) : 0.0f;
    }
}

void WindowedSinc::kernel (float fraction, float* out) const noexcept
{
    const auto [a, b, t] = phasesAround (fraction);
    for (int j = 0; j < taps(); ++j)
        out[j] = a[j] + t * (b[j] - a[j]);
}
} // namespace gyrix
