// The head model: places each input channel at the tracked direction with equal-power
// panning narrowed by depth, a smoothed far-ear delay, and a quieter, darker rear.

#include "Angles.h"
#include "EngineChunk.h"
#include "FastMath.h"

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace gyrix
{
namespace
{
    using namespace fast;

    /** Per-frame terms of the head model for four frames: the rear-band gain, the common
        level, and per source the pan gains and far-ear delay targets. */
    struct HeadTerms
    {
        Vec4 hf, level;
        Vec4 gL[2], gR[2], tL[2], tR[2];
    };

    template <int numSources>
    inline HeadTerms headTerms (Vec4 theta, Vec4 hw, Vec4 depth, Vec4 rearN, Vec4 itdScale) noexcept
    {
        const Vec4 one = set4 (1.0f), half = set4 (0.5f), rad = set4 (degToRad), zero = set4 (0.0f);
        HeadTerms t;

        Vec4 s, c;
        sincos4 (mul (theta, rad), s, c);
        const Vec4 rear = mul (sub (one, c), half);
        const Vec4 absS = abs4 (s);
        t.hf = exp4 (neg4 (mul (rearN, rear)));
        t.level = sub (one, mul (mul (set4 (0.2f), depth), rear));
        const Vec4 narrow = sub (one, mul (mul (set4 (0.3f), depth), absS));
        const Vec4 itd = mul (mul (absS, depth), itdScale);

        for (int k = 0; k < numSources; ++k)
        {
            // Source 0 sits at theta - half width, source 1 at theta + half width.
            Vec4 sPhi, unused;
            sincos4 (mul (k == 0 ? sub (theta, hw) : add (theta, hw), rad), sPhi, unused);

            // Pan angle p = (sPhi / 2 * narrow + 1/2) * pi/2 = pi/4 + u, |u| <= pi/4:
            // cos p and sin p follow from sin u and cos u without a range reduction.
            Vec4 sinU, cosU;
            sincosSmall4 (mul (mul (sPhi, narrow), set4 (0.5f * halfPi)), sinU, cosU);
            t.gL[k] = mul (sub (cosU, sinU), set4 (0.70710678f));
            t.gR[k] = mul (add (cosU, sinU), set4 (0.70710678f));
            t.tL[k] = mul (max4 (sPhi, zero), itd);
            t.tR[k] = mul (max4 (neg4 (sPhi), zero), itd);
        }
        return t;
    }

    /** The head terms for frames i..i+3 of a chunk; stores the rear-band gain and level. */
    template <int numSources, typename Chunk>
    inline HeadTerms chunkTerms (Chunk& c, int i, Vec4 itdScale) noexcept
    {
        const HeadTerms t = headTerms<numSources> (load4 (c.theta + i), load4 (c.hw + i), load4 (c.depth + i),
                                                   load4 (c.rearN + i), itdScale);
        store4 (c.hf + i, t.hf);
        store4 (c.level + i, t.level);
        return t;
    }
    /** Where one source finds its per-frame pan gains and delay targets in a chunk:
        frame i's values sit at index i * stride. */
    struct SourceTerms
    {
        const float* gL;
        const float* gR;
        const float* tL;
        const float* tR;
        int stride;
    };

    /** Filters, delay smoothing and the two delay lines of one source over a chunk. The
        wet samples are written to outL/outR, or added to them when accumulate is set. */
    template <typename Setup, typename Chunk>
    inline void runSourceLines (Engine::Source& s, const float* x, SourceTerms terms, const Setup& b, int mask,
                                Chunk& c, int m, bool accumulate) noexcept
    {
        float lp1 = s.lp1, lp2 = s.lp2, dL = s.delayL, dR = s.delayR;
        int w = s.writePos;
        float* lineL = s.lineL.data();
        float* lineR = s.lineR.data();
        const float kTone = b.kTone, kDelay = b.kDelay, maxDelay = b.maxDelay;

        for (int i = 0; i < m; ++i)
        {
            const int j = i * terms.stride;
            lp1 += (x[i] - lp1) * kTone;
            lp2 += (lp1 - lp2) * kTone;
            const float y = (lp2 + (x[i] - lp2) * c.hf[i]) * c.level[i];

            dL += (terms.tL[j] - dL) * kDelay;
            dR += (terms.tR[j] - dR) * kDelay;

            w = (w + 1) & mask;
            lineL[w] = terms.gL[j] * y;
            lineR[w] = terms.gR[j] * y;
            const float l = readLine (lineL, mask, w, dL, maxDelay);
            const float r = readLine (lineR, mask, w, dR, maxDelay);
            c.outL[i] = accumulate ? c.outL[i] + l : l;
            c.outR[i] = accumulate ? c.outR[i] + r : r;
        }

        s.lp1 = lp1;
        s.lp2 = lp2;
        s.delayL = dL;
        s.delayR = dR;
        s.writePos = w;
    }
} // namespace

void Engine::renderMono (const BlockSetup& b, bool monoSafe, Chunk& c, int m) noexcept
{
    const int padded = (m + 3) & ~3;
    const Vec4 itdScale = set4 (monoSafe ? 0.0f : b.maxItd);
    for (int i = 0; i < padded; i += 4)
    {
        const HeadTerms t = chunkTerms<1> (c, i, itdScale);
        store4 (c.gL + i, t.gL[0]);
        store4 (c.gR + i, t.gR[0]);
        store4 (c.tL + i, t.tL[0]);
        store4 (c.tR + i, t.tR[0]);
    }

    runSourceLines (src[0], c.xL, SourceTerms { c.gL, c.gR, c.tL, c.tR, 1 }, b, bufferMask, c, m, false);
    mixDryWet<false> (c, m);
}

void Engine::renderStereo (const BlockSetup& b, bool monoSafe, Chunk& c, int m) noexcept
{
    const int padded = (m + 3) & ~3;
    const Vec4 itdScale = set4 (monoSafe ? 0.0f : b.maxItd);
    for (int i = 0; i < padded; i += 4)
    {
        const HeadTerms t = chunkTerms<2> (c, i, itdScale);
        // Frame-major for the recursion: per frame (source 0 left line, source 0 right
        // line, source 1 left line, source 1 right line).
        storeFrameMajor (c.gains4 + 4 * i, t.gL[0], t.gR[0], t.gL[1], t.gR[1]);
        storeFrameMajor (c.delays4 + 4 * i, t.tL[0], t.tR[0], t.tL[1], t.tR[1]);
    }

    runStereoLines (b, c, m);
    mixDryWet<true> (c, m);
}

#if defined(__SSE2__)
void Engine::runStereoLines (const BlockSetup& b, Chunk& c, int m) noexcept
{
    // The four delay lines advance together, one lane each; each source's filter state
    // is held twice (once per line) so that every lane sees its own source's sample.
    Source& s0 = src[0];
    Source& s1 = src[1];
    float* const lines[4] = { s0.lineL.data(), s0.lineR.data(), s1.lineL.data(), s1.lineR.data() };
    Vec4 lp1 = _mm_setr_ps (s0.lp1, s0.lp1, s1.lp1, s1.lp1);
    Vec4 lp2 = _mm_setr_ps (s0.lp2, s0.lp2, s1.lp2, s1.lp2);
    Vec4 delay = _mm_setr_ps (s0.delayL, s0.delayR, s1.delayL, s1.delayR);
    int w0 = s0.writePos, w1 = s1.writePos;

    const Vec4 kTone = set4 (b.kTone), kDelay = set4 (b.kDelay), maxDelay = set4 (b.maxDelay);
    const __m128i mask = _mm_set1_epi32 (bufferMask);
    const __m128i oneI = _mm_set1_epi32 (1);
    alignas (16) float written[4];
    alignas (16) int newer[4], older[4];
    alignas (16) float a[4], bb[4];

    for (int i = 0; i < m; ++i)
    {
        const Vec4 x = _mm_setr_ps (c.xL[i], c.xL[i], c.xR[i], c.xR[i]);
        lp1 = add (lp1, mul (sub (x, lp1), kTone));
        lp2 = add (lp2, mul (sub (lp1, lp2), kTone));
        const Vec4 y = mul (add (lp2, mul (sub (x, lp2), set4 (c.hf[i]))), set4 (c.level[i]));
        delay = add (delay, mul (sub (load4 (c.delays4 + 4 * i), delay), kDelay));

        w0 = (w0 + 1) & bufferMask;
        w1 = (w1 + 1) & bufferMask;
        store4 (written, mul (load4 (c.gains4 + 4 * i), y));
        lines[0][w0] = written[0];
        lines[1][w0] = written[1];
        lines[2][w1] = written[2];
        lines[3][w1] = written[3];

        // Clamp to [0, maxDelay]; NaN compares false and reads as no delay.
        const Vec4 dc = _mm_and_ps (_mm_min_ps (delay, maxDelay), _mm_cmpgt_ps (delay, _mm_setzero_ps()));
        const __m128i k = _mm_cvttps_epi32 (dc);
        const Vec4 frac = sub (dc, _mm_cvtepi32_ps (k));
        const __m128i idx = _mm_and_si128 (_mm_sub_epi32 (_mm_setr_epi32 (w0, w0, w1, w1), k), mask);
        _mm_store_si128 (reinterpret_cast<__m128i*> (newer), idx);
        _mm_store_si128 (reinterpret_cast<__m128i*> (older), _mm_and_si128 (_mm_sub_epi32 (idx, oneI), mask));
        for (int j = 0; j < 4; ++j)
        {
            a[j] = lines[j][newer[j]];
            bb[j] = lines[j][older[j]];
        }
        const Vec4 av = load4 (a);
        const Vec4 read = add (av, mul (frac, sub (load4 (bb), av)));

        // Left output: source 0's left line plus source 1's; right likewise.
        const Vec4 sum = add (read, _mm_movehl_ps (read, read));
        c.outL[i] = _mm_cvtss_f32 (sum);
        c.outR[i] = _mm_cvtss_f32 (_mm_shuffle_ps (sum, sum, _MM_SHUFFLE (1, 1, 1, 1)));
    }

    alignas (16) float state[4];
    store4 (state, lp1);
    s0.lp1 = state[0];
    s1.lp1 = state[2];
    store4 (state, lp2);
    s0.lp2 = state[0];
    s1.lp2 = state[2];
    store4 (state, delay);
    s0.delayL = state[0];
    s0.delayR = state[1];
    s1.delayL = state[2];
    s1.delayR = state[3];
    s0.writePos = w0;
    s1.writePos = w1;
}
#else
void Engine::runStereoLines (const BlockSetup& b, Chunk& c, int m) noexcept
{
    for (int k = 0; k < 2; ++k)
        runSourceLines (src[static_cast<size_t> (k)], k == 0 ? c.xL : c.xR,
                        SourceTerms { c.gains4 + 2 * k, c.gains4 + 2 * k + 1, c.delays4 + 2 * k, c.delays4 + 2 * k + 1, 4 },
                        b, bufferMask, c, m, k == 1);
}
#endif

template <bool stereo>
void Engine::mixDryWet (Chunk& c, int m) noexcept
{
    // Dry/wet mix and output gain; a non-finite sample never leaves the engine.
    const int padded = (m + 3) & ~3;
    for (int i = 0; i < padded; i += 4)
    {
        Vec4 dryL = load4 (c.xL + i);
        Vec4 dryR = dryL;
        if constexpr (stereo)
            dryR = load4 (c.xR + i);
        else
            dryL = dryR = mul (dryL, set4 (minus3dB));

        const Vec4 mix = load4 (c.mix + i), out = load4 (c.out + i);
        store4 (c.outL + i, finiteOrZero (mul (add (dryL, mul (sub (load4 (c.outL + i), dryL), mix)), out)));
        store4 (c.outR + i, finiteOrZero (mul (add (dryR, mul (sub (load4 (c.outR + i), dryR), mix)), out)));
    }
}
} // namespace gyrix
