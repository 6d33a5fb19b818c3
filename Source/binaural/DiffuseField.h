#pragma once

#include "MinimumPhase.h"

#include <complex>
#include <vector>

namespace gyrix
{
/** Diffuse-field equalisation: a set's responses divided by their diffuse-field average, the
    power average over the sphere of both ears, each direction weighted by the solid angle it
    stands for (so that a set measured densely near the plane is not biased by it), so that
    a source averaged over every direction sounds as the input does and what remains is the
    direction (Larcher, Jot and Vandernoot, "Equalization methods in binaural technology",
    AES 105th Convention, 1998; Møller, "Fundamentals of binaural technology", Applied
    Acoustics 36, 1992). What the dummy head's ear canals and the measuring chain add, which
    the listener's own ears and headphones add again, is taken off.

    The level is the head model's: the two ears together carry the input's power (each ear
    half of it on average, a mono source 3 dB down in each), so that switching heads keeps
    the loudness. The average is smoothed to a third of an octave; the filter boosts by no
    more than maxBoostDb anywhere, and not at all where the responses say little: below
    what their length resolves and above what their rate holds. Made as a minimum-phase
    filter. */
class DiffuseField
{
public:
    static constexpr double maxBoostDb = 15.0;

    /** For responses of this length at this rate (a MinimumPhase of theirs reads them). */
    explicit DiffuseField (const MinimumPhase&);

    /** Adds a response's power (its magnitude per bin, MinimumPhase::magnitudeOf()), weighted. */
    void add (const std::vector<double>& magnitude, double weight);

    /** The equaliser's spectrum, for MinimumPhase::filter(): its band from `lowestHz` to
        `highestHz` (what the set's responses resolve and hold), there both ears' average
        powers summing to 1. */
    std::vector<std::complex<float>> filter (double lowestHz, double highestHz) const;

    /** The average power per bin added so far, smoothed to a third of an octave. */
    std::vector<double> smoothedAverage() const;

private:
    const MinimumPhase& minimum;
    std::vector<double> power;
    double weights = 0.0;
};
} // namespace gyrix
