/*
 * Checks the arithmetic behind the motion: note lengths, the offset each shape adds to the angle,
 * angle wrapping and exact rounding. Expected values come from tables worked out by hand, from the
 * standard library, or from the scalar wrap that the four-lane one must match. Several cases feed
 * in NaN, infinities or indices out of range, because the functions must return something defined
 * for them. The random shape is pinned to literal results, so a change to its hashing fails here.
 */
#include "Angles.h"
#include "Divisions.h"
#include "FastMath.h"
#include "Rounding.h"
#include "Shapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <vector>

using namespace gyrix;

namespace
{
constexpr double nanD = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

void fillTable (DrawTable& t, float v)
{
    // Sets the whole table, so a later read depends only on v and on the entries a test changes
    // afterwards.
    for (auto& e : t)
        e.store (v);
}
} // namespace

TEST (Divisions, EachLastsItsLengthInQuarterNotes)
{
    // The order is part of the contract, because a division is chosen by its index.
    const char* names[] = { "8 BARS", "4 BARS", "2 BARS", "1 BAR", "1/2", "1/2D", "1/3", "1/4", "1/4D",
                            "1/6", "1/8", "1/8D", "1/12", "1/16", "1/16D", "1/24", "1/32" };
    // A D marks a dotted length, one and a half times the plain one: 1/8 is 0.5 beats and 1/8D is
    // 0.75.
    const double beatsIn44[] = { 32, 16, 8, 4, 2, 3, 4.0 / 3, 1, 1.5, 2.0 / 3, 0.5, 0.75, 1.0 / 3, 0.25, 0.375, 1.0 / 6, 0.125 };

    // This one must stop the test, since the loop below indexes 17 entries whatever the size is.
    ASSERT_EQ (divisions().size(), 17u);
    for (int i = 0; i < 17; ++i)
    {
        SCOPED_TRACE (names[i]);
        EXPECT_STREQ (divisions()[static_cast<size_t> (i)].name, names[i]);
        EXPECT_DOUBLE_EQ (cycleBeats (i, 4.0), beatsIn44[i]);
        EXPECT_EQ (divisionIndex (names[i]), i);
    }
    EXPECT_EQ (defaultDivision, 3);
}

TEST (Divisions, CycleBeatsClampsIndexAndSanitisesBarLength)
{
    struct Case { int index; double beatsPerBar; double expected; };
    // Bars scale with the metre and notes do not: 8 bars of 7 beats are 56, while a quarter note
    // in 3 stays 1. Index 99 is held to the last entry and -5 to the first; a bar length that is
    // zero, negative or not finite counts as 4.
    const Case cases[] = {
        { 3, 0, 4 }, { 3, -2, 4 }, { 3, 3, 3 }, { 0, 7, 56 }, { 7, 3, 1 }, { 99, 4, 0.125 }, { -5, 4, 32 },
        { 3, nanD, 4 }, { 3, inf, 4 }, { 3, 3.5, 3.5 }, { 10, 3, 0.5 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (cycleBeats (c.index, c.beatsPerBar), c.expected) << "index " << c.index << ", beats per bar " << c.beatsPerBar;
}

TEST (Divisions, DivisionIndexIsExactAndFallsBackToOneBar)
{
    EXPECT_EQ (divisionIndex ("1/8D"), 11);
    EXPECT_EQ (divisionIndex ("1 bar"), 3);
    // This is the line that proves case matters: a match ignoring case would give 0 here, whereas
    // the lower-case 1 bar above gives 3 either way.
    EXPECT_EQ (divisionIndex ("8 bars"), 3);
    EXPECT_EQ (divisionIndex (""), 3);
    EXPECT_EQ (divisionIndex ("1/8D "), 3);
    EXPECT_EQ (divisionIndex (nullptr), 3);
}

TEST (Shapes, NamesAndOutOfRangeIndices)
{
    const char* names[] = { "OFF", "SPIN", "SWING", "PING-PONG", "TRIANGLE", "RANDOM", "DRAW" };
    for (int i = 0; i < 7; ++i)
        EXPECT_STREQ (shapeName (i), names[i]);
    EXPECT_STREQ (shapeName (7), "?");
    EXPECT_STREQ (shapeName (-1), "?");
    // The lowest int has no positive counterpart, so a range check that negates the index would
    // overflow on it.
    EXPECT_STREQ (shapeName (std::numeric_limits<int>::min()), "?");
}

TEST (Shapes, OffsetsAtKnownPositions)
{
    struct Case { Shape shape; double position; float range; bool ccw; float expected; };
    // Swing, ping-pong and triangle move half the range to each side of the centre, so a range of
    // 120 gives -60 and 60. Counter-clockwise flips the sign. A position of -0.75 counts as 0.25,
    // its distance above the next lower whole number.
    const Case cases[] = {
        { Shape::Off, 0.3, 360, false, 0 },
        { Shape::Spin, 0.25, 360, false, 90 },
        { Shape::Spin, 0.25, 10, false, 90 },       // range is not used
        { Shape::Spin, 0.25, 360, true, -90 },
        { Shape::Spin, 1.25, 360, false, 90 },
        { Shape::Spin, -0.75, 360, false, 90 },     // only the fraction counts
        { Shape::Spin, 0.0, 360, false, 0 },
        { Shape::PingPong, 0.49, 360, false, -90 },  // range capped to 180
        { Shape::PingPong, 0.5, 360, false, 90 },
        { Shape::PingPong, 0.49, 120, false, -60 },
        { Shape::PingPong, 0.5, 120, false, 60 },
        { Shape::PingPong, 0.5, 120, true, -60 },
        { Shape::Swing, 0.25, 360, false, 180 },
        { Shape::Swing, 0.75, 360, false, -180 },
        { Shape::Swing, 0.0, 360, false, 0 },
        { Shape::Triangle, 0.0, 180, false, -90 },
        { Shape::Triangle, 0.5, 180, false, 90 },
        { Shape::Triangle, 0.75, 180, false, 0 },
        { Shape::Triangle, 0.25, 180, false, 0 },
        { Shape::Draw, 0.3, 360, false, 0 },        // null table
    };
    for (const auto& c : cases)
        EXPECT_NEAR (shapeOffset (static_cast<int> (c.shape), c.position, c.range, c.ccw, 0, nullptr, false), c.expected, 1e-4)
            << shapeName (static_cast<int> (c.shape)) << " at " << c.position << " range " << c.range << (c.ccw ? " ccw" : "");

    // An unknown shape adds no offset, the same as OFF.
    EXPECT_EQ (shapeOffset (7, 0.3, 360, false, 0, nullptr, false), 0.0f);
    EXPECT_EQ (shapeOffset (-1, 0.3, 360, false, 0, nullptr, false), 0.0f);
}

TEST (Shapes, RandomIsConstantWithinACycleAndRepeatableAcrossRuns)
{
    std::set<float> perCycle;
    // Takes in the largest 32-bit cycle number as well as neighbours, where a weak hash would give
    // similar values.
    for (uint32_t cycle : { 0u, 1u, 2u, 77u, 0xFFFFFFFFu })
    {
        const float first = shapeOffset (static_cast<int> (Shape::Random), 0.0, 360, false, cycle, nullptr, false);
        for (double pos = 0.0; pos < 1.0; pos += 0.013)
            EXPECT_EQ (shapeOffset (static_cast<int> (Shape::Random), pos, 360, false, cycle, nullptr, false), first);
        // Half of the 360 range, with a little room for float rounding.
        EXPECT_LE (std::fabs (first), 180.0001f);
        perCycle.insert (first);
    }
    EXPECT_EQ (perCycle.size(), 5u) << "neighbouring cycles should differ";

    // Pinned: a changed constant would move the random positions of every saved song.
    EXPECT_FLOAT_EQ (shapeOffset (static_cast<int> (Shape::Random), 0.5, 360, false, 7, nullptr, false), -151.79919f);
    // Cycle 0 is pinned too, so the first cycle must have an offset of its own and not rest at the
    // centre.
    EXPECT_FLOAT_EQ (shapeOffset (static_cast<int> (Shape::Random), 0.5, 360, false, 0, nullptr, false), -113.92292f);
}

TEST (Shapes, DrawFollowsTheTable)
{
    DrawTable t;
    fillTable (t, 0.5f);
    // An entry is a share of half the range: 0.5 * 180 = 90 degrees.
    EXPECT_FLOAT_EQ (shapeOffset (static_cast<int> (Shape::Draw), 0.3, 360, false, 0, &t, false), 90.0f);
    EXPECT_FLOAT_EQ (shapeOffset (static_cast<int> (Shape::Draw), 0.3, 360, true, 0, &t, false), -90.0f);

    // Stepped reading at 5/128 takes this entry alone. Unguarded, the NaN would pass into the
    // angle and everything computed from it.
    t[5].store (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (shapeOffset (static_cast<int> (Shape::Draw), 5.0 / 128, 360, false, 0, &t, true), 0.0f) << "a NaN entry reads as centre";
}

TEST (Shapes, DrawValueInterpolatesCyclicallyOrSteps)
{
    DrawTable t;
    fillTable (t, 0.0f);
    t[127].store (1.0f);
    t[0].store (-1.0f);
    t[10].store (0.5f);

    // Halfway between the last entry, 1, and the first, -1, because the curve joins end to start.
    EXPECT_NEAR (drawValue (t, 127.5 / 128, false), 0.0f, 1e-6);
    EXPECT_FLOAT_EQ (drawValue (t, 127.5 / 128, true), 1.0f);
    EXPECT_FLOAT_EQ (drawValue (t, 0.0, false), -1.0f);
    EXPECT_FLOAT_EQ (drawValue (t, 9.5 / 128, false), 0.25f);
    // A quarter of the way from entry 10 to entry 11: 0.75 * 0.5 + 0.25 * 0 = 0.375.
    EXPECT_FLOAT_EQ (drawValue (t, 10.25 / 128, false), 0.375f);
    EXPECT_FLOAT_EQ (drawValue (t, 10.75 / 128, true), 0.5f);
    EXPECT_FLOAT_EQ (drawValue (t, 1.0 + 10.0 / 128, true), 0.5f);
    // Narrowed to float, this position would round to 1.0 and point at entry 128, one past the
    // end.
    EXPECT_FLOAT_EQ (drawValue (t, std::nextafter (1.0, 0.0), true), 1.0f) << "just below a whole cycle reads the last entry";
    EXPECT_FLOAT_EQ (drawValue (t, nanD, true), -1.0f) << "a NaN position reads entry 0 instead of indexing out of the table";
}

TEST (Angles, WrapIntoHalfOpenRanges)
{
    struct Case { float in; float wrapped360; float wrapped180; };
    // 180 belongs to the bottom of the signed range, so it becomes -180. For 1000, two turns come
    // off to leave 280, which is -80 signed.
    const Case cases[] = {
        { 0, 0, 0 }, { 90, 90, 90 }, { -90, 270, -90 }, { 720, 0, 0 }, { 180, 180, -180 }, { -180, 180, -180 },
        { 359.5f, 359.5f, -0.5f }, { 360, 0, 0 }, { -360, 0, 0 }, { 1000, 280, -80 }, { -1000, 80, 80 }, { 36090, 90, 90 },
    };
    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ (wrap360 (c.in), c.wrapped360) << c.in;
        EXPECT_FLOAT_EQ (wrap180 (c.in), c.wrapped180) << c.in;
    }
    // Floats just below 360 are about 0.00003 apart, so 360 - 0.000001 cannot be held. Code that
    // uses the result must therefore accept 360 itself.
    EXPECT_EQ (wrap360 (-1e-6f), 360.0f) << "a tiny negative angle rounds up to 360";
}

TEST (Angles, Wrap360AgreesWithFmodBitForBit)
{
    // The reference: fmod is exact, so the only rounding is in adding 360 to a negative remainder.
    auto viaFmod = [] (float a) {
        float r = std::fmod (a, 360.0f);
        return r < 0 ? r + 360.0f : r;
    };
    for (float a = -2000.0f; a < 2000.0f; a += 0.37f)
        ASSERT_EQ (wrap360 (a), viaFmod (a)) << a;

    // Values beside whole turns, where a quotient is easily rounded to the wrong turn, and around
    // 2^24 = 16777216, above which a float no longer holds every whole number.
    const float special[] = { 360.0f, 720.0f, -720.0f, 1e-30f, -1e-30f, 359.99997f, -359.99997f, 36000.004f,
                              -36000.004f, 16777215.0f, -16777215.0f, 16777216.0f, 1e20f, -1e20f, std::nextafter (720.0f, 0.0f) };
    for (float a : special)
        EXPECT_EQ (wrap360 (a), viaFmod (a)) << a;

    uint32_t bits = 12345u;
    for (int i = 0; i < 200000; ++i)
    {
        // Hashed bit patterns reach all magnitudes, which evenly spaced angles would not.
        bits = hash32 (bits + 1u);
        float a;
        std::memcpy (&a, &bits, sizeof a);
        // Infinities and NaN are left out because the reference gives NaN for them, and NaN never
        // equals itself. They are checked separately below.
        if (std::isfinite (a))
            ASSERT_EQ (wrap360 (a), viaFmod (a)) << a;
    }
    EXPECT_TRUE (std::isnan (wrap360 (std::numeric_limits<float>::infinity())));
    EXPECT_TRUE (std::isnan (wrap360 (std::numeric_limits<float>::quiet_NaN())));
}

TEST (Angles, FourLaneWrapGivesTheScalarWrapsBits)
{
    std::vector<float> values = { 0.0f, -0.0f, 359.99997f, -359.99997f, 360.0f, -360.0f, 720.0f, -1e-6f, 1e-30f, -1e-30f,
                                  36000.004f, -36000.004f, 16777215.0f, -16777215.0f, 16777216.0f, -16777216.0f, 1e20f,
                                  std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                  std::numeric_limits<float>::quiet_NaN(), std::nextafter (720.0f, 0.0f) };
    for (float a = -40000.0f; a < 40000.0f; a += 7.31f)
        values.push_back (a);
    // Either side of whole turns, where a rounded quotient lands on the wrong one.
    for (float turns = -46603.0f; turns <= 46603.0f; turns += 61.0f)
        for (float a = turns * 360.0f, k = 0; k < 3; ++k, a = std::nextafter (a, 0.0f))
        {
            // For one turn the loop adds 360, 359.99997 and 359.99994, and this block adds
            // 360.00003 from the far side. 46603 turns is the last whole count below 2^24, so each
            // product is exact.
            values.push_back (a);
            values.push_back (std::nextafter (turns * 360.0f, a < 0 ? -1e9f : 1e9f));
        }
    // The fixed seed makes a failure repeat on the next run.
    std::mt19937 random (5);
    for (float reach : { 400.0f, 1e5f, 16777215.0f })
        for (int i = 0; i < 20000; ++i)
            values.push_back (std::uniform_real_distribution<float> (-reach, reach) (random));
    uint32_t bits = 777u;
    for (int i = 0; i < 100000; ++i)
    {
        bits = hash32 (bits + 1u);
        float a;
        std::memcpy (&a, &bits, sizeof a);
        // NaN and infinities stay in here, since the comparison below accepts a pair of NaNs.
        values.push_back (a);
    }

    // Every value in every lane, beside neighbours in range and out of it; as it is, and as
    // the engine runs it: subnormals flushed, where none reaches the wrap (every angle it
    // wraps is a flushed result) and what one would give depends on the compiler.
    const auto same = [] (float a, float b) { return std::memcmp (&a, &b, sizeof a) == 0 || (std::isnan (a) && std::isnan (b)); };
    // The window moves on by one value at a time, so a value passes from lane to lane. Comparing
    // bytes also tells -0 from 0, which == would not.
    const auto check = [&] (bool flushed) {
        for (size_t i = 0; i + 4 <= values.size(); ++i)
        {
            alignas (16) float lanes[4] = { values[i], values[i + 1], values[i + 2], values[i + 3] };
            // Puts an angle already in range into one lane, a different one each time: lane 0 at i
            // = 0, lane 1 at i = 3. A shortcut that decides for all four lanes at once would fail
            // on such a mix.
            if (i % 3 == 0)
                lanes[(i / 3) % 4] = 45.0f;
            for (float& a : lanes)
            {
                // By the bits: with subnormals flushed, a comparison would take one for zero.
                uint32_t b;
                std::memcpy (&b, &a, sizeof b);
                // No exponent bits but some fraction bits means subnormal. A true zero has
                // neither, so -0 keeps its sign.
                if (flushed && (b & 0x7f800000u) == 0 && (b & 0x007fffffu) != 0)
                    a = 0.0f;
            }
            alignas (16) float out[4];
            fast::store4 (out, fast::wrap360x4 (fast::load4 (lanes)));
            for (int k = 0; k < 4; ++k)
                ASSERT_TRUE (same (out[k], wrap360 (lanes[k]))) << lanes[k] << " in lane " << k << " gave " << out[k];
        }
    };
    check (false);
    // Lasts to the end of the test, so it must stay below the first pass, which runs without
    // flushing.
    const fast::ScopedFlushToZero flushed;
    check (true);
}

TEST (Rounding, ExactFloorAndTruncMatchTheLibrary)
{
    // Includes 2^52 = 4503599627370496, from where doubles have no fraction, and values just
    // outside the 32-bit integers, which a conversion through int would break.
    const double values[] = { 0.0, -0.0, 0.5, -0.5, 1.0, -1.0, 1.5, -1.5, 0.9999999999999999, -1e-300, 1e-300,
                              123456.75, -123456.75, 4503599627370495.5, -4503599627370495.5, 4503599627370496.0,
                              9007199254740993.0, -1e300, 1e300, INFINITY, -INFINITY, 2147483648.5, -2147483649.5 };
    for (double v : values)
    {
        EXPECT_EQ (floorExact (v), std::floor (v)) << v;
        EXPECT_EQ (truncExact (v), std::trunc (v)) << v;
        // Zeros of either sign compare equal, so the sign needs its own check: truncating -0.5
        // must give -0.
        EXPECT_EQ (std::signbit (floorExact (v)), std::signbit (std::floor (v))) << v;
        EXPECT_EQ (std::signbit (truncExact (v)), std::signbit (std::trunc (v))) << v;
    }
    EXPECT_TRUE (std::isnan (floorExact (NAN)));
    EXPECT_TRUE (std::isnan (truncExact (NAN)));
}
