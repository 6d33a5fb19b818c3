#pragma once

#include <array>
#include <complex>
#include <vector>

namespace gyrix
{
/** What a diffuse field sounds like at a head, between its ears: every measured direction's
    pair of responses as a source of its own, uncorrelated with the others, weighted by the
    solid angle it stands for. Its interaural coherence is the real part of the ears' cross
    spectrum against their powers, near 1 at low frequencies, where the head is small, and
    near 0 above about a kilohertz (as a diffuse field's between two points is, sin (kd) / kd:
    Cook, Waterhouse, Berendt, Edelman and Thompson, JASA 27, 1955, here with the head
    between them). The responses are the aligned ones, each ear's delay kept apart. */
class DiffuseCoherence
{
public:
    /** For spectra of `bins` bins `binHz` apart, of responses at `sampleRate`. */
    DiffuseCoherence (int bins, double binHz, double sampleRate);

    /** One direction's ears: their spectra, their delays in samples, its weight. */
    void add (const std::vector<std::complex<float>>& left, const std::vector<std::complex<float>>& right, double leftDelay, double rightDelay,
              double weight);

    /** The two ears' sum into this one's. */
    void merge (const DiffuseCoherence& other);

    /** Per bin: the coherence, over a third of an octave round it, in [-1, 1]. */
    std::vector<float> coherence() const;

    /** Per bin: the power an ear hears, both ears' averaged, weighted by what was added. */
    std::vector<float> power() const;

    /** Per bin: each ear's power summed over a third of an octave round it, left then right. */
    std::array<std::vector<float>, 2> bandPowers() const;

private:

    double binHz, rate;
    std::vector<double> cross, left, right;
    double weights = 0.0;
};
} // namespace gyrix
