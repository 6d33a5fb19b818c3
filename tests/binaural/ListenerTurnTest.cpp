// The listener's turn: its angles, where a turned head hears a room direction, the
// directions of a chunk while the head turns, and the measured head rendering a turned
// head as it renders the same direction unturned.

#include "ListenerTurn.h"
#include "MeasuredHeadFixtures.h"

#include <gtest/gtest.h>

using namespace measured_fixtures;

namespace
{
double distanceDegrees (double az1, double el1, double az2, double el2)
{
    return gyrix::degreesBetween (gyrix::unitVector (az1, el1), gyrix::unitVector (az2, el2));
}
} // namespace

TEST (ListenerTurn, AnglesComeBackAsTheyWentIn)
{
    const gyrix::HeadAngles cases[] = {
        { 0, 0, 0 }, { 90, 0, 0 }, { -135, 0, 0 }, { 179.5, 0, 0 }, { 0, 30, 0 }, { 0, -60, 0 }, { 0, 0, 45 },
        { 0, 0, -170 }, { 40, -30, 10 }, { -100, 75, -50 }, { 12, 89, 0 },
    };
    for (const auto& a : cases)
    {
        const auto back = gyrix::anglesOf (gyrix::turnOf (a));
        EXPECT_NEAR (back.yaw, a.yaw, 1e-3) << a.yaw << " " << a.pitch << " " << a.roll;
        EXPECT_NEAR (back.pitch, a.pitch, 1e-3) << a.yaw << " " << a.pitch << " " << a.roll;
        EXPECT_NEAR (back.roll, a.roll, 1e-3) << a.yaw << " " << a.pitch << " " << a.roll;
    }
    EXPECT_TRUE (gyrix::turnOf ({}).isStraight());
}

TEST (ListenerTurn, ATurnedHeadHearsTheRoomTurnedTheOtherWay)
{
    // Room direction, head, and where the head hears it: azimuths clockwise from the front.
    struct Case
    {
        const char* what;
        gyrix::HeadAngles head;
        double roomAzimuth, roomElevation, heardAzimuth, heardElevation;
    };
    const Case cases[] = {
        { "ahead, head turned right: on the left", { 90, 0, 0 }, 0, 0, 270, 0 },
        { "ahead, head turned left: on the right", { -90, 0, 0 }, 0, 0, 90, 0 },
        { "behind, head turned right: on the right", { 90, 0, 0 }, 180, 0, 90, 0 },
        { "ahead, head tilted back: below", { 0, 30, 0 }, 0, 0, 0, -30 },
        { "above, head tilted forward: behind and up", { 0, -30, 0 }, 0, 90, 180, 60 },
        { "on the right, right ear down: above, the head's top towards it", { 0, 0, 90 }, 90, 0, 0, 90 },
        { "on the left, right ear down 30: below on the left", { 0, 0, 30 }, 270, 0, 270, -30 },
        { "ahead, turned right then tilted back: left and below", { 90, 20, 0 }, 0, 0, 270, 0 },
        { "on the right, turned right 90 then back 20: ahead and below", { 90, 20, 0 }, 90, 0, 0, -20 },
    };
    for (const auto& c : cases)
    {
        const auto heard = gyrix::heardFrom (gyrix::turnOf (c.head), gyrix::unitVector (c.roomAzimuth, c.roomElevation));
        EXPECT_LT (distanceDegrees (gyrix::azimuthOf (heard), gyrix::elevationOf (heard), c.heardAzimuth, c.heardElevation), 1e-3) << c.what;
    }
}

TEST (ListenerTurn, BetweenEndsExactlyAndGoesTheShorterWay)
{
    const auto a = gyrix::turnOf ({ 10, 0, 0 }), b = gyrix::turnOf ({ 50, 20, 0 });
    EXPECT_EQ (gyrix::between (a, b, 0.0f), a);
    EXPECT_EQ (gyrix::between (a, b, 1.0f), b);
    // The same turn as its negative quaternion: halfway is still between the two.
    const gyrix::ListenerTurn negated { -b.w, -b.x, -b.y, -b.z };
    const auto half = gyrix::anglesOf (gyrix::between (a, negated, 0.5f));
    EXPECT_NEAR (half.yaw, 30.0, 1.0);
    EXPECT_NEAR (half.pitch, 10.0, 1.0);
    EXPECT_EQ (gyrix::unitTurn (0, 0, 0, 0), gyrix::ListenerTurn {});
    EXPECT_EQ (gyrix::unitTurn (std::nan (""), 0, 0, 1), gyrix::ListenerTurn {});
}

TEST (ListenerTurn, AChunksDirectionsFollowEveryFrameWhileTheHeadTurns)
{
    // A source spinning at 20 Hz, rising, while the head turns 180 degrees a second and
    // nods: every frame within a few hundredths of a degree of turning it exactly, chunk
    // after chunk, through the back where azimuths wrap.
    constexpr double rate = 48000.0;
    const auto headAt = [] (double seconds) { return gyrix::turnOf ({ 180.0 * seconds, 25.0 * std::sin (3.0 * seconds), 10.0 * seconds }); };
    gyrix::TurnTrace trace;
    double worst = 0.0;
    auto before = headAt (0.0);
    double first = 0.0;
    for (int chunk = 0; chunk < 800; ++chunk)
    {
        const int m = chunk % 7 == 3 ? 37 : 64; // a host's short block now and then
        float az[64], el[64], heardAz[64], heardEl[64];
        for (int i = 0; i < m; ++i)
        {
            const double t = (first + i) / rate;
            az[i] = static_cast<float> (std::fmod (7200.0 * t, 360.0));
            el[i] = static_cast<float> (-40.0 + 100.0 * t);
        }
        const auto after = headAt ((first + m - 1) / rate);
        gyrix::hearTurned (before, after, az, el, m, trace, heardAz, heardEl);
        for (int i = 0; i < m; ++i)
        {
            const auto head = gyrix::between (before, after, static_cast<float> (i + 1) / static_cast<float> (m));
            const auto exact = gyrix::heardFrom (head, gyrix::unitVector (az[i], el[i]));
            worst = std::max (worst, distanceDegrees (heardAz[i], heardEl[i], gyrix::azimuthOf (exact), gyrix::elevationOf (exact)));
        }
        before = after;
        first += m;
    }
    EXPECT_LT (worst, 0.05);
}

TEST (MeasuredHead, ATurnedHeadHearsTheRoomAsAnUnturnedHeadHearsItsDirection)
{
    // The measured head with the listener's turned head renders what it renders, unturned,
    // at the direction the turned head hears: on the ring, and on the sphere.
    struct Case
    {
        const char* what;
        gyrix::HeadAngles head;
        float roomAzimuth, roomElevation, heardAzimuth, heardElevation;
    };
    const Case cases[] = {
        { "turned right, a source ahead: at the left", { 90, 0, 0 }, 0.0f, 0.0f, 270.0f, 0.0f },
        { "turned left 30, a source at 60: at 90", { -30, 0, 0 }, 60.0f, 0.0f, 90.0f, 0.0f },
        { "tilted back 30, a source ahead: 30 below", { 0, 30, 0 }, 0.0f, 0.0f, 0.0f, -30.0f },
    };
    for (const auto& c : cases)
    {
        const auto tone = sine (700.0, 0.3, 48000.0);
        MeasuredRig unturned (defaultSet(), 48000.0);
        unturned.render (tone, nullptr, heldAt (c.heardAzimuth, c.heardElevation));

        MeasuredRig turned (defaultSet(), 48000.0);
        TurnedHead turning (*turned.head, gyrix::turnOf (c.head));
        turned.engine.setHead (&turning);
        turned.engine.prepare (48000.0, 512);
        turned.render (tone, nullptr, heldAt (c.roomAzimuth, c.roomElevation));

        std::vector<float> difference (unturned.outL.size());
        for (size_t i = 0; i < difference.size(); ++i)
            difference[i] = turned.outL[i] - unturned.outL[i];
        EXPECT_LT (energyDb (difference) - energyDb (unturned.outL), -60.0) << c.what;
    }
}
