#pragma once

#include <complex>
#include <memory>
#include <vector>

namespace gyrix
{
/** Minimum-phase responses, by the folded real cepstrum (Oppenheim and Schafer, Discrete-Time
    Signal Processing, 3rd ed., section 13.8: the log magnitude's cepstrum, folded onto
    positive times, is the log spectrum of the one causal, stable response of that magnitude
    whose inverse is causal and stable too).

    Responses blended as they were measured add with their phases, which differ between
    directions above a few kilohertz: the blend comb-filters, thinner than either. Blended
    minimum-phase, with the same magnitudes, they blend what the ear hears of them (the
    minimum-phase approximation of head-related responses: Kulkarni, Isabelle and Colburn,
    "Sensitivity of human subjects to head-related transfer-function phase spectra", JASA
    105, 1999).

    Blended responses must keep their timing among themselves exactly: each is the
    minimum-phase response moved by one delay for all (synthesise()), so that neighbours
    differ only as their magnitudes make them differ.

    Made for one length of response at one rate; for preparing, never the audio thread, on
    any threads at once (the transforms' plans are made once per size, under a lock of their
    own, and only run after). */
class MinimumPhase
{
public:
    MinimumPhase (int taps, double sampleRate);
    ~MinimumPhase();

    /** A response's spectrum (bins() of them), unscaled. */
    std::vector<std::complex<float>> transformOf (const float* response) const;

    /** A response's magnitude per bin (bins() of them). */
    std::vector<double> magnitudeOf (const float* response) const;

    /** A spectrum's magnitude per bin. */
    static std::vector<double> magnitudeOf (const std::vector<std::complex<float>>& spectrum);

    /** The minimum-phase response of a magnitude, moved `delay` samples later: taps samples
        into out. */
    void synthesise (const std::vector<double>& magnitude, double delay, float* out) const;

    /** The minimum-phase response of a measured one's magnitude, moved `delay` later. */
    void like (const float* response, double delay, float* out) const { synthesise (magnitudeOf (response), delay, out); }

    /** The same as a spectrum, bins() of them, unscaled: what filter() takes. */
    std::vector<std::complex<float>> spectrumOf (const std::vector<double>& magnitude, double delay = 0.0) const;

    /** A response (taps long) through a filter given as its spectrum, in place: as long as
        it was, its last tenth faded out. */
    void filter (const std::vector<std::complex<float>>& spectrum, float* response) const;

    int bins() const noexcept { return size / 2 + 1; }
    /** The frequency of a bin. */
    double hzOf (int bin) const noexcept;

private:
    int taps, size;
    double rate;
    struct Plans;
    const Plans& plans;
};
} // namespace gyrix
