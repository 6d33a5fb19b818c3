// The head terms at every vector width: eight frames at a time (AVX2) must give the bits of
// four at a time (SSE2, what every x86-64 processor runs), so a render does not depend on the
// processor it ran on.

#include "Engine.h"
#include "HeadModel.h"
#include "HeadTerms.h"
#include "SignalChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using namespace gyrix;

namespace
{
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Tells which width the test should expect, from the processor it runs on. Builds for other
// architectures take the false branch, because the builtins below are specific to x86.
bool hasAvx2()
{
#if defined(__x86_64__)
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2");
#else
    return false;
#endif
}

/** How a chunk's direction and parameters are filled, frame by frame. */
struct FrameFill
{
    const char* what;
    // The generator comes by reference, so each draw moves it on for the next one. A fill that
    // needs a fixed pattern ignores it and uses the frame number instead.
    float (*theta) (std::mt19937&, int frame);
    float (*halfWidth) (std::mt19937&, int frame);
    float (*depth) (std::mt19937&, int frame);
    float (*rear) (std::mt19937&, int frame);
};

float uniform (std::mt19937& r, float lo, float hi) { return std::uniform_real_distribution<float> (lo, hi) (r); }

// 1e-40 lies below the smallest normal float, about 1.18e-38, and 3.4e38 just under the largest.
// 359.99997 is the last float before 360, and the negative zero has its own bit pattern.
const float oddValues[] = { 0.0f, -0.0f, nan, inf, -inf, 1e-40f, -1e-40f, 3.4e38f, -3.4e38f, 1e6f, -1e6f,
                            90.0f, 180.0f, 270.0f, 359.99997f, 45.0f, 1e-7f };

// In the quadrant fill the direction repeats every 16 frames and the half width every 5, so the
// pairings shift along the chunk; every fourth direction is a multiple of 90 degrees. It draws
// nothing at random, so its frames are the same for every seed.
const FrameFill fills[] = {
    { "directions all round, any width, depth and tone",
      [] (std::mt19937& r, int) { return uniform (r, 0.0f, 360.0f); }, [] (std::mt19937& r, int) { return uniform (r, 0.0f, 180.0f); },
      [] (std::mt19937& r, int) { return uniform (r, 0.0f, 1.0f); }, [] (std::mt19937& r, int) { return uniform (r, 0.0f, 2.1f); } },
    { "the quadrant edges, full depth",
      [] (std::mt19937&, int i) { return static_cast<float> (i % 16) * 22.5f; }, [] (std::mt19937&, int i) { return static_cast<float> (i % 5) * 45.0f; },
      [] (std::mt19937&, int) { return 1.0f; }, [] (std::mt19937&, int) { return 2.0723266f; } },
    { "angles far outside a turn, rear tones that underflow",
      [] (std::mt19937& r, int) { return uniform (r, -5.0e5f, 5.0e5f); }, [] (std::mt19937& r, int) { return uniform (r, -400.0f, 400.0f); },
      [] (std::mt19937& r, int) { return uniform (r, -1.0f, 2.0f); }, [] (std::mt19937& r, int) { return uniform (r, 0.0f, 500.0f); } },
    { "NaN, infinities, subnormals and the largest floats",
      [] (std::mt19937& r, int) { return oddValues[r() % std::size (oddValues)]; }, [] (std::mt19937& r, int) { return oddValues[r() % std::size (oddValues)]; },
      [] (std::mt19937& r, int) { return oddValues[r() % std::size (oddValues)]; }, [] (std::mt19937& r, int) { return oddValues[r() % std::size (oddValues)]; } },
};

// Fills the whole chunk even when a test evaluates only part of it. The four draws of a frame are
// separate statements, which fixes their order and makes a seed give the same frames again.
Frames framesFilledBy (const FrameFill& fill, unsigned seed)
{
    std::mt19937 random (seed);
    Frames f {};
    for (int i = 0; i < chunkSize; ++i)
    {
        f.theta[i] = fill.theta (random, i);
        f.halfWidth[i] = fill.halfWidth (random, i);
        f.depth[i] = fill.depth (random, i);
        f.rearNepers[i] = fill.rear (random, i);
    }
    return f;
}

/** Where two chunks' terms first differ, or -1: bit for bit, except that any NaN matches
    any other (which NaN an operation returns may follow the compiler's operand order). */
int firstDifference (const HeadTerms& a, const HeadTerms& b)
{
    constexpr int count = sizeof (HeadTerms) / sizeof (float);
    // The comparison reads the struct as a flat run of floats, so its size must divide evenly or
    // trailing bytes would go unchecked. A member of another type would break that reading even
    // where this assertion holds.
    static_assert (count * sizeof (float) == sizeof (HeadTerms));
    const auto* x = reinterpret_cast<const float*> (&a);
    const auto* y = reinterpret_cast<const float*> (&b);
    // Comparing bytes tells 0.0 from -0.0, which == would call equal. The index returned counts
    // floats from the start of the struct, so it is not a frame number.
    for (int i = 0; i < count; ++i)
        if (std::memcmp (x + i, y + i, sizeof (float)) != 0 && ! (std::isnan (x[i]) && std::isnan (y[i])))
            return i;
    return -1;
}

/** Every term of a chunk, with poison where a kernel writes nothing, so a missing or stray
    write shows. */
HeadTerms termsBy (const HeadTermKernels& k, const Frames& f, int begin, int end, bool stereo, float itdScale)
{
    HeadTerms t;
    // Four 0x7f bytes make a finite float of about 3.4e38. Being no NaN, the poison is not excused
    // by firstDifference when one kernel writes NaN and the other writes nothing. Slots that
    // neither kernel writes hold the same poison and compare equal.
    std::memset (&t, 0x7f, sizeof t);
    (stereo ? k.stereo : k.mono) (f, begin, end, itdScale, t);
    return t;
}
} // namespace

TEST (HeadTerms, TheWidestKernelsAreChosenWhereTheProcessorHasThem)
{
    EXPECT_EQ (HeadTermKernels::fourLanes().framesAtATime, 4);
    EXPECT_EQ (HeadTermKernels::forThisProcessor().framesAtATime, hasAvx2() ? 8 : 4);
}

TEST (HeadTerms, EightLanesComputeTheBitsOfFour)
{
    const HeadTermKernels widest = HeadTermKernels::forThisProcessor(), four = HeadTermKernels::fourLanes();
    // Without this the four-lane kernels would be compared with themselves, and the test would
    // pass while proving nothing.
    if (widest.framesAtATime == four.framesAtATime)
        GTEST_SKIP() << "this processor has no AVX2: only the four-lane kernels run here";

    // Each combination gets its own seed, but both kernels share the frames drawn from it. Ranges
    // starting at 8 and 56 show that a kernel honours begin, as a write outside the range by just
    // one of them replaces poison.
    unsigned seed = 1;
    for (const auto& fill : fills)
        for (bool stereo : { false, true })
            for (float itdScale : { 0.0f, 31.2f })
                for (const auto& [begin, end] : { std::pair { 0, chunkSize }, std::pair { 8, 24 }, std::pair { 56, 64 } })
                {
                    const Frames f = framesFilledBy (fill, seed++);
                    const HeadTerms a = termsBy (four, f, begin, end, stereo, itdScale);
                    const HeadTerms b = termsBy (widest, f, begin, end, stereo, itdScale);
                    EXPECT_EQ (firstDifference (a, b), -1)
                        << fill.what << (stereo ? ", stereo" : ", mono") << ", far-ear delay " << itdScale << ", frames " << begin << " to " << end;
                }
}

TEST (HeadTerms, AnEngineRendersTheSameBitsWithEveryKernel)
{
    // Blocks of every length mod 8, so that a chunk's last four frames go four at a time.
    const double rate = 48000.0;
    const auto n = static_cast<size_t> (rate / 2);
    const auto inL = testing_support::twoToneSignal (n, rate, 440.0, 3100.0, 0.9f);
    const auto inR = testing_support::twoToneSignal (n, rate, 190.0, 1700.0, 0.9f);

    const auto render = [&] (const HeadTermKernels& kernels, bool stereo, int blockSize) {
        // Declared before the engine, which is given its address, so it is destroyed after it. The
        // kernels are set before the engine is prepared or renders anything.
        HeadModel head;
        head.setTermKernels (kernels);
        Engine engine;
        engine.setHead (&head);
        engine.prepare (rate, 4096);
        Params p;
        p.sync = false;
        p.rate = 3.0f;
        p.depth = 1.0f;
        p.monoSafe = false;
        p.rearTone = 12.0f;
        std::vector<float> outL (n), outR (n);
        for (size_t start = 0; start < n; start += static_cast<size_t> (blockSize))
        {
            // The last block may be short: with 24000 samples, blocks of 517 leave 218 and blocks
            // of 4096 leave 3520.
            const int m = static_cast<int> (std::min (n - start, static_cast<size_t> (blockSize)));
            // The width depends only on where the block starts, so both kernels get the same
            // sequence, between 0 and 180. Blocks of 64 give 0, 64, 128, then 11, as 192 wraps at
            // 181.
            p.width = static_cast<float> (start % 181); // a glide in every block
            engine.process (inL.data() + start, stereo ? inR.data() + start : nullptr, outL.data() + start, outR.data() + start, m, p, {});
        }
        // The right channel goes behind the left, so one comparison of 48000 samples covers both.
        outL.insert (outL.end(), outR.begin(), outR.end());
        return outL;
    };

    for (bool stereo : { true, false })
        for (int blockSize : { 1, 3, 4, 5, 13, 64, 100, 517, 4096 })
        {
            const auto four = render (HeadTermKernels::fourLanes(), stereo, blockSize);
            const auto widest = render (HeadTermKernels::forThisProcessor(), stereo, blockSize);
            // Checking one render is enough, since the next line demands the same bits of the
            // other.
            EXPECT_TRUE (testing_support::allSamplesClean (four));
            // Stricter than firstDifference, as NaNs with different bits would fail here. On a
            // processor without AVX2 this test still runs, but then both renders use four lanes.
            EXPECT_EQ (std::memcmp (four.data(), widest.data(), four.size() * sizeof (float)), 0)
                << (stereo ? "stereo" : "mono") << ", blocks of " << blockSize;
        }
}
