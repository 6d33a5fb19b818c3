// The head model: places each input channel at the tracked direction with equal-power
// panning narrowed by depth, a smoothed far-ear delay, and a quieter, darker rear.

#include "HeadModel.h"

#include "Angles.h"
#include "CpuFeatures.h"
#include "FastMath.h"
#include "LaneMath.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace gyrix
{
namespace
{
    using namespace fast;

    // The model's constants, in one place.
    constexpr double rearCornerHz = 2200.0;           ///< rear-tone low-pass corner: the head shadows the highs
    constexpr double rearCornerRadiansPerSecond = 2.0 * pi * rearCornerHz;
    static_assert (rearCornerRadiansPerSecond == 13823.00767579509, "the coefficient the engine has always used");
    constexpr double delayGlideSeconds = 0.005;       ///< far-ear delay smoothing: moves without clicks or pitch wobble
    constexpr double maxFarEarDelaySeconds = 0.00065; ///< the largest time difference between a human head's ears
    constexpr double lineSeconds = 0.002;             ///< delay-line length: the largest far-ear delay, with room
    constexpr int lineMarginSamples = 8;              ///< extra line length for the interpolated read
    constexpr int readMarginSamples = 4;              ///< a read stays this far from the line's length
    constexpr float rearLevelDrop = 0.2f;             ///< directly behind at full depth: 20 % quieter
    constexpr float sideNarrowing = 0.3f;             ///< at full depth a source to the side pans 30 % less far
    static_assert (centreGain == 0.70710678f, "the same float the pan gains have always used");
    constexpr float halfPiF = static_cast<float> (halfPi);
    static_assert (halfPiF == 1.5707964f, "the pan angle's factor as it has always been");

    /** Per-frame terms of the head model for a vector of frames: the rear-band gain, the
        common level, and per source the pan gains and far-ear delay targets. */
    template <typename F>
    struct HeadTerms
    {
        F hf, level;
        F gL[2], gR[2], tL[2], tR[2];
    };

    template <typename F, int numSources>
    GYRIX_LANES HeadTerms<F> headTerms (F theta, F hw, F depth, F rearN, F itdScale) noexcept
    {
        using namespace lanes;
        const F one = splat<F> (1.0f), half = splat<F> (0.5f), rad = splat<F> (degToRad), zero {};
        HeadTerms<F> t;

        F s, c;
        sincos (theta * rad, s, c);
        const F rear = (one - c) * half;
        const F absS = abs (s);
        t.hf = exp (neg (rearN * rear));
        t.level = one - splat<F> (rearLevelDrop) * depth * rear;
        const F narrow = one - splat<F> (sideNarrowing) * depth * absS;
        const F itd = absS * depth * itdScale;

        for (int k = 0; k < numSources; ++k)
        {
            // Source 0 sits at theta - half width, source 1 at theta + half width.
            F sPhi, unused;
            sincos ((k == 0 ? theta - hw : theta + hw) * rad, sPhi, unused);

            // Pan angle p = (sPhi / 2 * narrow + 1/2) * pi/2 = pi/4 + u, |u| <= pi/4:
            // cos p and sin p follow from sin u and cos u without a range reduction.
            F sinU, cosU;
            sincosSmall (sPhi * narrow * splat<F> (0.5f * halfPiF), sinU, cosU);
            t.gL[k] = (cosU - sinU) * splat<F> (centreGain);
            t.gR[k] = (cosU + sinU) * splat<F> (centreGain);
            t.tL[k] = max (sPhi, zero) * itd;
            t.tR[k] = max (neg (sPhi), zero) * itd;
        }
        return t;
    }

    /** Stores four vectors of frames frame by frame: out[4 f + k] = lane f of v_k. */
    GYRIX_LANES void storeFrameMajor (float* out, lanes::F4 a, lanes::F4 b, lanes::F4 c, lanes::F4 d) noexcept
    {
       #if defined(__SSE2__)
        __m128 v0 = a, v1 = b, v2 = c, v3 = d;
        _MM_TRANSPOSE4_PS (v0, v1, v2, v3);
        _mm_storeu_ps (out, v0);
        _mm_storeu_ps (out + 4, v1);
        _mm_storeu_ps (out + 8, v2);
        _mm_storeu_ps (out + 12, v3);
       #else
        for (int frame = 0; frame < 4; ++frame)
        {
            out[4 * frame] = a[frame];
            out[4 * frame + 1] = b[frame];
            out[4 * frame + 2] = c[frame];
            out[4 * frame + 3] = d[frame];
        }
       #endif
    }

    GYRIX_LANES void storeFrameMajor (float* out, lanes::F8 a, lanes::F8 b, lanes::F8 c, lanes::F8 d) noexcept
    {
        using lanes::F8;
        const F8 ab = __builtin_shufflevector (a, b, 0, 8, 1, 9, 4, 12, 5, 13);
        const F8 abHigh = __builtin_shufflevector (a, b, 2, 10, 3, 11, 6, 14, 7, 15);
        const F8 cd = __builtin_shufflevector (c, d, 0, 8, 1, 9, 4, 12, 5, 13);
        const F8 cdHigh = __builtin_shufflevector (c, d, 2, 10, 3, 11, 6, 14, 7, 15);
        lanes::store (out, __builtin_shufflevector (ab, cd, 0, 1, 8, 9, 2, 3, 10, 11));
        lanes::store (out + 8, __builtin_shufflevector (abHigh, cdHigh, 0, 1, 8, 9, 2, 3, 10, 11));
        lanes::store (out + 16, __builtin_shufflevector (ab, cd, 4, 5, 12, 13, 6, 7, 14, 15));
        lanes::store (out + 24, __builtin_shufflevector (abHigh, cdHigh, 4, 5, 12, 13, 6, 7, 14, 15));
    }

    /** Where a pass writes the terms: the rear-band gain and level, then for one source
        four arrays, for two frame-major blocks for the recursion (per frame: source 0
        left line, source 0 right line, source 1 left line, source 1 right line). */
    struct TermArrays
    {
        float* hf;
        float* level;
        float *gL, *gR, *tL, *tR; ///< one source
        float *gains4, *delays4;  ///< two sources
    };

    /** The head terms for frames [0, padded), a vector of frames at a time. */
    template <typename F, int numSources>
    GYRIX_LANES void headTermsPass (const Frames& f, int padded, float itdScale, const TermArrays& out) noexcept
    {
        using lanes::load;
        using lanes::store;
        for (int i = 0; i < padded; i += lanes::width<F>)
        {
            const auto t = headTerms<F, numSources> (load<F> (f.theta + i), load<F> (f.halfWidth + i), load<F> (f.depth + i),
                                                     load<F> (f.rearNepers + i), lanes::splat<F> (itdScale));
            store (out.hf + i, t.hf);
            store (out.level + i, t.level);
            if constexpr (numSources == 1)
            {
                store (out.gL + i, t.gL[0]);
                store (out.gR + i, t.gR[0]);
                store (out.tL + i, t.tL[0]);
                store (out.tR + i, t.tR[0]);
            }
            else
            {
                storeFrameMajor (out.gains4 + 4 * i, t.gL[0], t.gR[0], t.gL[1], t.gR[1]);
                storeFrameMajor (out.delays4 + 4 * i, t.tL[0], t.tR[0], t.tL[1], t.tR[1]);
            }
        }
    }

    template <int numSources>
    void headTermsBaseline (const Frames& f, int padded, float itdScale, const TermArrays& out) noexcept
    {
        headTermsPass<lanes::F4, numSources> (f, padded, itdScale, out);
    }

   #if GYRIX_CAN_DISPATCH
    template <int numSources>
    __attribute__ ((target ("avx2,fma"))) void headTermsAvx2 (const Frames& f, int padded, float itdScale, const TermArrays& out) noexcept
    {
        headTermsPass<lanes::F8, numSources> (f, padded, itdScale, out);
    }
   #endif
} // namespace

//==============================================================================
void HeadModel::prepare (double sampleRate)
{
    const int required = static_cast<int> (std::ceil (sampleRate * lineSeconds)) + lineMarginSamples;
    int size = 64;
    while (size < required)
        size <<= 1;
    bufferSize = size;
    bufferMask = size - 1;
    maxDelay = static_cast<float> (bufferSize - readMarginSamples);

    kTone = static_cast<float> (1.0 - std::exp (-rearCornerRadiansPerSecond / sampleRate));
    kDelay = static_cast<float> (1.0 - std::exp (-1.0 / (delayGlideSeconds * sampleRate)));
    maxItd = static_cast<float> (sampleRate * maxFarEarDelaySeconds);
    wideLanes = wideLanesAllowed && hasAvx2AndFma();

    for (auto& s : src)
    {
        s.lineL.assign (static_cast<size_t> (size), 0.0f);
        s.lineR.assign (static_cast<size_t> (size), 0.0f);
    }
    reset();
}

void HeadModel::reset() noexcept
{
    for (auto& s : src)
        resetSource (s);
}

void HeadModel::resetSource (Source& s) noexcept
{
    s.lp1 = s.lp2 = 0.0f;
    s.writePos = 0;
    s.delayL = s.delayR = 0.0f;
    std::fill (s.lineL.begin(), s.lineL.end(), 0.0f);
    std::fill (s.lineR.begin(), s.lineR.end(), 0.0f);
}

HeadModel::SourceView HeadModel::view (std::size_t input) const noexcept
{
    const auto& s = src[std::min<std::size_t> (input, 1)];
    return { s.lp1, s.lp2, s.delayL, s.delayR, s.writePos, s.lineL.size() };
}

void HeadModel::clearOverflowedSources (bool stereo) noexcept
{
    for (size_t k = 0; k < (stereo ? 2u : 1u); ++k)
    {
        Source& s = src[k];
        const auto w = static_cast<size_t> (s.writePos);
        if (! std::isfinite (s.lp1) || ! std::isfinite (s.lp2) || ! std::isfinite (s.delayL)
            || ! std::isfinite (s.delayR) || ! std::isfinite (s.lineL[w]) || ! std::isfinite (s.lineR[w]))
            resetSource (s);
    }
}

void HeadModel::render (Frames& f, int m, bool stereo, bool monoSafe) noexcept
{
    if (stereo)
        renderStereo (f, m, monoSafe);
    else
        renderMono (f, m, monoSafe);
}

//==============================================================================
void HeadModel::runSourceLines (Source& s, const float* x, const float* gL, const float* gR, const float* tL,
                                const float* tR, int stride, Frames& f, int m, bool accumulate) noexcept
{
    float lp1 = s.lp1, lp2 = s.lp2, dL = s.delayL, dR = s.delayR;
    int w = s.writePos;
    float* lineL = s.lineL.data();
    float* lineR = s.lineR.data();

    for (int i = 0; i < m; ++i)
    {
        const int j = i * stride;
        lp1 += (x[i] - lp1) * kTone;
        lp2 += (lp1 - lp2) * kTone;
        const float y = (lp2 + (x[i] - lp2) * terms.hf[i]) * terms.level[i];

        dL += (tL[j] - dL) * kDelay;
        dR += (tR[j] - dR) * kDelay;

        w = (w + 1) & bufferMask;
        lineL[w] = gL[j] * y;
        lineR[w] = gR[j] * y;
        const float l = readLine (lineL, bufferMask, w, dL, maxDelay);
        const float r = readLine (lineR, bufferMask, w, dR, maxDelay);
        f.outL[i] = accumulate ? f.outL[i] + l : l;
        f.outR[i] = accumulate ? f.outR[i] + r : r;
    }

    s.lp1 = lp1;
    s.lp2 = lp2;
    s.delayL = dL;
    s.delayR = dR;
    s.writePos = w;
}

void HeadModel::writeTerms (const Frames& f, int m, int numSources, bool monoSafe) noexcept
{
    const int padded = (m + 7) & ~7; // what the engine pads to
    const float itdScale = monoSafe ? 0.0f : maxItd;
    const TermArrays out { terms.hf, terms.level, terms.gL, terms.gR, terms.tL, terms.tR, terms.gains4, terms.delays4 };
   #if GYRIX_CAN_DISPATCH
    if (wideLanes)
    {
        numSources == 1 ? headTermsAvx2<1> (f, padded, itdScale, out) : headTermsAvx2<2> (f, padded, itdScale, out);
        return;
    }
   #endif
    numSources == 1 ? headTermsBaseline<1> (f, padded, itdScale, out) : headTermsBaseline<2> (f, padded, itdScale, out);
}

void HeadModel::renderMono (Frames& f, int m, bool monoSafe) noexcept
{
    writeTerms (f, m, 1, monoSafe);
    runSourceLines (src[0], f.xL, terms.gL, terms.gR, terms.tL, terms.tR, 1, f, m, false);
    mixDryWet<false> (f, m);
}

void HeadModel::renderStereo (Frames& f, int m, bool monoSafe) noexcept
{
    writeTerms (f, m, 2, monoSafe);
    runStereoLines (f, m);
    mixDryWet<true> (f, m);
}

#if defined(__SSE2__)
void HeadModel::runStereoLines (Frames& f, int m) noexcept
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

    const Vec4 kToneV = set4 (kTone), kDelayV = set4 (kDelay), maxDelayV = set4 (maxDelay);
    const __m128i mask = _mm_set1_epi32 (bufferMask);
    const __m128i oneI = _mm_set1_epi32 (1);
    alignas (16) float written[4];
    alignas (16) int newer[4], older[4];
    alignas (16) float a[4], bb[4];

    for (int i = 0; i < m; ++i)
    {
        const Vec4 x = _mm_setr_ps (f.xL[i], f.xL[i], f.xR[i], f.xR[i]);
        lp1 = add (lp1, mul (sub (x, lp1), kToneV));
        lp2 = add (lp2, mul (sub (lp1, lp2), kToneV));
        const Vec4 y = mul (add (lp2, mul (sub (x, lp2), set4 (terms.hf[i]))), set4 (terms.level[i]));
        delay = add (delay, mul (sub (load4 (terms.delays4 + 4 * i), delay), kDelayV));

        w0 = (w0 + 1) & bufferMask;
        w1 = (w1 + 1) & bufferMask;
        store4 (written, mul (load4 (terms.gains4 + 4 * i), y));
        lines[0][w0] = written[0];
        lines[1][w0] = written[1];
        lines[2][w1] = written[2];
        lines[3][w1] = written[3];

        // Clamp to [0, maxDelay]; NaN compares false and reads as no delay.
        const Vec4 dc = _mm_and_ps (_mm_min_ps (delay, maxDelayV), _mm_cmpgt_ps (delay, _mm_setzero_ps()));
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
        f.outL[i] = _mm_cvtss_f32 (sum);
        f.outR[i] = _mm_cvtss_f32 (_mm_shuffle_ps (sum, sum, _MM_SHUFFLE (1, 1, 1, 1)));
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
void HeadModel::runStereoLines (Frames& f, int m) noexcept
{
    for (int k = 0; k < 2; ++k)
        runSourceLines (src[static_cast<size_t> (k)], k == 0 ? f.xL : f.xR, terms.gains4 + 2 * k, terms.gains4 + 2 * k + 1,
                        terms.delays4 + 2 * k, terms.delays4 + 2 * k + 1, 4, f, m, k == 1);
}
#endif

template <bool stereo>
void HeadModel::mixDryWet (Frames& f, int m) noexcept
{
    // Dry/wet mix and output gain; a non-finite sample never leaves the engine.
    const int padded = (m + 3) & ~3;
    for (int i = 0; i < padded; i += 4)
    {
        Vec4 dryL = load4 (f.xL + i);
        Vec4 dryR = dryL;
        if constexpr (stereo)
            dryR = load4 (f.xR + i);
        else
            dryL = dryR = mul (dryL, set4 (centreGain));

        const Vec4 mix = load4 (f.mix + i), out = load4 (f.output + i);
        store4 (f.outL + i, finiteOrZero (mul (add (dryL, mul (sub (load4 (f.outL + i), dryL), mix)), out)));
        store4 (f.outR + i, finiteOrZero (mul (add (dryR, mul (sub (load4 (f.outR + i), dryR), mix)), out)));
    }
}
} // namespace gyrix
