// The measured head on the whole sphere: the set's directions triangulated, a measured
// direction heard as its measurement, a direction between measurements closer to the truth
// than the nearest measurement, motion in any direction without clicks, and holes in a set
// played from the nearest edge of what it measured.

#include "MeasuredHeadFixtures.h"
#include "SphereTriangulation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

using namespace measured_fixtures;
using testing_support::fineCorrelationLag;
using testing_support::magnitudeDb;

namespace
{
/** A set by its name in a table of cases, and whether it has holes. */
struct NamedSet
{
    const char* what;
    std::shared_ptr<const gyrix::MeasuredSet> set;
    bool holes;
};

/** Every 30 degrees of azimuth on rings 20 degrees apart: a sparse copy of a set. */
bool sparse (float azimuth, float elevation)
{
    return std::fmod (elevation + 80.0f, 20.0f) == 0.0f && std::abs (gyrix::wrap180 (azimuth - 30.0f * std::round (azimuth / 30.0f))) < 0.01f;
}

/** The twelve directions of an icosahedron, each with the default set's front response. */
std::shared_ptr<const gyrix::MeasuredSet> icosahedron()
{
    const auto& set = *defaultSet();
    auto twelve = std::make_shared<gyrix::MeasuredSet>();
    twelve->sampleRate = set.sampleRate;
    twelve->taps = set.taps;
    const double t = (1.0 + std::sqrt (5.0)) / 2.0;
    const gyrix::Vec3 corners[] = { { 0, 1, t }, { 0, -1, t }, { 0, 1, -t }, { 0, -1, -t }, { 1, t, 0 }, { -1, t, 0 },
                                    { 1, -t, 0 }, { -1, -t, 0 }, { t, 0, 1 }, { -t, 0, 1 }, { t, 0, -1 }, { -t, 0, -1 } };
    for (const auto& c : corners)
    {
        const auto v = c.normalised();
        twelve->azimuths.push_back (static_cast<float> (gyrix::azimuthOf (v)));
        twelve->elevations.push_back (static_cast<float> (gyrix::elevationOf (v)));
        for (int ear = 0; ear < 2; ++ear)
        {
            twelve->responses.insert (twelve->responses.end(), set.response (0, ear), set.response (0, ear) + set.taps);
            twelve->delays.push_back (0.0f);
        }
    }
    return twelve;
}

/** Directions spread over the sphere, the same on every run. */
std::vector<gyrix::Vec3> spreadDirections (int count)
{
    std::vector<gyrix::Vec3> v;
    const double golden = 3.14159265358979323846 * (3.0 - std::sqrt (5.0));
    for (int i = 0; i < count; ++i)
    {
        const double z = 1.0 - (i + 0.5) * 2.0 / count, r = std::sqrt (1.0 - z * z);
        v.push_back ({ r * std::cos (golden * i), r * std::sin (golden * i), z });
    }
    return v;
}

/** The direction of a place's corner: a measurement's, or a hole's centre's. */
gyrix::Vec3 cornerDirection (const gyrix::MeasuredSet& set, const gyrix::SphereTriangulation& sphere, std::uint32_t corner)
{
    return corner < set.size() ? gyrix::unitVector (set.azimuths[corner], set.elevations[corner]) : sphere.centreDirection (corner - set.size());
}

/** The sum of a place's corners' directions, weighted. */
gyrix::Vec3 weightedDirection (const gyrix::MeasuredSet& set, const gyrix::SphereTriangulation& sphere, const gyrix::SpherePlace& place)
{
    gyrix::Vec3 sum;
    for (size_t i = 0; i < 3; ++i)
        sum = sum + cornerDirection (set, sphere, place.measurements[i]) * place.weights[i];
    return sum;
}

/** The place has a hole's centre among its corners. */
bool inAHole (const gyrix::MeasuredSet& set, const gyrix::SpherePlace& place)
{
    for (size_t i = 0; i < 3; ++i)
        if (place.weights[i] > 0.0f && place.measurements[i] >= set.size())
            return true;
    return false;
}
} // namespace

TEST (SphereTriangulation, MeasuredDirectionsAreThemselvesAndOthersFallAmongTheMeasurementsRoundThem)
{
    const auto& kemar = *defaultSet();
    const NamedSet sets[] = {
        { "the default set (nothing below -40 degrees)", defaultSet(), true },
        { "a sparse copy: 30 degrees of azimuth, rings 20 apart", subsetOf (kemar, sparse), true },
        { "the upper half", subsetOf (kemar, [] (float, float e) { return e >= 0.0f; }), true },
        { "no top: nothing above 40 degrees", subsetOf (kemar, [] (float, float e) { return e <= 40.0f; }), true },
        { "an icosahedron's twelve", icosahedron(), false },
    };
    for (const auto& s : sets)
    {
        SCOPED_TRACE (s.what);
        const auto& set = *s.set;
        const gyrix::SphereTriangulation sphere (set.azimuths, set.elevations);
        ASSERT_TRUE (sphere.coversTheSphere());

        // A measured direction is that measurement alone.
        std::uint32_t last = 0;
        for (std::uint32_t m = 0; m < set.size(); ++m)
        {
            const auto place = sphere.place (gyrix::unitVector (set.azimuths[m], set.elevations[m]), last);
            last = place.triangle;
            float own = 0.0f;
            for (size_t i = 0; i < 3; ++i)
                own += place.measurements[i] == m ? place.weights[i] : 0.0f;
            EXPECT_NEAR (own, 1.0f, 1e-5f) << "measurement " << m << " at " << set.azimuths[m] << ", " << set.elevations[m];
        }

        // Any other: weights that sum to 1, its own direction among three measurements
        // round it or, in a hole, among two of its edge and its centre.
        int inHoles = 0;
        for (const auto& direction : spreadDirections (2000))
        {
            const auto place = sphere.place (direction, last);
            last = place.triangle;
            EXPECT_NEAR (place.weights[0] + place.weights[1] + place.weights[2], 1.0f, 1e-5f);
            for (const float w : place.weights)
                EXPECT_GE (w, 0.0f);
            EXPECT_LT (gyrix::degreesBetween (direction, weightedDirection (set, sphere, place).normalised()), 1e-3);
            inHoles += inAHole (set, place) ? 1 : 0;
        }
        std::printf ("[ %s: %zu triangles, %zu reaching into holes; %d of 2000 directions in holes ]\n", s.what, sphere.numTriangles(),
                     sphere.numHoleTriangles(), inHoles);
        EXPECT_EQ (inHoles > 0, s.holes);
    }

    // A set measured on the plane alone has no sphere.
    const auto ring = subsetOf (kemar, [] (float, float e) { return e == 0.0f; });
    EXPECT_FALSE (gyrix::SphereTriangulation (ring->azimuths, ring->elevations).coversTheSphere());

    // A direction listed again within a hundredth of a degree is the one listed first, and
    // one a little farther is its own; wherever they lie on the grid of cells they are
    // found in (each pair across a cell's edge near 0.000175 radians, and inside one).
    for (const double from : { 0.01, 0.00999, 0.0100001, 5.0 })
    {
        const auto icosa = icosahedron();
        std::vector<float> azimuths (icosa->azimuths), elevations (icosa->elevations);
        for (const double apart : { 0.008, 0.03 })
        {
            azimuths.push_back (static_cast<float> (from));
            elevations.push_back (0.0f);
            azimuths.push_back (static_cast<float> (from + apart));
            elevations.push_back (0.0f);
        }
        const gyrix::SphereTriangulation sphere (azimuths, elevations);
        const auto own = [&] (std::size_t m) {
            const auto place = sphere.place (gyrix::unitVector (azimuths[m], elevations[m]));
            float weight = 0.0f;
            for (size_t i = 0; i < 3; ++i)
                weight += place.measurements[i] == m ? place.weights[i] : 0.0f;
            return weight;
        };
        const auto n = icosa->size();
        EXPECT_NEAR (own (n), 1.0f, 1e-4f) << from;
        EXPECT_EQ (own (n + 1), 0.0f) << from << ": 0.008 degrees from one listed before, it is that one";
        EXPECT_NEAR (own (n + 3), 1.0f, 1e-4f) << from << ": 0.03 degrees away, its own";
    }
}

TEST (SphereTriangulation, WeightsMoveSmoothlyOverEdgesAndCorners)
{
    // Paths that cross edges, and pass through corners (measured directions) and along
    // edges: a small step moves the weights a little, whichever triangle it lands in.
    const auto& set = *defaultSet();
    const gyrix::SphereTriangulation sphere (set.azimuths, set.elevations);
    const auto weightsOf = [&] (const gyrix::SpherePlace& p) {
        std::map<std::uint32_t, float> w;
        for (size_t i = 0; i < 3; ++i)
            w[p.measurements[i]] += p.weights[i];
        return w;
    };
    struct Path { const char* what; std::function<gyrix::Vec3 (double)> at; };
    const Path paths[] = {
        { "round the 30-degree ring, through its corners", [] (double t) { return gyrix::unitVector (360.0 * t, 30.0); } },
        { "round at 35 degrees, between rings", [] (double t) { return gyrix::unitVector (360.0 * t, 35.0); } },
        { "up the front from -40 to the top, through its corners", [] (double t) { return gyrix::unitVector (0.0, -40.0 + 130.0 * t); } },
        { "down the front through the hole, straight down, and up behind", [] (double t) { return gyrix::unitVector (t < 0.5 ? 0.0 : 180.0, t < 0.5 ? -30.0 - 120.0 * t : -150.0 + 120.0 * t); } },
        { "down the right through the hole, straight down, and up the left", [] (double t) { return gyrix::unitVector (t < 0.5 ? 90.0 : 270.0, t < 0.5 ? -30.0 - 120.0 * t : -150.0 + 120.0 * t); } },
        { "round the hole at 70 degrees down", [] (double t) { return gyrix::unitVector (360.0 * t, -70.0); } },
        { "a slanted great circle", [] (double t) { return gyrix::unitVector (360.0 * t, 0.0) * std::cos (0.5) + gyrix::Vec3 { 0, 0, std::sin (0.5) * std::sin (6.283185307 * t) }; } },
    };
    constexpr int steps = 20000;
    for (const auto& path : paths)
    {
        std::uint32_t last = 0;
        auto before = weightsOf (sphere.place (path.at (0.0).normalised(), last));
        double largest = 0.0;
        for (int i = 1; i <= steps; ++i)
        {
            const auto place = sphere.place (path.at (static_cast<double> (i) / steps).normalised(), last);
            last = place.triangle;
            auto now = weightsOf (place);
            double change = 0.0;
            for (const auto& [m, w] : now)
                change += std::abs (w - (before.count (m) ? before[m] : 0.0f));
            for (const auto& [m, w] : before)
                change += now.count (m) ? 0.0 : std::abs (w);
            largest = std::max (largest, change);
            before = std::move (now);
        }
        EXPECT_LT (largest, 0.2) << path.what << ": the most the weights moved in one step of at most 0.02 degrees";
    }
}

TEST (MeasuredHead, DirectionsOffThePlaneSoundAsTheSetsOwnMeasurements)
{
    const auto set = defaultSet();
    for (const double rate : { 44100.0, 48000.0 })
    {
        MeasuredRig rig (set, rate);
        struct Direction { float azimuth, elevation; };
        for (const auto d : { Direction { 30.0f, 30.0f }, Direction { 138.0f, -30.0f }, Direction { 270.0f, 60.0f }, Direction { 0.0f, 90.0f },
                              Direction { 90.0f, -40.0f }, Direction { 75.0f, 10.0f }, Direction { 200.0f, 50.0f } })
        {
            SCOPED_TRACE (std::to_string (rate) + " Hz, " + std::to_string (d.azimuth) + " degrees, " + std::to_string (d.elevation) + " up");
            rig.engine.reset();
            rig.render (impulse (static_cast<size_t> (rate / 20)), nullptr, heldAt (d.azimuth, d.elevation));
            ASSERT_TRUE (testing_support::allSamplesClean (rig.outL));
            const auto reference = ownPair (*set, d.azimuth, d.elevation);
            double worst = 0.0, worstHz = 0.0;
            for (double hz = 100.0; hz <= 16000.0; hz *= std::pow (2.0, 1.0 / 24.0))
                for (const auto& [ours, theirs] : { std::pair (&rig.outL, &reference.left), std::pair (&rig.outR, &reference.right) })
                {
                    const double dB = std::abs (magnitudeDb (*ours, hz, rate) - magnitudeDb (*theirs, hz, set->sampleRate));
                    if (dB > worst)
                        worst = dB, worstHz = hz;
                }
            EXPECT_LE (worst, 0.5) << "at " << worstHz << " Hz";
            const double ours = fineCorrelationLag (rig.outL, rig.outR, static_cast<int> (0.001 * rate));
            const double theirs = fineCorrelationLag (reference.left, reference.right, static_cast<int> (0.001 * set->sampleRate)) * rate / set->sampleRate;
            EXPECT_NEAR (ours, theirs, 1.0) << "the time between the ears, in samples";
        }
    }
}

TEST (MeasuredHead, BetweenMeasurementsTheSphereBlendsWhatTheEarHearsAndBeatsTheNearestMeasurement)
{
    // Sparse copies of the default set (each with its horizontal ring, as measured sets
    // have; from 70 directions down to 21), played where the full set measured and the copy
    // did not: each ear's third-octave levels from 200 Hz to 16 kHz, relative to the front,
    // against the full set's own there. Beside it, the copy's nearest measurement, and a
    // blend of the same measurements' magnitude spectra by the same weights: what a blend
    // can do at best, since the ear hears magnitudes. A blend of the responses as measured
    // comb-filters where their phases differ, and hears worse than the nearest one.
    const auto& full = *defaultSet();
    const double rate = full.sampleRate;
    struct Copy
    {
        const char* what;
        std::vector<float> rings;
        float step;
        double atMostOfTheNearest; ///< the mean error, against the nearest measurement's
    };
    const Copy copies[] = {
        { "rings 20 degrees apart, every 30 degrees (as the tests' copy)", { -40, -20, 0, 20, 40, 60, 80 }, 30.0f, 0.75 },
        { "rings 20 degrees apart to 60, every 45 degrees", { -40, -20, 0, 20, 40, 60 }, 45.0f, 0.8 },
        { "rings 30 degrees apart, every 30 degrees", { -30, 0, 30, 60 }, 30.0f, 0.85 },
        { "rings 40 degrees apart, every 30 degrees", { -40, 0, 40, 80 }, 30.0f, 0.85 },
        { "rings 30 degrees apart, every 45 degrees", { -30, 0, 30, 60 }, 45.0f, 0.9 },
    };
    constexpr std::size_t size = 4096;
    const auto levels = [&full] (const std::vector<double>& power) {
        std::vector<double> bands;
        for (double hz = 200.0; hz <= 16000.0; hz *= std::pow (2.0, 1.0 / 3.0))
        {
            double sum = 0.0;
            int count = 0;
            for (std::size_t k = 1; k < size / 2; ++k)
                if (const double f = static_cast<double> (k) * full.sampleRate / size; f >= hz * std::pow (2.0, -1.0 / 6.0) && f < hz * std::pow (2.0, 1.0 / 6.0))
                    sum += power[k], ++count;
            bands.push_back (10.0 * std::log10 (std::max (sum / std::max (count, 1), 1e-30)));
        }
        return bands;
    };
    const auto magnitudes = [] (const float* h, int taps) { return testing_support::magnitudes (std::vector<float> (h, h + taps), size); };
    const auto powerOf = [] (const std::vector<double>& magnitude) {
        auto p = magnitude;
        for (auto& v : p)
            v *= v;
        return p;
    };
    std::size_t front = 0;
    for (std::size_t m = 0; m < full.size(); ++m)
        if (full.azimuths[m] == 0.0f && full.elevations[m] == 0.0f)
            front = m;

    for (const auto& c : copies)
    {
        SCOPED_TRACE (c.what);
        const auto keep = [&c] (float azimuth, float elevation) {
            const float q = azimuth / c.step;
            return elevation == 90.0f
                   || (std::find (c.rings.begin(), c.rings.end(), elevation) != c.rings.end() && std::abs (q - std::round (q)) < 1e-3f);
        };
        const auto copy = subsetOf (full, keep);
        const gyrix::SphereTriangulation sphere (copy->azimuths, copy->elevations);
        MeasuredRig rig (copy, rate);
        const auto oursAt = [&] (float azimuth, float elevation, int ear) {
            rig.engine.reset();
            rig.render (impulse (2048, 100), nullptr, heldAt (azimuth, elevation));
            return levels (powerOf (testing_support::magnitudes (ear == 0 ? rig.outL : rig.outR, size)));
        };
        std::array<std::vector<double>, 2> oursFront, truthFront;
        for (int ear = 0; ear < 2; ++ear)
        {
            oursFront[static_cast<size_t> (ear)] = oursAt (0.0f, 0.0f, ear);
            truthFront[static_cast<size_t> (ear)] = levels (powerOf (magnitudes (full.response (front, ear), full.taps)));
        }
        const auto error = [] (const std::vector<double>& levelsThere, const std::vector<double>& front, const std::vector<double>& truth,
                               const std::vector<double>& truthFront) {
            double sum = 0.0;
            for (std::size_t b = 0; b < truth.size(); ++b)
                sum += std::pow ((levelsThere[b] - front[b]) - (truth[b] - truthFront[b]), 2.0);
            return sum;
        };

        double ours = 0.0, nearestOnes = 0.0, worst = 0.0, worstOverTheBlend = -100.0;
        int count = 0;
        for (std::size_t m = 0; m < full.size(); ++m)
        {
            const float azimuth = full.azimuths[m], elevation = full.elevations[m];
            if (keep (azimuth, elevation) || elevation < c.rings.front() || elevation > c.rings.back())
                continue;
            const auto place = sphere.place (gyrix::unitVector (azimuth, elevation));
            std::size_t nearest = 0;
            for (std::size_t k = 0; k < copy->size(); ++k)
                if (gyrix::degreesBetween (gyrix::unitVector (azimuth, elevation), gyrix::unitVector (copy->azimuths[k], copy->elevations[k]))
                    < gyrix::degreesBetween (gyrix::unitVector (azimuth, elevation), gyrix::unitVector (copy->azimuths[nearest], copy->elevations[nearest])))
                    nearest = k;
            double here = 0.0, near = 0.0, blend = 0.0;
            for (int ear = 0; ear < 2; ++ear)
            {
                const auto e = static_cast<size_t> (ear);
                const auto truth = levels (powerOf (magnitudes (full.response (m, ear), full.taps)));
                here += error (oursAt (azimuth, elevation, ear), oursFront[e], truth, truthFront[e]);
                near += error (levels (powerOf (magnitudes (copy->response (nearest, ear), full.taps))), truthFront[e], truth, truthFront[e]);
                std::vector<double> blended (size / 2 + 1, 0.0);
                for (size_t i = 0; i < 3 && ! inAHole (*copy, place); ++i)
                {
                    const auto mag = magnitudes (copy->response (place.measurements[i], ear), full.taps);
                    for (std::size_t k = 0; k < blended.size(); ++k)
                        blended[k] += place.weights[i] * mag[k];
                }
                blend += error (levels (powerOf (blended)), truthFront[e], truth, truthFront[e]);
            }
            const auto bands = 2.0 * static_cast<double> (truthFront[0].size());
            here = std::sqrt (here / bands), near = std::sqrt (near / bands), blend = std::sqrt (blend / bands);
            ours += here;
            nearestOnes += near;
            worst = std::max (worst, here);
            if (elevation != 0.0f && ! inAHole (*copy, place)) // the ring plays the plane, as the first release did
                worstOverTheBlend = std::max (worstOverTheBlend, here - blend);
            ++count;
        }
        ASSERT_GT (count, 300);
        std::printf ("[ %s, %zu directions: %.2f dB from the full set's own at %d it lacks, the nearest measurement %.2f dB (%.2f of it); "
                     "the worst %.2f dB; off the plane at most %.2f dB more than a blend of magnitudes ]\n",
                     c.what, copy->size(), ours / count, count, nearestOnes / count, ours / nearestOnes, worst, worstOverTheBlend);
        EXPECT_LE (ours, c.atMostOfTheNearest * nearestOnes);
        EXPECT_LE (worstOverTheBlend, 1.25) << "a direction between measurements as a blend of what the ear hears of them";
    }
}

TEST (MeasuredHead, MovingOverTheSphereDoesNotClick)
{
    const auto spinAt = [] (float elevation) {
        auto spin = heldAt (0.0f, elevation);
        spin.shape = static_cast<int> (gyrix::Shape::Spin);
        spin.sync = false;
        spin.rate = 20.0f;
        return spin;
    };
    // From -40 to the top and back in 0.2 s, at 45 degrees, and through the front's corners.
    const auto sweepAt = [] (float azimuth) {
        return [azimuth] (double seconds) {
            const double phase = std::fmod (seconds / 0.2, 1.0);
            return heldAt (azimuth, static_cast<float> (-40.0 + 130.0 * (phase < 0.5 ? 2.0 * phase : 2.0 - 2.0 * phase)));
        };
    };
    struct Case { const char* what; std::function<gyrix::Params (double)> settings; };
    const Case cases[] = {
        { "SPIN at 20 Hz on the plane", [&] (double) { return spinAt (0.0f); } },
        { "SPIN at 20 Hz 30 degrees up", [&] (double) { return spinAt (30.0f); } },
        { "SPIN at 20 Hz 30 degrees down", [&] (double) { return spinAt (-30.0f); } },
        { "SPIN at 20 Hz 35 degrees up, between rings", [&] (double) { return spinAt (35.0f); } },
        { "elevation from -40 to 90 and back in 0.2 s, at 45 degrees", sweepAt (45.0f) },
        { "elevation from -40 to 90 and back in 0.2 s, in front", sweepAt (0.0f) },
    };
    for (const auto& c : cases)
    {
        gyrix::MeasuredHead measured (defaultSet());
        const double clicks = clickMeasure (c.settings, &measured);
        std::printf ("[ %s: %.1f dB above 6 kHz ]\n", c.what, clicks);
        EXPECT_LT (clicks, -80.0) << c.what;
    }
}

TEST (MeasuredHead, AHoleIsFilledFromItsEdgeToItsCentreWithoutAStepAndFavoursNoSide)
{
    // Below the default set's lowest ring (-40) and above a set with no top (nothing over
    // 40): elevation swept to the stop at several angles moves each ear's level and the
    // difference between them without a step; at the stop (the hole's centre: straight
    // down, straight up) every angle sounds alike, and neither ear is favoured, as every
    // measurement of the edge is alike there. Never silence.
    const auto set = defaultSet();
    const auto noTop = subsetOf (*set, [] (float, float e) { return e <= 40.0f; });
    struct Case { const char* what; std::shared_ptr<const gyrix::MeasuredSet> set; float from, to; };
    const Case cases[] = {
        { "down to straight down, below the default set's lowest ring", set, -30.0f, -90.0f },
        { "up to straight up, where nothing is above 40", noTop, 30.0f, 90.0f },
    };
    for (const auto& c : cases)
    {
        MeasuredRig rig (c.set, 48000.0);
        const auto earsDb = [&rig] (float azimuth, float elevation) {
            rig.engine.reset();
            rig.render (impulse (2048, 100), nullptr, heldAt (azimuth, elevation));
            return std::pair (energyDb (rig.outL), energyDb (rig.outR));
        };
        std::vector<double> atTheStop;
        for (const float azimuth : { 0.0f, 45.0f, 90.0f, 180.0f, 270.0f })
        {
            auto before = earsDb (azimuth, c.from);
            double largestStep = 0.0, quietest = 1e9;
            for (float e = c.from; c.to < c.from ? e >= c.to : e <= c.to; e += c.to < c.from ? -0.5f : 0.5f)
            {
                const auto now = earsDb (azimuth, e);
                largestStep = std::max ({ largestStep, std::abs (now.first - before.first), std::abs (now.second - before.second),
                                          std::abs ((now.second - now.first) - (before.second - before.first)) });
                quietest = std::min ({ quietest, now.first, now.second });
                before = now;
            }
            EXPECT_LT (largestStep, 0.75) << c.what << ", at " << azimuth << " degrees: dB in a step of half a degree";
            EXPECT_GT (quietest, energyDb (rig.outL) - 20.0) << c.what << ": never silence";
            atTheStop.push_back (before.second - before.first);
            EXPECT_NEAR (before.second - before.first, 0.0, 1.0) << c.what << ", at " << azimuth << " degrees: right less left at the stop";
        }
        EXPECT_LT (*std::max_element (atTheStop.begin(), atTheStop.end()) - *std::min_element (atTheStop.begin(), atTheStop.end()), 0.1)
            << c.what << ": at the stop every angle alike";
    }

    // Straight down in the default set is the hole's centre alone, which stands for the
    // whole edge ring, each measurement alike.
    const gyrix::SphereTriangulation sphere (set->azimuths, set->elevations);
    const auto down = sphere.place (gyrix::unitVector (0.0, -90.0));
    ASSERT_TRUE (inAHole (*set, down));
    float centre = 0.0f;
    for (size_t i = 0; i < 3; ++i)
        centre += down.measurements[i] >= set->size() ? down.weights[i] : 0.0f;
    EXPECT_NEAR (centre, 1.0f, 1e-4f);
    ASSERT_EQ (sphere.numCentres(), 1u);
    const auto& edge = sphere.centreEdge (0);
    for (const auto m : edge)
        EXPECT_EQ (set->elevations[m], -40.0f) << "the edge is the lowest ring";
    EXPECT_EQ (edge.size(), static_cast<size_t> (std::count (set->elevations.begin(), set->elevations.end(), -40.0f))) << "all of it";

    // A set measured on the plane alone plays the plane, whatever the elevation.
    const auto plane = subsetOf (*set, [] (float, float e) { return e == 0.0f; });
    MeasuredRig flat (plane, 48000.0), level (plane, 48000.0);
    flat.render (sine (700.0, 0.2, 48000.0), nullptr, heldAt (30.0f, 45.0f));
    level.render (sine (700.0, 0.2, 48000.0), nullptr, heldAt (30.0f, 0.0f));
    EXPECT_EQ (flat.outL, level.outL);
    EXPECT_EQ (flat.outR, level.outR);
}
