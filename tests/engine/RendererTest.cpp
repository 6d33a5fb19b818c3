#include "EngineRig.h"
#include "SignalChecks.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace gyrix;
using testing_support::allSamplesClean;
using testing_support::rms;
using testing_support::sine;

namespace
{
/** A fixed direction: shape OFF at a base angle, no smoothing lag after the first sample. */
Params facing (float angle)
{
    Params p;
    p.angle = angle;
    return p;
}
} // namespace

TEST (Renderer, MonoInFrontIsCentredAtMinusThreeDecibels)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        EngineRig rig (rate);
        // Depth and rear tone are set to show that they change nothing straight ahead. The source
        // sits at 45 degrees of pan, so each side gets cos 45 = sin 45 = 0.7071, or -3 dB.
        Params p = facing (0.0f);
        p.monoSafe = true;
        p.depth = 0.5f;
        p.rearTone = 6.0f;
        const auto in = testing_support::twoToneSignal (4096, rate);
        rig.render (in, nullptr, p, {}, 333);
        for (size_t i = 0; i < in.size(); ++i)
        {
            ASSERT_NEAR (rig.outL[i], 0.70710677f * in[i], 1e-6) << rate << " Hz, sample " << i;
            ASSERT_NEAR (rig.outR[i], 0.70710677f * in[i], 1e-6) << rate << " Hz, sample " << i;
        }
    }
}

TEST (Renderer, HardRightWithoutDepthSilencesTheLeft)
{
    EngineRig rig;
    Params p = facing (90.0f);
    p.depth = 0.0f;
    p.rearTone = 0.0f;
    p.monoSafe = false;
    const auto in = sine (4800, 440, 48000);
    rig.render (in, nullptr, p);
    for (size_t i = 0; i < in.size(); ++i)
    {
        // With no depth the pan goes all the way: cos 90 = 0 on the left, sin 90 = 1 on the right.
        // The left needs a tolerance because the cosine of a float quarter turn can miss zero by
        // about 4e-8.
        ASSERT_NEAR (rig.outL[i], 0.0f, 1e-7) << i;
        ASSERT_NEAR (rig.outR[i], in[i], 1e-6) << i;
    }
}

TEST (Renderer, FarEarDelaySettlesAtPointSixFiveMilliseconds)
{
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0, 352800.0, 384000.0, 705600.0, 768000.0 })
    {
        EngineRig rig (rate);
        Params p = facing (90.0f);
        p.depth = 1.0f;
        p.rearTone = 0.0f;
        p.monoSafe = false;
        const double maxItd = rate * 0.00065;

        // The delay glides with a 5 ms time constant.
        const auto fiveMs = static_cast<size_t> (rate * 0.005);
        rig.render (std::vector<float> (fiveMs, 0.0f), nullptr, p, {}, 97);
        EXPECT_NEAR (rig.engine.view().sources[0].delayL, maxItd * (1.0 - std::exp (-1.0)), maxItd * 0.002) << rate;

        const auto in = sine (static_cast<size_t> (rate * 0.1), 200.0, rate);
        rig.render (in, nullptr, p);
        // The float recursion stalls within a few thousandths of a sample, or a tenth of a
        // microsecond at the highest rates, where each step is smaller.
        EXPECT_NEAR (rig.engine.view().sources[0].delayL, maxItd, std::max (0.01, 1e-7 * rate)) << rate;
        EXPECT_EQ (rig.engine.view().sources[0].delayR, 0.0f) << "the near ear is never delayed";

        // At 90 degrees, full depth: rear 0.5, level 0.9, pan narrowed to 0.85 of the way.
        const double p85 = 0.85 * 1.5707963267948966;
        const double gainL = 0.9 * std::cos (p85), gainR = 0.9 * std::sin (p85);
        for (size_t i = in.size() / 2; i < in.size(); i += 13)
        {
            const double t = static_cast<double> (i) - maxItd;
            const double delayed = 0.5 * std::sin (gyrix::twoPi * 200.0 * t / rate);
            ASSERT_NEAR (rig.outL[i], gainL * delayed, 2e-4) << rate << " Hz, sample " << i;
            ASSERT_NEAR (rig.outR[i], gainR * in[i], 1e-5) << rate << " Hz, sample " << i;
        }
    }
}

TEST (Renderer, MonoSafeRemovesTheDelay)
{
    EngineRig rig;
    Params p = facing (90.0f);
    p.depth = 1.0f;
    p.monoSafe = true;
    rig.render (sine (4800, 200, 48000), nullptr, p);
    // Without monoSafe these settings give 31.2 samples on the left. Exact zero is required, since
    // even a fraction of a sample would comb-filter a mono sum.
    EXPECT_EQ (rig.engine.view().sources[0].delayL, 0.0f);
    EXPECT_EQ (rig.engine.view().sources[0].delayR, 0.0f);
}

TEST (Renderer, BehindTheHeadIsQuieterAndDarker)
{
    // One rig for each tone, so that no filter or delay state from the first reaches the second.
    EngineRig low, high;
    Params p = facing (180.0f);
    p.depth = 1.0f;
    p.rearTone = 6.0f;
    const size_t n = 48000;

    const auto lowIn = sine (n, 60.0, 48000);
    low.render (lowIn, nullptr, p);
    // 60 Hz lies far below the low-pass corner, so only the rear level of 0.8 and the centre pan
    // of 0.7071 act, giving 0.566. The second half holds 30 whole cycles, so the RMS has no error
    // from a cut cycle.
    EXPECT_NEAR (rms (low.outL, n / 2, n) / rms (lowIn, n / 2, n), 0.8 * 0.70710677, 0.004);
    EXPECT_NEAR (rms (low.outR, n / 2, n) / rms (lowIn, n / 2, n), 0.8 * 0.70710677, 0.004);

    // High band scaled by 10^(-6/20) = 0.501; the two-pole 2.2 kHz low-pass leaks a little.
    const auto highIn = sine (n, 16000.0, 48000);
    high.render (highIn, nullptr, p);
    EXPECT_NEAR (rms (high.outL, n / 2, n) / rms (highIn, n / 2, n), 0.8 * 0.70710677 * 0.501, 0.01);
    EXPECT_TRUE (allSamplesClean (high.outL));
}

TEST (Renderer, StereoWidthPlacesTheTwoInputs)
{
    const auto a = sine (4800, 300, 48000), b = sine (4800, 700, 48000, 0.3f);

    // Width 180 at the front: left input hard left, right input hard right.
    {
        EngineRig rig;
        Params p = facing (0.0f);
        p.depth = 0.0f;
        // Half the width goes to each side, which puts the inputs at -90 and +90 degrees.
        p.width = 180.0f;
        rig.render (a, &b, p);
        for (size_t i = 0; i < a.size(); i += 7)
        {
            ASSERT_NEAR (rig.outL[i], a[i], 1e-6);
            ASSERT_NEAR (rig.outR[i], b[i], 1e-6);
        }
    }
    // Width 0: both at the same direction, their contributions add.
    {
        EngineRig stereo, mono;
        Params p = facing (40.0f);
        p.width = 0.0f;
        p.depth = 0.8f;
        // The same signal feeds both inputs, so the sum must be exactly twice the mono render.
        // This holds with depth on only while delay and filter depend on the direction and not on
        // the signal.
        stereo.render (a, &a, p);
        mono.render (a, nullptr, p);
        for (size_t i = 0; i < a.size(); i += 7)
        {
            ASSERT_NEAR (stereo.outL[i], 2.0f * mono.outL[i], 1e-6);
            ASSERT_NEAR (stereo.outR[i], 2.0f * mono.outR[i], 1e-6);
        }
    }
    // Width 360: both inputs sit opposite the direction, in the same place.
    {
        EngineRig rig;
        Params p = facing (0.0f);
        // Half of 360 turns each input by 180 degrees, one each way, so they meet behind. With no
        // depth the rear adds no level loss and only the centre gain of 0.7071 remains.
        p.width = 360.0f;
        p.depth = 0.0f;
        rig.render (a, &b, p);
        for (size_t i = 0; i < a.size(); i += 7)
        {
            ASSERT_NEAR (rig.outL[i], 0.70710677f * (a[i] + b[i]), 1e-6);
            ASSERT_NEAR (rig.outR[i], rig.outL[i], 1e-6);
        }
    }
}

TEST (Renderer, DryMixKeepsTheInputAndItsLevel)
{
    const auto a = sine (2000, 300, 48000), b = sine (2000, 900, 48000);
    Params p = facing (130.0f);
    p.mix = 0.0f;
    p.output = 0.5f;
    p.depth = 1.0f;
    p.monoSafe = false;

    EngineRig stereo, mono;
    stereo.render (a, &b, p);
    mono.render (a, nullptr, p);
    for (size_t i = 0; i < a.size(); ++i)
    {
        // Dry stereo keeps each input on its own side, scaled by the output gain alone. The
        // direction and full depth above would show at once if any wet signal leaked in.
        ASSERT_FLOAT_EQ (stereo.outL[i], a[i] * 0.5f);
        ASSERT_FLOAT_EQ (stereo.outR[i], b[i] * 0.5f);
        // Dry mono is shared at equal power: a sample of 0.4 gives 0.4 * 0.7071 * 0.5 = 0.141 on
        // each side.
        ASSERT_FLOAT_EQ (mono.outL[i], a[i] * 0.70710677f * 0.5f);
        ASSERT_FLOAT_EQ (mono.outR[i], a[i] * 0.70710677f * 0.5f);
    }
}

TEST (Renderer, ReadDelayInterpolatesAndClamps)
{
    std::vector<float> line (128); // the lines' length at 48 kHz: reads reach back at most 124

    // Each entry holds its own index, so a result is the position that was read: write 50 with
    // delay 2.25 gives 47.75.
    for (size_t i = 0; i < line.size(); ++i)
        line[i] = static_cast<float> (i);

    struct Case { int write; float delay; float expected; };
    const Case cases[] = {
        { 50, 0.0f, 50.0f },  { 50, 1.0f, 49.0f },   { 50, 2.25f, 47.75f }, { 50, -3.0f, 50.0f },
        { 2, 3.5f, 126.5f },  { 0, 0.5f, 63.5f },    // wraps: between entry 0 and entry 127
        { 127, 500.0f, 3.0f }, { 50, NAN, 50.0f },   // clamped to 124; NaN reads as no delay
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (readLine (line.data(), 127, c.write, c.delay, 124.0f), c.expected) << "write " << c.write << " delay " << c.delay;
}
