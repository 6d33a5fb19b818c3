// The optimised engine against a plain per-sample evaluation of the same formulas.

#include "EngineRig.h"
#include "ReferenceEngine.h"
#include "SignalChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace gyrix;
using testing_support::allSamplesClean;

namespace
{
struct Extreme
{
    const char* what;
    void (*apply) (Params&);
};

const Extreme extremes[] = {
    { "defaults", [] (Params&) {} },
    { "full depth, delay on, max rear tone", [] (Params& p) { p.depth = 1; p.monoSafe = false; p.rearTone = 18; } },
    { "no depth, no tone", [] (Params& p) { p.depth = 0; p.rearTone = 0; p.monoSafe = false; } },
    { "width 0, half mix", [] (Params& p) { p.width = 0; p.mix = 0.5f; p.monoSafe = false; p.depth = 0.5f; } },
    { "width 360, reverse, phase", [] (Params& p) { p.width = 360; p.ccw = true; p.phase = 0.37f; p.depth = 1; } },
    { "fast free rate, no smoothing, loud", [] (Params& p) { p.sync = false; p.rate = 100; p.smooth = 0; p.output = 16; p.monoSafe = false; p.depth = 1; } },
    { "slow smoothing, small range, off-axis", [] (Params& p) { p.smooth = 500; p.range = 30; p.angle = 250; p.drawStep = true; } },
    { "dry", [] (Params& p) { p.mix = 0; p.output = 0.25f; } },
};

/** Renders both engines over the same long signal with randomly sized blocks and
    returns the largest difference relative to the output gain. */
float compare (const Params& p, double rate, bool stereo, const DrawTable& table, unsigned seed)
{
    Engine fast;
    ReferenceEngine reference;
    fast.prepare (rate, 512);
    reference.prepare (rate);
    fast.setDrawTable (&table);
    reference.draw = &table;

    const auto n = static_cast<size_t> (rate * 2.0);
    const auto inL = testing_support::twoToneSignal (n, rate, 440.0, 3100.0, 0.9f);
    const auto inR = testing_support::twoToneSignal (n, rate, 190.0, 1700.0, 0.9f);
    std::vector<float> fl (n), fr (n), rl (n), rr (n);

    std::mt19937 random (seed);
    Transport t;
    t.bpm = 128.0;
    t.isPlaying = true;
    t.hasPpqPosition = true;
    t.ppqPosition = 3.3;
    for (size_t start = 0; start < n;)
    {
        const auto block = static_cast<int> (std::min<size_t> (n - start, 1 + random() % 700));
        fast.process (inL.data() + start, stereo ? inR.data() + start : nullptr, fl.data() + start, fr.data() + start, block, p, t);
        reference.process (inL.data() + start, stereo ? inR.data() + start : nullptr, rl.data() + start, rr.data() + start, block, p, t);
        t.ppqPosition += block * t.bpm / 60.0 / rate;
        start += static_cast<size_t> (block);
    }

    EXPECT_TRUE (allSamplesClean (fl));
    EXPECT_TRUE (allSamplesClean (fr));
    const float scale = std::max (1.0f, p.output);
    return std::max (testing_support::maxAbsDifference (fl, rl), testing_support::maxAbsDifference (fr, rr)) / scale;
}
} // namespace

TEST (FastPath, MatchesTheReferenceForEveryShapeAndExtreme)
{
    DrawTable table;
    float curve[128];
    for (int i = 0; i < 128; ++i)
        curve[i] = std::sin (0.3f * static_cast<float> (i)) * (i % 16 < 8 ? 1.0f : -0.4f);
    for (int i = 0; i < 128; ++i)
        table[static_cast<size_t> (i)].store (curve[i]);

    unsigned seed = 1;
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int shape = 0; shape < numShapes; ++shape)
            for (const auto& e : extremes)
                for (bool stereo : { true, false })
                {
                    Params p;
                    p.shape = shape;
                    e.apply (p);
                    const float worst = compare (p, rate, stereo, table, seed++);
                    EXPECT_LE (worst, 1e-6f) << shapeName (shape) << ", " << e.what << ", " << rate << " Hz" << (stereo ? "" : ", mono");
                }
}

TEST (FastPath, ComparisonNoticesAWrongReference)
{
    // The yardstick must be able to fail: a 0.1 dB change of one parameter is caught.
    DrawTable table {};
    Params p = paramsWithShape (Shape::Spin);
    p.monoSafe = false;
    p.depth = 1;

    Engine fast;
    ReferenceEngine reference;
    fast.prepare (48000, 512);
    reference.prepare (48000);
    const auto in = testing_support::twoToneSignal (4800, 48000);
    std::vector<float> fl (4800), fr (4800), rl (4800), rr (4800);
    fast.process (in.data(), in.data(), fl.data(), fr.data(), 4800, p, Transport {});
    p.output = 1.0116f;
    reference.process (in.data(), in.data(), rl.data(), rr.data(), 4800, p, Transport {});
    EXPECT_GT (testing_support::maxAbsDifference (fl, rl), 1e-4f);
}
