// The measured head equalised to its set's diffuse field: played from every direction the
// set measured, each weighted by the solid angle it stands for, it averages flat, for the
// default set and another, however densely each was measured where; from the front and
// over the sphere, pink noise comes out at its input's level (both ears' power together,
// as the head model keeps it).

#include "MeasuredHeadFixtures.h"
#include "SphereTriangulation.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace measured_fixtures;

namespace
{
constexpr double rate = 48000.0;
constexpr std::size_t size = 8192;
using Eq = gyrix::MeasuredHead::Equalisation;

/** Third-octave bands' centres from one frequency to another. */
std::vector<double> thirds (double from, double to)
{
    std::vector<double> centres;
    for (double hz = 1000.0 * std::pow (2.0, std::round (std::log2 (from / 1000.0) * 3.0) / 3.0); hz <= to * 1.0001; hz *= std::pow (2.0, 1.0 / 3.0))
        centres.push_back (hz);
    return centres;
}

/** Power per third-octave band of a power spectrum (size / 2 + 1 bins at `rate`). */
std::vector<double> bandPowers (const std::vector<double>& power, const std::vector<double>& centres)
{
    std::vector<double> bands;
    for (const double hz : centres)
    {
        double sum = 0.0;
        int count = 0;
        for (std::size_t k = 1; k < power.size(); ++k)
            if (const double f = static_cast<double> (k) * rate / size; f >= hz * std::pow (2.0, -1.0 / 6.0) && f < hz * std::pow (2.0, 1.0 / 6.0))
                sum += power[k], ++count;
        bands.push_back (sum / std::max (count, 1));
    }
    return bands;
}

/** What a head plays of an impulse held at a direction: both ears' power per bin. */
std::array<std::vector<double>, 2> played (MeasuredRig& rig, float azimuth, float elevation)
{
    rig.engine.reset();
    rig.render (impulse (4096, 100), nullptr, heldAt (azimuth, elevation));
    std::array<std::vector<double>, 2> power;
    for (int ear = 0; ear < 2; ++ear)
    {
        power[static_cast<size_t> (ear)] = testing_support::magnitudes (ear == 0 ? rig.outL : rig.outR, size);
        for (auto& v : power[static_cast<size_t> (ear)])
            v *= v;
    }
    return power;
}

/** A set's played power over the sphere: both ears' summed, each measurement weighted by its solid angle. */
std::vector<double> sphereAverage (const std::shared_ptr<const gyrix::MeasuredSet>& set, Eq eq)
{
    MeasuredRig rig (set, rate, eq);
    const gyrix::SphereTriangulation sphere (set->azimuths, set->elevations);
    const auto weights = sphere.solidAngles();
    std::vector<double> sum (size / 2 + 1, 0.0);
    double total = 0.0;
    for (std::size_t m = 0; m < set->size(); ++m)
    {
        if (! (weights[m] > 0.0))
            continue;
        const auto p = played (rig, set->azimuths[m], set->elevations[m]);
        for (std::size_t k = 0; k < sum.size(); ++k)
            sum[k] += weights[m] * (p[0][k] + p[1][k]);
        total += weights[m];
    }
    for (auto& v : sum)
        v /= total;
    return sum;
}

double db (double power) { return 10.0 * std::log10 (std::max (power, 1e-30)); }

/** Pink noise's level through a power response, against its input's: every third octave
    alike, as pink noise holds them, from the lowest a set's responses resolve (below it the
    equaliser leaves the set as measured) to 16 kHz. */
double pinkLevelDb (const std::vector<double>& power, const gyrix::MeasuredSet& set)
{
    const auto bands = bandPowers (power, thirds (set.sampleRate / set.taps, 16000.0));
    double mean = 0.0;
    for (const double b : bands)
        mean += b / static_cast<double> (bands.size());
    return db (mean);
}

/** A copy of a set with every response through a tilt of its own (a low shelf, +9 dB at
    low frequencies), unlike any head: the equaliser must flatten whatever the set holds. */
std::shared_ptr<const gyrix::MeasuredSet> tilted (const gyrix::MeasuredSet& set)
{
    auto other = std::make_shared<gyrix::MeasuredSet> (set);
    for (std::size_t r = 0; r < 2 * other->size(); ++r)
    {
        float* h = other->responses.data() + r * static_cast<std::size_t> (other->taps);
        float state = 0.0f;
        for (int n = 0; n < other->taps; ++n)
        {
            state = 0.65f * state + h[n];
            h[n] = 0.4f * h[n] + 0.6f * 0.35f * state;
        }
    }
    return other;
}
} // namespace

TEST (DiffuseField, TheEqualisedSphereAveragesFlatAndPinkNoiseKeepsItsLevel)
{
    const auto set = defaultSet();
    const auto sparseTilted = tilted (*subsetOf (*set, [] (float azimuth, float elevation) {
        return elevation == 90.0f || (std::fmod (elevation + 80.0f, 20.0f) == 0.0f && std::abs (gyrix::wrap180 (azimuth - 30.0f * std::round (azimuth / 30.0f))) < 0.01f);
    }));
    const struct { const char* what; std::shared_ptr<const gyrix::MeasuredSet> set; } sets[] = {
        { "the default set", set },
        { "a sparse copy of it, every response tilted", sparseTilted },
    };
    const auto centres = thirds (150.0, 14000.0);
    for (const auto& s : sets)
    {
        SCOPED_TRACE (s.what);
        const auto average = sphereAverage (s.set, Eq::diffuseField);
        const auto bands = bandPowers (average, centres);
        double worst = 0.0, worstHz = 0.0;
        for (std::size_t b = 0; b < bands.size(); ++b)
            if (std::abs (db (bands[b])) > worst)
                worst = std::abs (db (bands[b])), worstHz = centres[b];
        EXPECT_LE (worst, 1.0) << "the sphere's average, flat per third octave from 150 Hz to 14 kHz; the worst at " << worstHz << " Hz";

        MeasuredRig rig (s.set, rate, Eq::diffuseField);
        const auto front = played (rig, 0.0f, 0.0f);
        std::vector<double> both (front[0].size());
        for (std::size_t k = 0; k < both.size(); ++k)
            both[k] = front[0][k] + front[1][k];
        const double fromTheFront = pinkLevelDb (both, *s.set), overTheSphere = pinkLevelDb (average, *s.set);
        std::printf ("[ %s, equalised: pink noise %+.2f dB from the front, %+.2f dB over the sphere; the sphere flat within %.2f dB (at %.0f Hz) ]\n",
                     s.what, fromTheFront, overTheSphere, worst, worstHz);
        EXPECT_NEAR (fromTheFront, 0.0, 2.0) << "pink noise from the front at its input's level";
        EXPECT_NEAR (overTheSphere, 0.0, 0.5) << "pink noise over the sphere at its input's level";
    }

    // As measured, the sphere is the set's own: far from flat (the dummy head's ear canal
    // and the measuring chain).
    const auto rawAverage = sphereAverage (set, Eq::asMeasured);
    const auto raw = bandPowers (rawAverage, centres);
    {
        // The default set per octave, from the front and over the sphere, as measured and equalised.
        const auto octaves = [] (const std::vector<double>& power) {
            std::string line;
            for (double hz = 31.25; hz < 17000.0; hz *= 2.0)
            {
                double sum = 0.0;
                int count = 0;
                for (std::size_t k = 1; k < power.size(); ++k)
                    if (const double f = static_cast<double> (k) * rate / size; f >= hz / std::sqrt (2.0) && f < hz * std::sqrt (2.0))
                        sum += power[k], ++count;
                char text[32];
                std::snprintf (text, sizeof (text), " %+5.1f", db (sum / std::max (count, 1)));
                line += text;
            }
            return line;
        };
        const auto frontOf = [] (const std::shared_ptr<const gyrix::MeasuredSet>& s, Eq eq) {
            MeasuredRig rig (s, rate, eq);
            const auto p = played (rig, 0.0f, 0.0f);
            std::vector<double> both (p[0].size());
            for (std::size_t k = 0; k < both.size(); ++k)
                both[k] = p[0][k] + p[1][k];
            return both;
        };
        std::printf ("[ the default set per octave, dB, 31 Hz to 16 kHz:\n    front, as measured   %s\n    front, equalised     %s\n"
                     "    sphere, as measured  %s\n    sphere, equalised    %s ]\n",
                     octaves (frontOf (set, Eq::asMeasured)).c_str(), octaves (frontOf (set, Eq::diffuseField)).c_str(),
                     octaves (rawAverage).c_str(), octaves (sphereAverage (set, Eq::diffuseField)).c_str());
    }
    const auto [low, high] = std::minmax_element (raw.begin(), raw.end());
    EXPECT_GT (db (*high) - db (*low), 10.0) << "as measured, the sphere's average spans this many dB";
}

TEST (DiffuseField, ASetMeasuredDenselyNearThePlaneIsNotBiasedByIt)
{
    // The default set thinned away from the plane (every other measurement on the rings
    // 30 degrees or more up or down, and below its hole): densest near the plane. Weighted by
    // solid angle, its equaliser is the full set's, as heard from the front (a direction both
    // measured alike); a plain average over its measurements would be another.
    const auto set = defaultSet();
    std::map<float, int> seen;
    const auto thinned = subsetOf (*set, [&seen] (float, float elevation) { return std::abs (elevation) < 30.0f || seen[elevation]++ % 2 == 0; });
    ASSERT_LT (thinned->size(), set->size() * 4 / 5);
    MeasuredRig full (set, rate, Eq::diffuseField), sparse (thinned, rate, Eq::diffuseField);
    const auto centres = thirds (150.0, 14000.0);
    double worst = 0.0;
    for (const auto& [azimuth, elevation] : { std::pair (0.0f, 0.0f), std::pair (90.0f, 0.0f), std::pair (0.0f, 20.0f) })
    {
        const auto a = played (full, azimuth, elevation), b = played (sparse, azimuth, elevation);
        for (int ear = 0; ear < 2; ++ear)
        {
            const auto pa = bandPowers (a[static_cast<size_t> (ear)], centres), pb = bandPowers (b[static_cast<size_t> (ear)], centres);
            for (std::size_t k = 0; k < pa.size(); ++k)
                worst = std::max (worst, std::abs (db (pa[k]) - db (pb[k])));
        }
    }
    std::printf ("[ the set thinned away from the plane (%zu of %zu measurements): equalised within %.2f dB of the full set's ]\n", thinned->size(),
                 set->size(), worst);
    EXPECT_LE (worst, 1.0);
}
