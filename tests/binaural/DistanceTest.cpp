// Sources at a distance and on paths: the level by the inverse distance law beyond the
// set's distance, the air's loss, a rigid sphere's near field nearer than it, a tilted loop
// over the head, a line's level, Doppler's pitch, and no clicks along any path.

#include "MeasuredHeadFixtures.h"
#include "AirAbsorption.h"
#include "NearField.h"
#include "PathGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>

using namespace measured_fixtures;

namespace
{
constexpr double rate = 48000.0;

/** Where frames put a source, frame by frame: the engine's lanes, set by hand. */
struct Placed
{
    float theta = 0.0f, axis = 0.0f, tilt = 0.0f, elevation = 0.0f, distance = 1.4f, reach = 3.0f;
    gyrix::Path path = gyrix::Path::circle;
    bool doppler = false;
};

/** A mono input through a head, the frames placed as `at` says, its latency taken back. */
std::array<std::vector<float>, 2> renderPlaced (gyrix::MeasuredHead& head, const std::vector<float>& x, const std::function<Placed (size_t frame)>& at)
{
    const auto latency = static_cast<size_t> (head.latency());
    std::array<std::vector<float>, 2> out { std::vector<float> (x.size() + latency), std::vector<float> (x.size() + latency) };
    gyrix::Frames f {};
    for (size_t start = 0; start < out[0].size(); start += gyrix::chunkSize)
    {
        const int m = static_cast<int> (std::min<size_t> (gyrix::chunkSize, out[0].size() - start));
        for (int i = 0; i < m; ++i)
        {
            const auto p = at (start + static_cast<size_t> (i));
            f.xL[i] = f.xR[i] = start + static_cast<size_t> (i) < x.size() ? x[start + static_cast<size_t> (i)] : 0.0f;
            f.theta[i] = p.theta, f.axis[i] = p.axis, f.tilt[i] = p.tilt, f.elevation[i] = p.elevation;
            f.distance[i] = p.distance, f.reach[i] = p.reach;
            f.halfWidth[i] = 0.0f, f.mix[i] = 1.0f, f.output[i] = 1.0f, f.depth[i] = 0.0f, f.rearNepers[i] = 0.0f;
            f.path = static_cast<int> (p.path);
            f.doppler = p.doppler;
        }
        gyrix::padLanes (f, m, (m + 3) & ~3);
        head.render (f, m, false, false);
        std::copy (f.outL, f.outL + m, out[0].begin() + static_cast<std::ptrdiff_t> (start));
        std::copy (f.outR, f.outR + m, out[1].begin() + static_cast<std::ptrdiff_t> (start));
    }
    for (auto& ear : out)
        ear.erase (ear.begin(), ear.begin() + static_cast<std::ptrdiff_t> (latency));
    return out;
}

double levelDb (const std::vector<float>& s, size_t from, size_t to)
{
    double sum = 1e-30;
    for (size_t i = from; i < to; ++i)
        sum += static_cast<double> (s[i]) * s[i];
    return 10.0 * std::log10 (sum / static_cast<double> (to - from));
}

/** Both ears' level of a tone held still: the second half second of a second. */
std::array<double, 2> heldLevels (gyrix::MeasuredHead& head, double hz, const Placed& p)
{
    head.reset();
    const auto tone = sine (hz, 1.0, rate);
    const auto out = renderPlaced (head, tone, [&p] (size_t) { return p; });
    return { levelDb (out[0], tone.size() / 2, tone.size()), levelDb (out[1], tone.size() / 2, tone.size()) };
}

/** The level difference between the ears of a rigid sphere's surface points facing a source
    and facing away from it, dB: the sum over spherical harmonics written out with the
    standard library's spherical Bessel functions, independently of the head's own
    recurrences. */
double sphereIldDb (double distance, double hz)
{
    const double a = gyrix::NearField::headRadius, k = 2.0 * M_PI * hz / 343.0;
    const auto h = [] (unsigned n, double x) { return std::complex<double> (std::sph_bessel (n, x), std::sph_neumann (n, x)); };
    const auto dh = [&h] (unsigned n, double x) { return n == 0 ? -h (1, x) : h (n - 1, x) - static_cast<double> (n + 1) / x * h (n, x); };
    std::complex<double> facing, away;
    for (unsigned n = 0; n < 80; ++n)
    {
        const auto t = static_cast<double> (2 * n + 1) * h (n, k * distance) / dh (n, k * a);
        facing += t;                                      // P_n (1) = 1
        away += (n % 2 == 0 ? 1.0 : -1.0) * t;            // P_n (-1)
    }
    return 20.0 * std::log10 (std::abs (facing) / std::abs (away));
}

/** The frequency of a tone over a stretch, from its rising zero crossings. */
double frequencyOf (const std::vector<float>& s, size_t from, size_t to)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i)
        if (s[i - 1] < 0.0f && s[i] >= 0.0f)
        {
            const double at = static_cast<double> (i - 1) + static_cast<double> (s[i - 1]) / static_cast<double> (s[i - 1] - s[i]);
            if (first < 0.0)
                first = at;
            else
                ++crossings;
            last = at;
        }
    return crossings > 0 ? crossings / ((last - first) / rate) : 0.0;
}
} // namespace

TEST (Distance, BeyondTheSetsDistanceTheSoundFalls6dBADoublingAndTheAirTakesTheHighs)
{
    gyrix::MeasuredHead head (defaultSet(), true, gyrix::MeasuredHead::Equalisation::diffuseField);
    head.prepare (rate);
    const float r0 = head.setDistance();
    EXPECT_FLOAT_EQ (r0, 1.4f) << "the default set's own distance";
    Placed p;
    p.theta = p.axis = 30.0f;
    const auto at = [&] (double hz, float r) {
        p.distance = r;
        const auto l = heldLevels (head, hz, p);
        return 10.0 * std::log10 ((std::pow (10.0, l[0] / 10.0) + std::pow (10.0, l[1] / 10.0)) / 2.0);
    };
    const double there = at (500.0, r0);
    for (const int doublings : { 1, 2, 3 })
    {
        const double fall = at (500.0, r0 * static_cast<float> (1 << doublings)) - there;
        EXPECT_NEAR (fall, -6.02 * doublings, 0.1) << doublings << " doublings, at 500 Hz";
    }
    // The air beyond the inverse distance law, at 8 kHz: ISO 9613-1's 0.105 dB a metre.
    const double high = at (8000.0, r0);
    for (const float r : { 10.0f, 20.0f })
    {
        const double air = at (8000.0, r) - high - 20.0 * std::log10 (r0 / r);
        const double iso = -gyrix::airAbsorptionDbPerMetre (8000.0) * (r - r0);
        std::printf ("[ at %.0f m, the air takes %.2f dB at 8 kHz (ISO 9613-1: %.2f) ]\n", r, -air, -iso);
        EXPECT_NEAR (air, iso, 0.3) << r << " m";
    }
}

TEST (Distance, NearerTheLevelDifferenceBetweenTheEarsGrowsAsARigidSpheresDoes)
{
    gyrix::MeasuredHead head (defaultSet(), true, gyrix::MeasuredHead::Equalisation::diffuseField);
    head.prepare (rate);
    const float r0 = head.setDistance();
    Placed p;
    p.theta = p.axis = 90.0f; // the right ear faces it
    for (const float r : { 0.25f, 0.5f })
    {
        double worst = 0.0;
        for (double hz = 200.0; hz <= 3000.0 * 1.01; hz *= std::pow (2.0, 1.0 / 3.0))
        {
            p.distance = r0;
            const auto far = heldLevels (head, hz, p);
            p.distance = r;
            const auto near = heldLevels (head, hz, p);
            const double grew = (near[1] - near[0]) - (far[1] - far[0]);
            const double sphere = sphereIldDb (r, hz) - sphereIldDb (r0, hz);
            worst = std::max (worst, std::abs (grew - sphere));
            if (std::abs (hz - 200.0) < 1.0)
                std::printf ("[ at %.2f m and 200 Hz, the ears %.1f dB further apart than at %.1f m (the sphere: %.1f) ]\n", r, grew, r0, sphere);
        }
        std::printf ("[ at %.2f m, within %.2f dB of the sphere's from 200 Hz to 3 kHz ]\n", r, worst);
        EXPECT_LE (worst, 1.5) << r << " m";
    }
}

TEST (Distance, TiltedNinetyAQuarterTurnIsStraightOverheadAsTheSetMeasuredIt)
{
    // A quarter of SPIN's turn from its axis, on a path tilted 90 degrees: the set's own
    // overhead measurement, as a source placed straight up without a path.
    gyrix::MeasuredHead tilted (defaultSet()), up (defaultSet());
    tilted.prepare (rate);
    up.prepare (rate);
    const auto click = impulse (4096, 200);
    Placed overhead;
    overhead.theta = 90.0f, overhead.tilt = 90.0f;
    Placed straightUp;
    straightUp.elevation = 90.0f;
    const auto a = renderPlaced (tilted, click, [&] (size_t) { return overhead; });
    const auto b = renderPlaced (up, click, [&] (size_t) { return straightUp; });
    for (int ear = 0; ear < 2; ++ear)
        EXPECT_LT (testing_support::maxAbsDifference (a[static_cast<size_t> (ear)], b[static_cast<size_t> (ear)]), 1e-6f) << "ear " << ear;
}

TEST (Distance, OnALineTheLevelFollowsTheLinesDistance)
{
    gyrix::MeasuredHead onLine (defaultSet()), onCircle (defaultSet());
    onLine.prepare (rate);
    onCircle.prepare (rate);
    for (const float offset : { 30.0f, 60.0f, 75.0f })
    {
        Placed p;
        p.theta = offset;
        p.reach = 10.0f;
        const auto circle = heldLevels (onCircle, 500.0, p);
        p.path = gyrix::Path::line;
        const auto line = heldLevels (onLine, 500.0, p);
        const double expected = 20.0 * std::log10 (std::cos (offset * M_PI / 180.0));
        for (int ear = 0; ear < 2; ++ear)
            EXPECT_NEAR (line[static_cast<size_t> (ear)] - circle[static_cast<size_t> (ear)], expected, 0.35) << offset << " degrees, ear " << ear;
    }
}

TEST (Distance, DopplerBendsThePitchAsASoundThatTravelsDoes)
{
    // A source on a line that goes away (or comes near) at a steady speed: r = d + v t, its
    // direction acos (d / r) from the line's nearest point. Heard with DOPPLER, a 1 kHz
    // tone's pitch is c / (c + v) of what it is without, within a cent; without, it keeps
    // its pitch as the direction moves.
    const auto tone = sine (1000.0, 0.9, rate);
    for (const double v : { 20.0, -20.0, 5.0 })
    {
        const double d = 2.0, start = v > 0.0 ? d : 19.5;
        const auto placedAt = [&] (bool doppler) {
            return [=] (size_t frame) {
                Placed p;
                const double r = std::max (d, start + v * static_cast<double> (frame) / rate);
                p.theta = static_cast<float> (std::acos (d / r) * 180.0 / M_PI);
                p.path = gyrix::Path::line;
                p.distance = static_cast<float> (d);
                p.reach = 10.0f;
                p.doppler = doppler;
                return p;
            };
        };
        gyrix::MeasuredHead still (defaultSet()), travelling (defaultSet());
        still.prepare (rate);
        travelling.prepare (rate);
        const auto without = renderPlaced (still, tone, placedAt (false));
        const auto with = renderPlaced (travelling, tone, placedAt (true));
        const auto from = static_cast<size_t> (0.25 * rate), to = static_cast<size_t> (0.75 * rate);
        const double cents = 1200.0 * std::log2 (frequencyOf (with[0], from, to) / frequencyOf (without[0], from, to));
        const double expected = 1200.0 * std::log2 (343.0 / (343.0 + v));
        std::printf ("[ at %+.0f m/s: %+.2f cents (c / (c + v): %+.2f) ]\n", v, cents, expected);
        EXPECT_NEAR (cents, expected, 1.0) << v << " m/s";
    }

    // Faster than sound: the line is read ever forwards, at a tenth of the speed at least.
    gyrix::MeasuredHead head (defaultSet());
    head.prepare (rate);
    const auto out = renderPlaced (head, tone, [] (size_t frame) {
        Placed p;
        const double r = 2.0 + 1000.0 * static_cast<double> (frame) / rate;
        p.theta = static_cast<float> (std::acos (2.0 / std::min (r, 20.0)) * 180.0 / M_PI);
        p.path = gyrix::Path::line;
        p.distance = 2.0f;
        p.reach = 10.0f;
        p.doppler = true;
        return p;
    });
    EXPECT_TRUE (std::all_of (out[0].begin(), out[0].end(), [] (float s) { return std::isfinite (s); }));
    const double slowest = frequencyOf (out[0], static_cast<size_t> (0.005 * rate), static_cast<size_t> (0.015 * rate));
    EXPECT_GT (slowest, 90.0) << "at most ten times lower: a limited speed, never a delay read backwards";
}

TEST (Distance, NoPathClicks)
{
    auto spin = heldAt (0.0f);
    spin.shape = static_cast<int> (gyrix::Shape::Spin);
    spin.sync = false;
    spin.rate = 20.0f;
    auto ellipse = spin;
    ellipse.path = static_cast<int> (gyrix::Path::ellipse);
    ellipse.reach = 10.0f;
    auto line = spin;
    line.shape = static_cast<int> (gyrix::Shape::Triangle);
    line.rate = 2.0f;
    line.path = static_cast<int> (gyrix::Path::line);
    line.reach = 10.0f;
    auto loop = spin;
    loop.tilt = 90.0f;
    loop.rate = 5.0f;
    auto near = ellipse;
    near.distance = 0.3f;
    near.rate = 5.0f;
    auto travelling = ellipse;
    travelling.rate = 0.25f;
    travelling.doppler = true;
    auto flyBy = line;
    flyBy.rate = 0.1f;
    flyBy.doppler = true;
    const std::pair<const char*, gyrix::Params> cases[] = {
        { "SPIN at 20 Hz on an ELLIPSE at REACH 10", ellipse }, { "a LINE swept at 2 Hz", line },     { "TILT 90, SPIN at 5 Hz", loop },
        { "an ELLIPSE from 0.3 m, SPIN at 5 Hz", near },        { "DOPPLER on an ELLIPSE at REACH 10, 0.25 Hz", travelling },
        { "DOPPLER on a LINE at REACH 10 swept at 0.1 Hz", flyBy },
    };
    for (const auto& [what, p] : cases)
    {
        gyrix::MeasuredHead measured (defaultSet());
        const double above = clickMeasure (p, &measured);
        std::printf ("[ %s: %.1f dB above 6 kHz ]\n", what, above);
        EXPECT_LT (above, -80.0) << what;
    }

    // Faster still, what the sphere's triangles and the limit to sound's speed allow:
    // straight over the head 20 times a second, the response moves from one block to the
    // next across the set's sparse top; an ELLIPSE spun at 20 Hz with DOPPLER goes faster
    // than sound, and its pitch is held to the limit. Neither clicks.
    auto overhead = loop;
    overhead.rate = 20.0f;
    auto supersonic = ellipse;
    supersonic.doppler = true;
    for (const auto& [what, p] : { std::pair ("TILT 90, SPIN at 20 Hz", overhead), std::pair ("DOPPLER on an ELLIPSE at 20 Hz", supersonic) })
    {
        gyrix::MeasuredHead measured (defaultSet());
        const double above = clickMeasure (p, &measured);
        std::printf ("[ %s: %.1f dB above 6 kHz ]\n", what, above);
        EXPECT_LT (above, -60.0) << what;
    }

    // Changing the path as it plays glides.
    gyrix::MeasuredHead measured (defaultSet());
    const double changing = clickMeasure (
        [&] (double seconds) {
            auto p = ellipse;
            p.rate = 1.0f;
            p.path = static_cast<int> (seconds) % 3;
            return p;
        },
        &measured);
    std::printf ("[ PATH changed every second: %.1f dB above 6 kHz ]\n", changing);
    EXPECT_LT (changing, -80.0);
}
