/*
 * Fills a 128-entry table by curve number and compares it with known shapes. Each test gets its
 * table from curve(), which marks all entries beforehand, so entries that generateCurve leaves
 * alone can be told from written ones. Runs of equal entries go through expectRun, and single
 * points are compared with worked values. The tests share no state, but the random curve is pinned
 * to exact levels and must come out the same on every call.
 */
#include "CurveGenerators.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using namespace gyrix;

namespace
{
// The fill value 42 lies far outside the curves' range of -1 to 1, so an entry that was not
// written stands out.
std::array<float, 128> curve (int number)
{
    std::array<float, 128> c;
    c.fill (42.0f);
    generateCurve (number, c.data());
    return c;
}

/** Checks entries [from, to] against one value. */
void expectRun (const std::array<float, 128>& c, int from, int to, float value)
{
    for (int i = from; i <= to; ++i)
        EXPECT_FLOAT_EQ (c[static_cast<size_t> (i)], value) << "entry " << i;
}
} // namespace

TEST (CurveGenerators, Names)
{
    const char* names[] = { "KEEP", "FLAT", "RAMP UP", "RAMP DOWN", "SINE", "TRIANGLE", "SQUARE", "STAIRS x4",
                            "STAIRS x8", "RANDOM", "FIGURE 8", "WALK PAST", "WHIRLPOOL", "BOUNCE", "HEARTBEAT" };
    for (int i = 0; i < 15; ++i)
        EXPECT_STREQ (genName (i), names[i]);
    // One past the last name and one before the first: both ends are bounds-checked and yield a
    // printable string, not null.
    EXPECT_STREQ (genName (15), "?");
    EXPECT_STREQ (genName (-1), "?");
}

TEST (CurveGenerators, KeepAndUnknownNumbersWriteNothing)
{
    // Number 0 is KEEP and the others have no curve. All of them must leave the caller's table
    // exactly as it was.
    for (int n : { 0, 15, -1, 1000 })
    {
        const auto c = curve (n);
        expectRun (c, 0, 127, 42.0f);
    }
    generateCurve (4, nullptr); // must not crash
}

TEST (CurveGenerators, EveryCurveStaysWithinUnitRange)
{
    for (int n = 1; n <= 14; ++n)
        for (float v : curve (n))
        {
            ASSERT_TRUE (std::isfinite (v)) << genName (n);
            ASSERT_GE (v, -1.0f) << genName (n);
            ASSERT_LE (v, 1.0f) << genName (n);
        }
}

TEST (CurveGenerators, KnownValues)
{
    expectRun (curve (1), 0, 127, 0.0f);

    // Entry i holds 2 * i / 128 - 1, so the last one is 2 * 127 / 128 - 1 = 0.984375. The ramp
    // stops one step short of 1.
    const auto up = curve (2);
    EXPECT_FLOAT_EQ (up[0], -1.0f);
    EXPECT_FLOAT_EQ (up[127], 0.984375f);
    EXPECT_FLOAT_EQ (up[64], 0.0f);
    EXPECT_FLOAT_EQ (curve (3)[0], 1.0f);

    const auto sine = curve (4);
    EXPECT_FLOAT_EQ (sine[32], 1.0f);
    EXPECT_FLOAT_EQ (sine[96], -1.0f);
    EXPECT_NEAR (sine[0], 0.0f, 1e-7);

    const auto tri = curve (5);
    EXPECT_FLOAT_EQ (tri[0], -1.0f);
    EXPECT_FLOAT_EQ (tri[64], 1.0f);
    EXPECT_FLOAT_EQ (tri[32], 0.0f);

    const auto square = curve (6);
    expectRun (square, 0, 63, -1.0f);
    expectRun (square, 64, 127, 1.0f);

    // Four levels spread evenly from -1 to 1 lie 2/3 apart, each held for 128 / 4 = 32 entries.
    const auto stairs4 = curve (7);
    expectRun (stairs4, 0, 31, -1.0f);
    expectRun (stairs4, 32, 63, -1.0f / 3.0f);
    expectRun (stairs4, 64, 95, 1.0f / 3.0f);
    expectRun (stairs4, 96, 127, 1.0f);

    const auto stairs8 = curve (8);
    for (int k = 0; k < 8; ++k)
        expectRun (stairs8, 16 * k, 16 * k + 15, static_cast<float> (k * 2.0 / 7.0 - 1.0));

    const auto walk = curve (11);
    EXPECT_FLOAT_EQ (walk[0], -0.5f);
    expectRun (walk, 90, 127, 0.5f);
    EXPECT_LT (walk[89], 0.5f);

    const auto whirl = curve (12);
    EXPECT_FLOAT_EQ (whirl[0], -1.0f);
    EXPECT_FLOAT_EQ (whirl[32], 2.0f * 0.25f - 1.0f);  // 4t^2 = 0.25
    EXPECT_FLOAT_EQ (whirl[64], -1.0f);                 // 4t^2 = 1, frac 0

    const auto bounce = curve (13);
    EXPECT_NEAR (bounce[0], 0.0f, 1e-7);
    EXPECT_NEAR (bounce[64], 0.0f, 1e-6);               // sin(3 pi) at t = 0.5
    // A sine of three turns under a falling line, with t = 11 / 128. The angle is about 1.62
    // there, just past the first peak, so both factors matter: the result is about 0.913.
    EXPECT_NEAR (bounce[11], (1.0 - 11.0 / 128) * std::sin (18.84955592153876 * 11.0 / 128), 1e-6);

    const auto heart = curve (14);
    expectRun (heart, 0, 10, 0.6f);
    expectRun (heart, 11, 20, 0.0f);
    expectRun (heart, 21, 33, 0.6f);
    expectRun (heart, 34, 127, 0.0f);
}

TEST (CurveGenerators, RandomHoldsSixteenLevelsAndRepeats)
{
    const auto a = curve (9), b = curve (9);
    EXPECT_EQ (a, b);
    // Counts the steps that differ from the one before. Sixteen levels have 15 boundaries and at
    // least 12 have to change, which leaves room for chance repeats.
    int changes = 0;
    for (int k = 0; k < 16; ++k)
    {
        expectRun (a, 8 * k, 8 * k + 7, a[static_cast<size_t> (8 * k)]);
        if (k > 0 && a[static_cast<size_t> (8 * k)] != a[static_cast<size_t> (8 * k - 8)])
            ++changes;
    }
    EXPECT_GE (changes, 12) << "levels should vary";

    // The levels themselves: users' drawn presets hold them.
    struct Case { size_t entry; double value; };
    // Entries 0 and 7 lie in the same group of eight and 8 starts the next, so the pairs also fix
    // where the groups begin. Entry 127 belongs to the sixteenth level.
    const Case pinned[] = { { 0, 0.8270847638666361 }, { 7, 0.8270847638666361 }, { 8, 0.4912947280079347 },
                            { 64, 0.6604257267109179 }, { 127, -0.24254215304798965 } };
    for (const auto& c : pinned)
        EXPECT_NEAR (a[c.entry], c.value, 1e-6) << c.entry;
}

TEST (CurveGenerators, FigureEightEqualsTriangle)
{
    // Compared exactly, not within a tolerance: the two numbers must produce identical tables.
    EXPECT_EQ (curve (10), curve (5));
}
