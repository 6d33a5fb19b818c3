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

/** The sum of a place's measurements' directions, weighted. */
gyrix::Vec3 weightedDirection (const gyrix::MeasuredSet& set, const gyrix::SpherePlace& place)
{
    gyrix::Vec3 sum;
    for (size_t i = 0; i < 3; ++i)
        sum = sum + gyrix::unitVector (set.azimuths[place.measurements[i]], set.elevations[place.measurements[i]]) * place.weights[i];
    return sum;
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

        // Any other: weights that sum to 1, and either its own direction among three
        // measurements round it, or, in a hole, the nearest point of the measured region's
        // edge, no farther than the nearest measurement.
        int inHoles = 0;
        for (const auto& direction : spreadDirections (2000))
        {
            const auto place = sphere.place (direction, last);
            last = place.triangle;
            EXPECT_NEAR (place.weights[0] + place.weights[1] + place.weights[2], 1.0f, 1e-5f);
            for (const float w : place.weights)
                EXPECT_GE (w, 0.0f);
            const auto among = weightedDirection (set, place);
            double nearest = 180.0;
            for (std::size_t m = 0; m < set.size(); ++m)
                nearest = std::min (nearest, gyrix::degreesBetween (direction, gyrix::unitVector (set.azimuths[m], set.elevations[m])));
            const double off = gyrix::degreesBetween (direction, among.normalised());
            if (off > 1e-4)
            {
                ++inHoles;
                EXPECT_LE (off, nearest + 1e-6) << "the edge's nearest point, no farther than the nearest measurement";
            }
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

TEST (MeasuredHead, BetweenMeasurementsTheSphereIsCloserToTheTruthThanTheNearestMeasurement)
{
    // A sparse copy of the default set, played where it has no measurement but the full
    // set has: third-octave levels of each ear against the full set's own there, beside
    // those of the sparse copy's nearest measurement.
    const auto& full = *defaultSet();
    const auto sparseSet = subsetOf (full, sparse);
    const double rate = full.sampleRate;
    MeasuredRig rig (sparseSet, rate);
    const auto bands = [] (const std::vector<float>& h, double hRate) {
        std::vector<double> levels;
        for (double hz = 200.0; hz <= 16000.0; hz *= std::pow (2.0, 1.0 / 3.0))
        {
            double sum = 0.0;
            for (int k = -2; k <= 2; ++k)
                sum += std::pow (10.0, magnitudeDb (h, hz * std::pow (2.0, k / 15.0), hRate) / 10.0);
            levels.push_back (10.0 * std::log10 (sum / 5.0));
        }
        return levels;
    };
    const auto deviation = [] (const std::vector<double>& a, const std::vector<double>& b) {
        double sum = 0.0;
        for (size_t i = 0; i < a.size(); ++i)
            sum += std::abs (a[i] - b[i]);
        return sum / static_cast<double> (a.size());
    };

    double interpolated = 0.0, nearestOnes = 0.0, worst = 0.0;
    int count = 0;
    for (std::size_t m = 0; m < full.size(); m += 7)
    {
        const float azimuth = full.azimuths[m], elevation = full.elevations[m];
        if (sparse (azimuth, elevation) || elevation < -40.0f || elevation > 80.0f)
            continue;
        rig.engine.reset();
        rig.render (impulse (2048, 100), nullptr, heldAt (azimuth, elevation));
        std::size_t nearest = 0;
        double closest = 360.0;
        for (std::size_t k = 0; k < sparseSet->size(); ++k)
            if (const double d = gyrix::degreesBetween (gyrix::unitVector (azimuth, elevation), gyrix::unitVector (sparseSet->azimuths[k], sparseSet->elevations[k]));
                d < closest)
                closest = d, nearest = k;
        double ours = 0.0, theirs = 0.0;
        for (int ear = 0; ear < 2; ++ear)
        {
            const auto truth = bands (std::vector<float> (full.response (m, ear), full.response (m, ear) + full.taps), rate);
            ours += deviation (bands (ear == 0 ? rig.outL : rig.outR, rate), truth) / 2.0;
            theirs += deviation (bands (std::vector<float> (sparseSet->response (nearest, ear), sparseSet->response (nearest, ear) + full.taps), rate), truth) / 2.0;
        }
        EXPECT_LE (ours, 3.0) << azimuth << " degrees, " << elevation << " up";
        interpolated += ours;
        nearestOnes += theirs;
        worst = std::max (worst, ours);
        ++count;
    }
    ASSERT_GT (count, 40);
    std::printf ("[ %d directions the sparse copy lacks: %.2f dB from the full set's own on the sphere, %.2f dB from the nearest measurement; the worst %.2f dB ]\n",
                 count, interpolated / count, nearestOnes / count, worst);
    EXPECT_LT (interpolated, nearestOnes);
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

TEST (MeasuredHead, AHoleInASetPlaysTheNearestEdgeOfWhatItMeasured)
{
    // Below the default set's lowest ring, straight down included, and above a set with no
    // top: a direction plays the nearest point of the measured region's edge, a point on an
    // arc between two measurements of the edge ring, as a direction there would.
    const auto render = [] (const std::shared_ptr<const gyrix::MeasuredSet>& set, float azimuth, float elevation) {
        MeasuredRig rig (set, 48000.0);
        rig.render (sine (700.0, 0.2, 48000.0), nullptr, heldAt (azimuth, elevation));
        return std::pair (rig.outL, rig.outR);
    };
    const auto differenceDb = [] (const std::pair<std::vector<float>, std::vector<float>>& a, const std::pair<std::vector<float>, std::vector<float>>& b) {
        std::vector<float> d (a.first.size());
        for (size_t i = 0; i < d.size(); ++i)
            d[i] = std::max (std::abs (a.first[i] - b.first[i]), std::abs (a.second[i] - b.second[i]));
        return energyDb (d) - std::max (energyDb (b.first), energyDb (b.second));
    };
    const auto set = defaultSet();
    const auto noTop = subsetOf (*set, [] (float, float e) { return e <= 40.0f; });
    struct Case { const char* what; std::shared_ptr<const gyrix::MeasuredSet> set; float azimuth, elevation, edge; };
    const Case cases[] = {
        { "70 degrees down on the right", set, 90.0f, -70.0f, -40.0f },
        { "straight down", set, 10.0f, -90.0f, -40.0f },
        { "behind, 55 degrees down", set, 200.0f, -55.0f, -40.0f },
        { "75 degrees up where nothing is above 40", noTop, 90.0f, 75.0f, 40.0f },
    };
    for (const auto& c : cases)
    {
        const gyrix::SphereTriangulation sphere (c.set->azimuths, c.set->elevations);
        const auto place = sphere.place (gyrix::unitVector (c.azimuth, c.elevation));
        for (size_t i = 0; i < 3; ++i)
            if (place.weights[i] > 0.0f)
                EXPECT_EQ (c.set->elevations[place.measurements[i]], c.edge) << c.what << ": the edge ring's measurements";
        const auto edge = weightedDirection (*c.set, place).normalised();
        const auto there = render (c.set, static_cast<float> (gyrix::azimuthOf (edge)), static_cast<float> (gyrix::elevationOf (edge)));
        const auto here = render (c.set, c.azimuth, c.elevation);
        EXPECT_LT (differenceDb (here, there), -100.0) << c.what << ": as the nearest point of the edge, "
                                                         << gyrix::azimuthOf (edge) << " degrees, " << gyrix::elevationOf (edge) << " up";
        EXPECT_GT (energyDb (here.first) + energyDb (here.second), energyDb (there.first) + energyDb (there.second) - 0.01) << c.what << ": never silence";
    }

    // A set measured on the plane alone plays the plane, whatever the elevation.
    const auto plane = subsetOf (*set, [] (float, float e) { return e == 0.0f; });
    EXPECT_EQ (render (plane, 30.0f, 45.0f), render (plane, 30.0f, 0.0f));
}
