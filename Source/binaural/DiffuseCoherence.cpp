#include "DiffuseCoherence.h"

#include "ThirdOctaves.h"

#include <algorithm>
#include <cmath>

namespace gyrix
{
DiffuseCoherence::DiffuseCoherence (int bins, double hz, double sampleRate)
    : binHz (hz), rate (sampleRate), cross (static_cast<std::size_t> (std::max (0, bins)), 0.0), left (cross.size(), 0.0), right (cross.size(), 0.0)
{
}

void DiffuseCoherence::add (const std::vector<std::complex<float>>& l, const std::vector<std::complex<float>>& r, double leftDelay, double rightDelay,
                            double weight)
{
    if (! (weight > 0.0))
        return;
    const double radiansPerBin = 2.0 * 3.14159265358979323846 * binHz / rate * (rightDelay - leftDelay);
    const auto n = std::min ({ cross.size(), l.size(), r.size() });
    // L R*, the left ear's delay and the right's as phases, e^(-i w (dl - dr)): turned bin by
    // bin, exactly again every 64 bins so that rounding does not gather.
    const auto turn = std::polar (1.0, radiansPerBin);
    std::complex<double> phase (1.0, 0.0);
    for (std::size_t k = 0; k < n; ++k, phase *= turn)
    {
        if ((k & 63) == 0)
            phase = std::polar (1.0, radiansPerBin * static_cast<double> (k));
        const std::complex<double> a (l[k]), b (r[k]);
        const auto product = a * std::conj (b) * phase;
        cross[k] += weight * product.real();
        left[k] += weight * std::norm (a);
        right[k] += weight * std::norm (b);
    }
    weights += weight;
}

void DiffuseCoherence::merge (const DiffuseCoherence& other)
{
    for (std::size_t k = 0; k < cross.size() && k < other.cross.size(); ++k)
    {
        cross[k] += other.cross[k];
        left[k] += other.left[k];
        right[k] += other.right[k];
    }
    weights += other.weights;
}

std::vector<float> DiffuseCoherence::coherence() const
{
    const auto c = overThirdOctaves (cross, false), l = overThirdOctaves (left, false), r = overThirdOctaves (right, false);
    std::vector<float> out (c.size(), 1.0f);
    for (std::size_t k = 0; k < out.size(); ++k)
        if (const double power = std::sqrt (l[k] * r[k]); power > 0.0)
            out[k] = static_cast<float> (std::clamp (c[k] / power, -1.0, 1.0));
    return out;
}

std::array<std::vector<float>, 2> DiffuseCoherence::bandPowers() const
{
    std::array<std::vector<float>, 2> out;
    const std::array<std::vector<double>, 2> sums { overThirdOctaves (left, false), overThirdOctaves (right, false) };
    for (std::size_t ear = 0; ear < 2; ++ear)
        out[ear].assign (sums[ear].begin(), sums[ear].end());
    return out;
}

std::vector<float> DiffuseCoherence::power() const
{
    std::vector<float> out (cross.size(), 0.0f);
    if (weights > 0.0)
        for (std::size_t k = 0; k < out.size(); ++k)
            out[k] = static_cast<float> ((left[k] + right[k]) / (2.0 * weights));
    return out;
}
} // namespace gyrix
