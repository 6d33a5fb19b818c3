/*
 * Turns a measured head-related set on disk into the horizontal ring of responses that the head
 * plays. The reader loads the set through libmysofa, has horizontalRing pick the directions, cuts
 * the set down to them, resamples that remainder and hands plain vectors to alignedRing. The steps
 * lean on their order: directions are read after the conversion to Cartesian, and the front's
 * energy is taken on both sides of the resampling. Each failure fills the problem text and returns
 * an empty ring, while success leaves that text untouched.
 */
#include "SofaRing.h"

#include <mysofa.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>
#include <numeric>

namespace gyrix
{
namespace
{
    constexpr float ringElevation = 0.5f; ///< degrees from the horizontal plane still on the ring
    constexpr float widestGap = 30.0f;    ///< degrees between ring neighbours, at most

    // Brings an angle in degrees into one turn, negative ones too: -90 / 360 floors to -1, which
    // gives 270.
    float wrap360 (float a) { return a - 360.0f * std::floor (a / 360.0f); }
} // namespace

// Works on indices, so the caller can find each chosen direction in its own arrays; they come back
// in ascending wrapped azimuth. Both vectors must be equally long, since elevations is indexed by
// the positions of azimuths.
std::vector<std::size_t> horizontalRing (const std::vector<float>& azimuths, const std::vector<float>& elevations)
{
    std::vector<std::size_t> ring;
    for (std::size_t i = 0; i < azimuths.size(); ++i)
        if (std::abs (elevations[i]) <= ringElevation)
            ring.push_back (i);
    std::sort (ring.begin(), ring.end(), [&azimuths] (std::size_t a, std::size_t b) { return wrap360 (azimuths[a]) < wrap360 (azimuths[b]); });
    // std::unique only compares neighbours, so it needs the sort above. Where several measurements
    // share an azimuth one survives, and as std::sort is not stable, which one is unspecified.
    ring.erase (std::unique (ring.begin(), ring.end(),
                             [&azimuths] (std::size_t a, std::size_t b) { return std::abs (wrap360 (azimuths[a]) - wrap360 (azimuths[b])) < 0.01f; }),
                ring.end());
    if (ring.size() < 2)
        return {};
    for (std::size_t k = 0; k < ring.size(); ++k)
    {
        const float here = wrap360 (azimuths[ring[k]]);
        // The last direction's neighbour is the first one a turn later: with 355 last and 0 first,
        // next is 360 and the gap 5, not -355.
        const float next = k + 1 < ring.size() ? wrap360 (azimuths[ring[k + 1]]) : wrap360 (azimuths[ring[0]]) + 360.0f;
        if (next - here > widestGap)
            return {};
    }
    return ring;
}

ResponseRing readSofaRing (const std::string& path, double sampleRate, std::string& problem)
{
    int error = 0;
    // The deleter frees the set on every return below; a null pointer never reaches it.
    std::unique_ptr<MYSOFA_HRTF, decltype (&mysofa_free)> set (mysofa_load (path.c_str(), &error), mysofa_free);
    if (set == nullptr)
    {
        problem = error == ENOENT ? "cannot read " + path + ": no such file"
                                  : "cannot read " + path + ": not a SOFA file libmysofa can read (error " + std::to_string (error) + ")";
        return {};
    }
    // The attribute may be absent, which gives null, so it is tested before a std::string is built
    // from it.
    const char* convention = mysofa_getAttribute (set->attributes, const_cast<char*> ("SOFAConventions"));
    if (convention == nullptr || std::string (convention) != "SimpleFreeFieldHRIR")
    {
        problem = path + " holds " + (convention != nullptr ? std::string (convention) : std::string ("no SOFA convention"))
                  + "; the measured head reads SimpleFreeFieldHRIR";
        return {};
    }
    if ((error = mysofa_check (set.get())) != MYSOFA_OK)
    {
        problem = path + " is not a usable SimpleFreeFieldHRIR set (libmysofa error " + std::to_string (error) + ")";
        return {};
    }
    // A file may give its positions as angles or as x, y, z. After this they are x, y, z, which
    // the loop below relies on.
    mysofa_tocartesian (set.get());

    // The measured directions, in SOFA's spherical terms: azimuth anticlockwise (90 left).
    const unsigned taps = set->N, receivers = set->R;
    std::vector<float> azimuths, elevations;
    for (unsigned m = 0; m < set->M; ++m)
    {
        // A copy, because mysofa_c2s overwrites its argument with azimuth, elevation and radius,
        // and the set must stay Cartesian.
        float c[3] = { set->SourcePosition.values[3 * m], set->SourcePosition.values[3 * m + 1], set->SourcePosition.values[3 * m + 2] };
        mysofa_c2s (c);
        azimuths.push_back (c[0]);
        elevations.push_back (c[1]);
    }
    const auto ring = horizontalRing (azimuths, elevations);
    if (ring.empty() || receivers != 2)
    {
        problem = path + " has no horizontal ring of directions (elevation 0, no gap wider than 30 degrees, two ears)";
        return {};
    }

    // Normalised as libmysofa does the whole set; then only the ring is resampled, which
    // libmysofa does response by response: the same responses, in a fraction of the time.
    mysofa_loudness (set.get());
    // The ring direction nearest the front, whose energy libmysofa holds through a resampling.
    std::size_t front = 0;
    // The remainder lies within -180 to 180, so 350 counts as 10 degrees from the front. On a tie
    // the earlier ring position stays.
    for (std::size_t k = 0; k < ring.size(); ++k)
        if (std::abs (std::remainder (azimuths[ring[k]], 360.0f)) < std::abs (std::remainder (azimuths[ring[front]], 360.0f)))
            front = k;
    // Sums the squares over both ears. It reads set->N at each call, so the second call covers the
    // resampled length, and front counts ring positions, so it fits the set only once that has
    // been cut down to the ring.
    const auto frontEnergy = [&set, &front, receivers] {
        double sum = 0.0;
        const auto n = static_cast<std::size_t> (set->N);
        for (std::size_t i = 0; i < receivers * n; ++i)
            sum += static_cast<double> (set->DataIR.values[front * receivers * n + i]) * set->DataIR.values[front * receivers * n + i];
        return sum;
    };
    // Delays come either as one pair per measurement or as a single pair shared by them all. This
    // must be settled before set->M changes below.
    const bool delayPerMeasurement = set->DataDelay.elements == set->M * receivers;
    for (std::size_t k = 0; k < ring.size(); ++k)
    {
        const auto m = ring[k];
        std::copy_n (set->SourcePosition.values + 3 * m, 3, set->SourcePosition.values + 3 * k);
        std::copy_n (set->DataIR.values + m * receivers * taps, receivers * taps, set->DataIR.values + k * receivers * taps);
        if (delayPerMeasurement)
            std::copy_n (set->DataDelay.values + m * receivers, receivers, set->DataDelay.values + k * receivers);
    }
    // libmysofa takes the amount of work from these counts, so shrinking them limits the
    // resampling to the ring.
    set->M = static_cast<unsigned> (ring.size());
    set->SourcePosition.elements = set->M * 3;
    set->DataIR.elements = set->M * receivers * taps;
    if (delayPerMeasurement)
        set->DataDelay.elements = set->M * receivers;
    const double energyBefore = frontEnergy();
    if ((error = mysofa_resample (set.get(), static_cast<float> (sampleRate))) != MYSOFA_OK)
    {
        problem = "cannot resample " + path + " to " + std::to_string (sampleRate) + " Hz (libmysofa error " + std::to_string (error) + ")";
        return {};
    }

    // Resampling keeps each sample's size, so the energy changes with the rate; libmysofa
    // normalises the whole set after resampling, which brings the front's energy back.
    const auto resampledTaps = static_cast<int> (set->N);
    // Energy goes with the square of amplitude, hence the root: 2 before and 8 after gives a
    // factor of 0.5. The floor keeps a silent front from dividing by zero.
    const auto energyScale = static_cast<float> (std::sqrt (energyBefore / std::max (frontEnergy(), 1e-30)));
    for (unsigned i = 0; i < set->DataIR.elements; ++i)
        set->DataIR.values[i] *= energyScale;
    std::vector<float> degrees, pairs (set->DataIR.values, set->DataIR.values + set->M * receivers * set->N), delays;
    for (std::size_t k = 0; k < ring.size(); ++k)
    {
        // SOFA's 90 (left) becomes 270 here and its 270 becomes 90.
        degrees.push_back (wrap360 (-azimuths[ring[k]])); // clockwise, 90 to the right
        for (unsigned ear = 0; ear < 2; ++ear)
            delays.push_back (set->DataDelay.values[(delayPerMeasurement ? k * receivers : 0) + ear]);
    }
    return alignedRing (sampleRate, degrees, pairs, resampledTaps, delays);
}
} // namespace gyrix
