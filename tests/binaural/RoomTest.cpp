// A room round the listener: its images where the room's geometry puts them, its tail
// decaying at the room's reverberation time per octave band (Schroeder's integration), as
// coherent between the ears as a diffuse field at this head, the direct sound falling with
// distance against a tail that does not, and no click as the source moves, the head turns
// and the room changes. OFF plays the head without a room, bit for bit.

#include "CubeCorners.h"
#include "ImageSources.h"
#include "MeasuredHeadFixtures.h"
#include "RoomTail.h"
#include "Rooms.h"
#include "SphereTriangulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>

using namespace measured_fixtures;

namespace
{
constexpr double rate = 48000.0;

int roomIndex (const char* name)
{
    for (int i = 0; i < gyrix::numRooms; ++i)
        if (std::string (gyrix::roomName (i)) == name)
            return i;
    return -1;
}

/** An impulse through the head held at a direction and distance in a room, the listener's
    head turned by `yaw` degrees to the right: both ears. */
std::array<std::vector<float>, 2> roomImpulse (int room, float azimuth, float distance, double seconds, float elevation = 0.0f, double yaw = 0.0)
{
    MeasuredRig rig (defaultSet(), rate, gyrix::MeasuredHead::Equalisation::diffuseField);
    TurnedHead turned (*rig.head, gyrix::turnOf ({ yaw, 0.0, 0.0 }));
    if (yaw != 0.0)
    {
        rig.engine.setHead (&turned);
        rig.engine.prepare (rate, 512);
    }
    auto p = heldAt (azimuth, elevation);
    p.room = room;
    p.distance = distance;
    rig.render (impulse (static_cast<size_t> (seconds * rate), 1000), nullptr, p);
    for (auto* ear : { &rig.outL, &rig.outR })
        ear->erase (ear->begin(), ear->begin() + 1000);
    return { rig.outL, rig.outR };
}

/** An octave band of a signal: second-order band-passes, two forwards and two backwards. */
std::vector<double> octaveBand (const std::vector<float>& x, double hz)
{
    const double w = 2.0 * M_PI * hz / rate, q = std::sqrt (2.0), alpha = std::sin (w) / (2.0 * q);
    const double b0 = alpha, b2 = -alpha, a0 = 1.0 + alpha, a1 = -2.0 * std::cos (w), a2 = 1.0 - alpha;
    // Forwards, then backwards over the reversed signal: the band's own ringing on both
    // sides of each sound rather than after it, as the decay's measure wants.
    std::vector<double> y (x.begin(), x.end());
    for (int pass = 0; pass < 4; ++pass)
    {
        if (pass == 2)
            std::reverse (y.begin(), y.end());
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (auto& v : y)
        {
            const double in = v;
            const double out = (b0 * in + b2 * x2 - a1 * y1 - a2 * y2) / a0;
            x2 = x1, x1 = in, y2 = y1, y1 = out;
            v = out;
        }
    }
    std::reverse (y.begin(), y.end());
    return y;
}

/** The reverberation time of an impulse response by Schroeder's backward integration: the
    decay from -5 to -35 dB, times two (T30, ISO 3382-1). */
double schroederSeconds (const std::vector<double>& h)
{
    std::vector<double> remaining (h.size() + 1, 0.0);
    for (size_t i = h.size(); i-- > 0;)
        remaining[i] = remaining[i + 1] + h[i] * h[i];
    const double total = remaining[0];
    double at5 = -1, at35 = -1;
    for (size_t i = 0; i < h.size(); ++i)
    {
        const double db = 10.0 * std::log10 (remaining[i] / total);
        if (at5 < 0 && db <= -5.0)
            at5 = static_cast<double> (i);
        if (at35 < 0 && db <= -35.0)
        {
            at35 = static_cast<double> (i);
            break;
        }
    }
    return (at35 - at5) / rate * 2.0;
}
} // namespace

TEST (Room, TheImagesLieWhereTheRoomsGeometryPutsThem)
{
    // A source 2 m ahead of the listener in the studio: the floor's image straight below it
    // by twice the listener's height, the back wall's behind the listener, the first
    // reflections' delays after the direct sound those of their paths.
    const auto& studio = gyrix::roomAt (roomIndex ("STUDIO"));
    const auto pattern = gyrix::imagePattern (studio, 2);
    EXPECT_EQ (pattern.count, 6 + 18) << "six first reflections and eighteen second";
    const gyrix::Vec3 source { 2.0, 0.0, 0.0 };
    bool floorSeen = false, backSeen = false;
    for (int k = 0; k < pattern.count; ++k)
    {
        const auto& image = pattern.images[static_cast<size_t> (k)];
        const auto at = gyrix::imageOffset (studio, image, source);
        if (image.order == 1 && image.nz == -1)
        {
            floorSeen = true;
            EXPECT_NEAR (at.x, 2.0, 1e-9);
            EXPECT_NEAR (at.z, -2.0 * studio.listenerZ, 1e-9) << "the floor's image, below";
            EXPECT_LT (gyrix::elevationOf (at), -30.0) << "heard from below";
            EXPECT_NEAR (image.gain[3], std::sqrt (1.0 - studio.floor[3]), 1e-6);
        }
        if (image.order == 1 && image.nx == -1)
        {
            backSeen = true;
            EXPECT_NEAR (at.x, -2.0 * studio.listenerX - 2.0, 1e-9) << "the back wall's image, behind";
            EXPECT_NEAR (std::abs (gyrix::azimuthOf (at) - 180.0), 0.0, 1e-6) << "heard from behind";
        }
    }
    EXPECT_TRUE (floorSeen && backSeen);

    // Rendered, the floor's reflection arrives after the direct sound by its path's delay.
    const auto withRoom = roomImpulse (roomIndex ("STUDIO"), 0.0f, 2.0f, 0.2);
    const auto without = roomImpulse (0, 0.0f, 2.0f, 0.2);
    std::vector<float> room (withRoom[0].size());
    for (size_t i = 0; i < room.size(); ++i)
        room[i] = (withRoom[0][i] - without[0][i]) + (withRoom[1][i] - without[1][i]);
    const double floorPath = std::sqrt (2.0 * 2.0 + 4.0 * studio.listenerZ * studio.listenerZ);
    const auto expected = static_cast<size_t> (std::lround ((floorPath - 2.0) / 343.0 * rate));
    const auto firstLoud = [] (const std::vector<float>& s) {
        float peak = 0.0f;
        for (const float v : s)
            peak = std::max (peak, std::abs (v));
        size_t at = 0;
        while (at < s.size() && std::abs (s[at]) < 0.1f * peak)
            ++at;
        return at;
    };
    std::vector<float> directBoth (without[0].size());
    for (size_t i = 0; i < directBoth.size(); ++i)
        directBoth[i] = without[0][i] + without[1][i];
    const auto after = static_cast<long> (firstLoud (room)) - static_cast<long> (firstLoud (directBoth));
    std::printf ("[ the first reflection heard %ld samples after the direct sound (the floor's path: %zu) ]\n", after, expected);
    // Heard from the cube's corners round the floor's direction, each through its own
    // response and its ears' delays there: within half a millisecond.
    EXPECT_NEAR (static_cast<double> (after), static_cast<double> (expected), 0.0005 * rate) << "the nearest image, the floor's, first";

    // The reflections stay in the room as the tracked head turns: the floor's, ahead and
    // below, is heard alike in both ears by a head facing it, at the left ear by a head
    // turned a quarter to the right, at the right ear by one turned to the left.
    for (const auto& [yaw, side] : { std::pair (0.0, 0), std::pair (90.0, -1), std::pair (-90.0, 1) })
    {
        const auto turnedRoom = roomImpulse (roomIndex ("STUDIO"), 0.0f, 2.0f, 0.2, 0.0f, yaw);
        const auto turnedDirect = roomImpulse (0, 0.0f, 2.0f, 0.2, 0.0f, yaw);
        std::array<std::vector<float>, 2> reflections;
        std::vector<float> both (turnedRoom[0].size());
        for (size_t ear = 0; ear < 2; ++ear)
        {
            reflections[ear].resize (both.size());
            for (size_t i = 0; i < both.size(); ++i)
                reflections[ear][i] = turnedRoom[ear][i] - turnedDirect[ear][i];
        }
        for (size_t i = 0; i < both.size(); ++i)
            both[i] = reflections[0][i] + reflections[1][i];
        const auto at = firstLoud (both);
        std::array<double, 2> energy { 1e-30, 1e-30 };
        for (size_t ear = 0; ear < 2; ++ear)
            for (size_t i = at > 8 ? at - 8 : 0; i < at + 48 && i < both.size(); ++i)
                energy[ear] += static_cast<double> (reflections[ear][i]) * reflections[ear][i];
        const double rightOverLeft = 10.0 * std::log10 (energy[1] / energy[0]);
        std::printf ("[ the floor's reflection with the head turned %+.0f degrees: %+.1f dB right against left ]\n", yaw, rightOverLeft);
        if (side == 0)
            EXPECT_LT (std::abs (rightOverLeft), 2.0) << yaw;
        else
            EXPECT_GT (side * rightOverLeft, 6.0) << yaw;
    }
}

TEST (Room, AReflectionFromTheCubesCornersAgainstItsOwnResponse)
{
    // What a reflection from a direction sounds like heard from the cube's corners, as the
    // room plays it, against the set's own response there (each ear, per third octave from
    // 200 Hz to 16 kHz), over directions all round: the price of eight responses for every
    // reflection instead of one each.
    MeasuredRig rig (defaultSet(), rate, gyrix::MeasuredHead::Equalisation::diffuseField);
    const auto responseAt = [&rig] (const gyrix::Vec3& d) {
        rig.engine.reset();
        rig.render (impulse (2048, 100), nullptr, heldAt (static_cast<float> (gyrix::azimuthOf (d)), static_cast<float> (gyrix::elevationOf (d))));
        return std::array<std::vector<float>, 2> { rig.outL, rig.outR };
    };
    std::array<std::array<std::vector<float>, 2>, gyrix::cubeCorners> corners;
    for (int k = 0; k < gyrix::cubeCorners; ++k)
        corners[static_cast<size_t> (k)] = responseAt (gyrix::cubeCorner (k));
    const auto bandsOf = [] (const std::vector<float>& h) {
        std::vector<std::complex<double>> x (8192);
        for (size_t i = 0; i < h.size() && i < x.size(); ++i)
            x[i] = h[i];
        testing_support::fft (x);
        std::vector<double> bands;
        for (double hz = 200.0; hz <= 16000.0 * 1.01; hz *= std::pow (2.0, 1.0 / 3.0))
        {
            double e = 1e-30;
            for (size_t k = 1; k < x.size() / 2; ++k)
                if (const double f = static_cast<double> (k) * rate / x.size(); f >= hz * std::pow (2.0, -1.0 / 6.0) && f < hz * std::pow (2.0, 1.0 / 6.0))
                    e += std::norm (x[k]);
            bands.push_back (10.0 * std::log10 (e));
        }
        return bands;
    };
    double sum = 0.0, worstMean = 0.0, levelDifference = 0.0;
    int count = 0, directions = 0;
    for (const double elevation : { -30.0, 0.0, 30.0, 60.0 })
        for (double azimuth = 0.0; azimuth < 360.0; azimuth += 30.0)
        {
            const auto d = gyrix::unitVector (azimuth, elevation);
            const auto own = responseAt (d);
            const auto shares = gyrix::cubeCornerShares (d);
            double here = 0.0;
            int bands = 0;
            std::array<double, 2> ownLevel {}, blendLevel {};
            for (size_t ear = 0; ear < 2; ++ear)
            {
                std::vector<float> blend (own[ear].size(), 0.0f);
                for (size_t k = 0; k < corners.size(); ++k)
                    for (size_t i = 0; i < blend.size(); ++i)
                        blend[i] += shares[k] * corners[k][ear][i];
                const auto a = bandsOf (own[ear]), b = bandsOf (blend);
                for (size_t i = 0; i < a.size(); ++i)
                    here += std::abs (a[i] - b[i]), ++bands;
                ownLevel[ear] = energyDb (own[ear]);
                blendLevel[ear] = energyDb (blend);
            }
            sum += here, count += bands, ++directions;
            worstMean = std::max (worstMean, here / bands);
            levelDifference += std::abs ((ownLevel[1] - ownLevel[0]) - (blendLevel[1] - blendLevel[0]));
        }
    const double mean = sum / count;
    std::printf ("[ a reflection from the corners against its own response: %.1f dB per third octave and ear on average, %.1f at the worst "
                 "direction; the level between the ears %.1f dB apart on average ]\n",
                 mean, worstMean, levelDifference / directions);
    // Coarser than a response of its own, as eight speakers round the head are; what it must
    // keep is the side and the level a reflection comes from.
    EXPECT_LT (mean, 6.0);
    EXPECT_LT (levelDifference / directions, 6.0);
}

TEST (Room, TheTailDecaysAtTheRoomsReverberationTimePerBand)
{
    for (const char* name : { "STUDIO", "LIVING ROOM", "CONCERT HALL" })
    {
        SCOPED_TRACE (name);
        const int index = roomIndex (name);
        const auto& room = gyrix::roomAt (index);
        // The room's own response: with it, less without it.
        const double seconds = 1.6 * gyrix::MeasuredHead::roomTailSamples (index, rate) / rate + 0.2;
        auto ears = roomImpulse (index, 30.0f, 1.4f, seconds);
        const auto direct = roomImpulse (0, 30.0f, 1.4f, seconds);
        for (size_t i = 0; i < ears[0].size(); ++i)
            ears[0][i] -= direct[0][i];
        double worst = 0.0;
        std::string line;
        for (int band = 0; band < gyrix::roomBands; ++band)
        {
            const double hz = gyrix::roomBandHz[static_cast<size_t> (band)];
            const double measured = schroederSeconds (octaveBand (ears[0], hz));
            const double wanted = gyrix::reverberationTime (room, band);
            worst = std::max (worst, std::abs (measured / wanted - 1.0));
            char text[64];
            std::snprintf (text, sizeof (text), " %.0f Hz %.3f/%.3f", hz, measured, wanted);
            line += text;
        }
        gyrix::RoomTail designed;
        designed.prepare (room, rate);
        std::string design;
        for (const double hz : gyrix::roomBandHz)
        {
            char text[32];
            std::snprintf (text, sizeof (text), " %.2f", -60.0 / designed.decayDbPerSecondAt (hz));
            design += text;
        }
        std::printf ("[ %s: T30 against Eyring's, seconds:%s; the tail's design:%s ]\n", name, line.c_str(), design.c_str());
        EXPECT_LE (worst, 0.10) << "within 10 % in every octave band";
    }
}

namespace
{
/** Interaural coherence per third octave of two signals: |cross| / sqrt (left power x right power), averaged over half-overlapping blocks. */
std::vector<double> coherence (const std::vector<float>& l, const std::vector<float>& r, size_t from, size_t to, const std::vector<double>& centres)
{
    constexpr size_t size = 4096;
    std::vector<std::complex<double>> sxy (size / 2 + 1), a (size), b (size);
    std::vector<double> sxx (size / 2 + 1), syy (size / 2 + 1);
    for (size_t start = from; start + size <= to; start += size / 2)
    {
        for (size_t i = 0; i < size; ++i)
        {
            const double w = 0.5 - 0.5 * std::cos (2.0 * M_PI * static_cast<double> (i) / size);
            a[i] = l[start + i] * w;
            b[i] = r[start + i] * w;
        }
        testing_support::fft (a);
        testing_support::fft (b);
        for (size_t k = 0; k <= size / 2; ++k)
        {
            sxy[k] += a[k] * std::conj (b[k]);
            sxx[k] += std::norm (a[k]);
            syy[k] += std::norm (b[k]);
        }
    }
    std::vector<double> out;
    for (const double hz : centres)
    {
        std::complex<double> c;
        double x = 0, y = 0;
        for (size_t k = 1; k <= size / 2; ++k)
            if (const double f = static_cast<double> (k) * rate / size; f >= hz * std::pow (2.0, -1.0 / 6.0) && f < hz * std::pow (2.0, 1.0 / 6.0))
                c += sxy[k], x += sxx[k], y += syy[k];
        out.push_back (c.real() / std::sqrt (std::max (x * y, 1e-300)));
    }
    return out;
}
} // namespace

TEST (Room, TheTailIsAsCoherentBetweenTheEarsAsADiffuseFieldAtThisHead)
{
    // The diffuse field at this head: every measured direction's pair summed, each weighted
    // by its solid angle, the real part of their cross spectrum against their powers.
    const auto set = defaultSet();
    const gyrix::SphereTriangulation sphere (set->azimuths, set->elevations);
    const auto weights = sphere.solidAngles();
    std::vector<double> centres;
    for (double hz = 100.0; hz <= 16000.0 * 1.01; hz *= std::pow (2.0, 1.0 / 3.0))
        centres.push_back (hz);
    MeasuredRig rig (set, rate, gyrix::MeasuredHead::Equalisation::diffuseField);
    std::vector<std::complex<double>> cross (centres.size());
    std::vector<double> left (centres.size()), right (centres.size());
    for (size_t m = 0; m < set->size(); ++m)
    {
        if (! (weights[m] > 0.0))
            continue;
        rig.engine.reset();
        rig.render (impulse (4096, 100), nullptr, heldAt (set->azimuths[m], set->elevations[m]));
        std::vector<std::complex<double>> a (8192), b (8192);
        for (size_t i = 0; i < 4096; ++i)
            a[i] = rig.outL[i], b[i] = rig.outR[i];
        testing_support::fft (a);
        testing_support::fft (b);
        for (size_t c = 0; c < centres.size(); ++c)
            for (size_t k = 1; k <= 4096; ++k)
                if (const double f = static_cast<double> (k) * rate / 8192; f >= centres[c] * std::pow (2.0, -1.0 / 6.0) && f < centres[c] * std::pow (2.0, 1.0 / 6.0))
                {
                    cross[c] += weights[m] * a[k] * std::conj (b[k]);
                    left[c] += weights[m] * std::norm (a[k]);
                    right[c] += weights[m] * std::norm (b[k]);
                }
    }

    // The concert hall's tail after an impulse from the front, from when the early part
    // has gone, its decay made up for (at about the hall's reverberation time) so that
    // its whole length counts: a third octave at 500 Hz over a tail that fades as it
    // does would hold too few independent values for the measure to hold still.
    const int hall = roomIndex ("CONCERT HALL");
    auto ears = roomImpulse (hall, 0.0f, 1.4f, 3.0);
    for (auto& ear : ears)
        for (size_t i = 0; i < ear.size(); ++i)
            ear[i] *= static_cast<float> (std::exp (6.91 * static_cast<double> (i) / rate / 2.0));
    const auto tail = coherence (ears[0], ears[1], static_cast<size_t> (0.25 * rate), static_cast<size_t> (2.75 * rate), centres);
    double worst = 0.0, worstHz = 0.0;
    std::string line;
    for (size_t c = 0; c < centres.size(); ++c)
    {
        const double diffuse = cross[c].real() / std::sqrt (left[c] * right[c]);
        if (std::abs (tail[c] - diffuse) > worst)
            worst = std::abs (tail[c] - diffuse), worstHz = centres[c];
        char text[40];
        std::snprintf (text, sizeof (text), " %.0f:%.2f/%.2f", centres[c], tail[c], diffuse);
        line += text;
    }
    std::printf ("[ the tail's coherence against the diffuse field's, per third octave:%s; worst %.2f at %.0f Hz ]\n", line.c_str(), worst, worstHz);
    EXPECT_LE (worst, 0.15);
}

TEST (Room, TheDirectSoundFallsWithDistanceAndTheTailDoesNot)
{
    // In the club: the direct sound against the rest, each doubling of DISTANCE from 1 to 8 m.
    const int club = roomIndex ("CLUB");
    double last = 0.0;
    for (const float distance : { 1.0f, 2.0f, 4.0f, 8.0f })
    {
        const double seconds = 2.0;
        const auto withRoom = roomImpulse (club, 30.0f, distance, seconds);
        const auto direct = roomImpulse (0, 30.0f, distance, seconds);
        double d = 1e-30, r = 1e-30;
        for (size_t i = 0; i < direct[0].size(); ++i)
            for (int ear = 0; ear < 2; ++ear)
            {
                const double dv = direct[static_cast<size_t> (ear)][i], rv = withRoom[static_cast<size_t> (ear)][i] - dv;
                d += dv * dv, r += rv * rv;
            }
        const double drr = 10.0 * std::log10 (d / r);
        std::printf ("[ at %.0f m in the club, the direct sound %.1f dB above the rest ]\n", distance, drr);
        if (distance > 1.0f)
            EXPECT_NEAR (drr - last, -6.0, 1.5) << distance << " m";
        last = drr;
    }
}

TEST (Room, NoClickAsTheSourceMovesTheHeadTurnsOrTheRoomChanges)
{
    auto spin = heldAt (0.0f);
    spin.shape = static_cast<int> (gyrix::Shape::Spin);
    spin.sync = false;
    spin.rate = 4.0f;
    spin.room = roomIndex ("STUDIO");
    auto flyBy = spin;
    flyBy.shape = static_cast<int> (gyrix::Shape::Triangle);
    flyBy.rate = 0.25f;
    flyBy.path = 2;
    flyBy.reach = 8.0f;
    flyBy.doppler = true;
    flyBy.room = roomIndex ("CLUB");
    for (const auto& [what, p] : { std::pair ("SPIN at 4 Hz in the studio", spin), std::pair ("a fly-by with DOPPLER in the club", flyBy) })
    {
        gyrix::MeasuredHead measured (defaultSet());
        const double above = clickMeasure (p, &measured);
        std::printf ("[ %s: %.1f dB above 6 kHz ]\n", what, above);
        EXPECT_LT (above, -80.0) << what;
    }
    {
        // The tracked head shaking, 60 degrees either way twice a second, a source held in the
        // studio: the reflections stay in the room as the head turns under them.
        gyrix::MeasuredHead measured (defaultSet());
        TurnedHead shaking (measured, [] (double frames) { return gyrix::turnOf ({ 60.0 * std::sin (2.0 * M_PI * 2.0 * frames / rate), 0.0, 0.0 }); });
        auto held = heldAt (30.0f);
        held.room = roomIndex ("STUDIO");
        const double turning = clickMeasure (held, &shaking);
        std::printf ("[ the head shaking in the studio: %.1f dB above 6 kHz ]\n", turning);
        EXPECT_LT (turning, -80.0);
    }
    gyrix::MeasuredHead measured (defaultSet());
    const double changing = clickMeasure (
        [&] (double seconds) {
            auto p = heldAt (30.0f);
            p.room = static_cast<int> (seconds * 2.0) % gyrix::numRooms;
            return p;
        },
        &measured);
    std::printf ("[ the room changed every half second: %.1f dB above 6 kHz ]\n", changing);
    EXPECT_LT (changing, -80.0);
}
