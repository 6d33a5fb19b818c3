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
// Every case starts from a fresh Params with just its shape set, and apply changes only the fields
// its entry names, so the others keep their defaults. The text in what goes into the failure
// message.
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
    returns the largest difference relative to the output gain. The reference may be
    given other parameters, to show that the comparison sees a difference. */
float compare (const Params& p, double rate, bool stereo, const DrawTable& table, unsigned seed, const Params* referenceParams = nullptr)
{
    Engine fast;
    ReferenceEngine reference;
    fast.prepare (rate, 512);
    reference.prepare (rate);
    fast.setDrawTable (&table);
    reference.draw = &table;

    // Two seconds of signal, so 88200 samples at 44100 Hz and 192000 at 96000 Hz.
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
        // Blocks run from 1 to 700 samples, so some are longer than the 512 given to prepare. The
        // 1 + keeps a block from being empty, which would stall the loop, and the min trims the
        // last one to end exactly at n.
        const auto block = static_cast<int> (std::min<size_t> (n - start, 1 + random() % 700));
        fast.process (inL.data() + start, stereo ? inR.data() + start : nullptr, fl.data() + start, fr.data() + start, block, p, t);
        reference.process (inL.data() + start, stereo ? inR.data() + start : nullptr, rl.data() + start, rr.data() + start, block,
                           referenceParams != nullptr ? *referenceParams : p, t);
        // Beats per sample are bpm / 60 / rate: a 480-sample block at 48000 Hz and 128 bpm moves
        // the position by about 0.0213 beats. It moves only after both engines have run, so they
        // see the same transport for a block.
        t.ppqPosition += block * t.bpm / 60.0 / rate;
        start += static_cast<size_t> (block);
    }

    EXPECT_TRUE (allSamplesClean (fl));
    EXPECT_TRUE (allSamplesClean (fr));
    // An output of 16 allows an absolute error 16 times larger, since rounding errors grow with
    // the gain. Below 1 the scale stays 1, so the 0.25 of the "dry" case does not tighten the
    // limit.
    const float scale = std::max (1.0f, p.output);
    return std::max (testing_support::maxAbsDifference (fl, rl), testing_support::maxAbsDifference (fr, rr)) / scale;
}
} // namespace

TEST (FastPath, MatchesTheReferenceForEveryShapeAndExtreme)
{
    DrawTable table;
    float curve[128];
    // Half of every 16 entries are flipped and shrunk, so the drawn curve jumps as well as bends:
    // entry 7 is about 0.86 and entry 8 about -0.27.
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
    // The yardstick the test above uses must be able to fail: the output gain off by a
    // hundred-thousandth (0.0001 dB) in the reference, or the depth by a thousandth.
    DrawTable table {};
    Params p = paramsWithShape (Shape::Spin);
    p.monoSafe = false;
    p.depth = 1;
    // An assertion that ends the test: if equal parameters already differed by more than the
    // limit, the two checks below would pass without proving anything.
    ASSERT_LE (compare (p, 48000, true, table, 7), 1e-6f) << "the same parameters agree";

    Params louder = p;
    louder.output *= 1.00001f;
    EXPECT_GT (compare (p, 48000, true, table, 7, &louder), 1e-6f);
    Params shallower = p;
    shallower.depth = 0.999f;
    // This pair runs with a null right input, so the mono path is shown to notice a difference
    // too.
    EXPECT_GT (compare (p, 48000, false, table, 7, &shallower), 1e-6f);
}
