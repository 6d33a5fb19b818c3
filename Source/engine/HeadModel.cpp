// The head model: places each input channel at the tracked direction with equal-power
// panning narrowed by depth, a smoothed far-ear delay, and a quieter, darker rear.

#include "HeadModel.h"

#include "Angles.h"
#include "FastMath.h"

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

    // The model's constants; the per-frame terms keep theirs beside their formulas.
    constexpr double rearCornerHz = 2200.0;           ///< rear-tone low-pass corner: the head shadows the highs
    constexpr double rearCornerRadiansPerSecond = 2.0 * pi * rearCornerHz;
    static_assert (rearCornerRadiansPerSecond == 13823.00767579509, "the coefficient the engine has always used");
    constexpr double delayGlideSeconds = 0.005;       ///< far-ear delay smoothing: moves without clicks or pitch wobble
    constexpr double maxFarEarDelaySeconds = 0.00065; ///< the largest time difference between a human head's ears
    constexpr double lineSeconds = 0.002;             ///< delay-line length: the largest far-ear delay, with room
    constexpr int lineMarginSamples = 8;              ///< extra line length for the interpolated read
    constexpr int readMarginSamples = 4;              ///< a read stays this far from the line's length
} // namespace

//==============================================================================
void HeadModel::prepare (double sampleRate)
{
    const int required = static_cast<int> (std::ceil (sampleRate * lineSeconds)) + lineMarginSamples;
    int size = 64;
    while (size < required)
        size <<= 1;
    bufferSize = size;
    maxDelay = static_cast<float> (bufferSize - readMarginSamples);
    storageSize = size;
    while (storageSize < bufferSize + chunkSize)
        storageSize <<= 1;
    storageMask = storageSize - 1;

    kTone = static_cast<float> (1.0 - std::exp (-rearCornerRadiansPerSecond / sampleRate));
    kDelay = static_cast<float> (1.0 - std::exp (-1.0 / (delayGlideSeconds * sampleRate)));
    maxItd = static_cast<float> (sampleRate * maxFarEarDelaySeconds);

    for (auto& s : src)
    {
        s.lineL.assign (2 * static_cast<size_t> (storageSize), 0.0f);
        s.lineR.assign (2 * static_cast<size_t> (storageSize), 0.0f);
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
    return { s.lp1, s.lp2, s.delayL, s.delayR, s.writePos, static_cast<std::size_t> (bufferSize) };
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
    writeTerms (f, m, stereo, monoSafe);
    if (stereo)
    {
        runStereoLines (f, m);
        mixDryWet<true> (f, m);
    }
    else
    {
        runSourceLines (src[0], f.xL, terms.gL, terms.gR, terms.tL, terms.tR, 1, f, m, false);
        mixDryWet<false> (f, m);
    }
}

void HeadModel::writeTerms (const Frames& f, int m, bool stereo, bool monoSafe) noexcept
{
    // The kernels' whole steps, then the last four frames, if any, four at a time.
    const int padded = (m + 3) & ~3;
    const int wide = padded - padded % kernels.framesAtATime;
    const float itdScale = monoSafe ? 0.0f : maxItd;
    const HeadTermKernels four = HeadTermKernels::fourLanes();
    (stereo ? kernels.stereo : kernels.mono) (f, 0, wide, itdScale, terms);
    (stereo ? four.stereo : four.mono) (f, wide, padded, itdScale, terms);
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

        w = (w + 1) & storageMask;
        lineL[w] = lineL[w + storageSize] = gL[j] * y;
        lineR[w] = lineR[w + storageSize] = gR[j] * y;
        const float l = readLine (lineL, storageMask, w, dL, maxDelay);
        const float r = readLine (lineR, storageMask, w, dR, maxDelay);
        f.outL[i] = accumulate ? f.outL[i] + l : l;
        f.outR[i] = accumulate ? f.outR[i] + r : r;
    }

    s.lp1 = lp1;
    s.lp2 = lp2;
    s.delayL = dL;
    s.delayR = dR;
    s.writePos = w;
}

#if defined(__SSE2__)
void HeadModel::runStereoLines (Frames& f, int m) noexcept
{
    // The four lines (source 0 left, source 0 right, source 1 left, source 1 right) advance
    // together, one lane each; each source's filter state is held twice (once per line) so
    // that every lane sees its own source's sample. Three passes: the filters, the writes,
    // the reads. Each frame's arithmetic is as if done in one pass.
    Source& s0 = src[0];
    Source& s1 = src[1];
    float* const lines[4] = { s0.lineL.data(), s0.lineR.data(), s1.lineL.data(), s1.lineR.data() };
    const int size = storageSize;

    Vec4 lp1 = _mm_setr_ps (s0.lp1, s0.lp1, s1.lp1, s1.lp1);
    Vec4 lp2 = _mm_setr_ps (s0.lp2, s0.lp2, s1.lp2, s1.lp2);
    const Vec4 kToneV = set4 (kTone);
    for (int i = 0; i < m; ++i)
    {
        const Vec4 x = _mm_setr_ps (f.xL[i], f.xL[i], f.xR[i], f.xR[i]);
        lp1 = add (lp1, mul (sub (x, lp1), kToneV));
        lp2 = add (lp2, mul (sub (lp1, lp2), kToneV));
        const Vec4 y = mul (add (lp2, mul (sub (x, lp2), set4 (terms.hf[i]))), set4 (terms.level[i]));
        store4 (written4 + 4 * i, mul (load4 (terms.gains4 + 4 * i), y));
    }

    // Line by line, four frames at a time, each sample at its place in both copies.
    const int w0 = s0.writePos, w1 = s1.writePos;
    const int starts[4] = { w0, w0, w1, w1 };
    const auto writeSample = [&] (int line, int frame, float value) {
        const int p = (starts[line] + frame + 1) & storageMask;
        lines[line][p] = lines[line][p + size] = value;
    };
    int i = 0;
    for (; i + 4 <= m; i += 4)
    {
        Vec4 v0 = load4 (written4 + 4 * i), v1 = load4 (written4 + 4 * i + 4);
        Vec4 v2 = load4 (written4 + 4 * i + 8), v3 = load4 (written4 + 4 * i + 12);
        _MM_TRANSPOSE4_PS (v0, v1, v2, v3);
        const Vec4 byLine[4] = { v0, v1, v2, v3 };
        for (int j = 0; j < 4; ++j)
        {
            const int at = (starts[j] + i + 1) & storageMask;
            if (at + 4 <= size)
            {
                _mm_storeu_ps (lines[j] + at, byLine[j]);
                _mm_storeu_ps (lines[j] + at + size, byLine[j]);
            }
            else
            {
                // Across the line's end: one by one.
                for (int k = 0; k < 4; ++k)
                    writeSample (j, i + k, written4[4 * (i + k) + j]);
            }
        }
    }
    for (; i < m; ++i)
        for (int j = 0; j < 4; ++j)
            writeSample (j, i, written4[4 * i + j]);

    // The reads: each line's delay glides towards its target and is read between samples,
    // four frames at a time. Where each line's four reads sit side by side (the delays'
    // whole samples unchanged, no wrap), they are read line by line as vectors; otherwise
    // each frame's sample pairs are gathered. Either way, each read is a + frac (b - a).
    Vec4 delay = _mm_setr_ps (s0.delayL, s0.delayR, s1.delayL, s1.delayR);
    const Vec4 kDelayV = set4 (kDelay), maxDelayV = set4 (maxDelay);
    const __m128i mask = _mm_set1_epi32 (storageMask);
    const __m128i one = _mm_set1_epi32 (1);
    __m128i newest = _mm_setr_epi32 (w0, w0, w1, w1);
    Vec4 frac[4];
    __m128i idx[4];
    alignas (16) int at[4];
    // Frame i's delays: the whole samples back from the newest (masked) and the fraction.
    const auto nextDelay = [&] (int frame, Vec4& fr, __m128i& index) {
        delay = add (delay, mul (sub (load4 (terms.delays4 + 4 * frame), delay), kDelayV));
        newest = _mm_and_si128 (_mm_add_epi32 (newest, one), mask);
        // Clamp to [0, maxDelay]; NaN compares false and reads as no delay.
        const Vec4 dc = _mm_and_ps (_mm_min_ps (delay, maxDelayV), _mm_cmpgt_ps (delay, _mm_setzero_ps()));
        const __m128i k = _mm_cvttps_epi32 (dc);
        fr = sub (dc, _mm_cvtepi32_ps (k));
        index = _mm_and_si128 (_mm_sub_epi32 (newest, k), mask);
    };
    // One frame, pair by pair: the sample k back and the one before it sit side by side
    // in the line's second copy.
    const auto gather = [&] (int frame, Vec4 fr, __m128i index) {
        _mm_store_si128 (reinterpret_cast<__m128i*> (at), _mm_add_epi32 (index, _mm_set1_epi32 (size - 1)));
        const auto pair = [&] (int j) { return _mm_load_sd (reinterpret_cast<const double*> (lines[j] + at[j])); };
        const Vec4 pairs01 = _mm_castpd_ps (_mm_unpacklo_pd (pair (0), pair (1))); // older0 newer0 older1 newer1
        const Vec4 pairs23 = _mm_castpd_ps (_mm_unpacklo_pd (pair (2), pair (3)));
        const Vec4 av = _mm_shuffle_ps (pairs01, pairs23, _MM_SHUFFLE (3, 1, 3, 1));
        const Vec4 bv = _mm_shuffle_ps (pairs01, pairs23, _MM_SHUFFLE (2, 0, 2, 0));
        const Vec4 read = add (av, mul (fr, sub (bv, av)));
        // Left output: source 0's left line plus source 1's; right likewise.
        const Vec4 sum = add (read, _mm_movehl_ps (read, read));
        f.outL[frame] = _mm_cvtss_f32 (sum);
        f.outR[frame] = _mm_cvtss_f32 (_mm_shuffle_ps (sum, sum, _MM_SHUFFLE (1, 1, 1, 1)));
    };
    for (i = 0; i + 4 <= m; i += 4)
    {
        for (int k = 0; k < 4; ++k)
            nextDelay (i + k, frac[k], idx[k]);
        const __m128i steps = _mm_and_si128 (_mm_and_si128 (_mm_cmpeq_epi32 (_mm_sub_epi32 (idx[1], idx[0]), one),
                                                            _mm_cmpeq_epi32 (_mm_sub_epi32 (idx[2], idx[1]), one)),
                                             _mm_cmpeq_epi32 (_mm_sub_epi32 (idx[3], idx[2]), one));
        if (_mm_movemask_epi8 (steps) != 0xffff)
        {
            for (int k = 0; k < 4; ++k)
                gather (i + k, frac[k], idx[k]);
            continue;
        }
        _MM_TRANSPOSE4_PS (frac[0], frac[1], frac[2], frac[3]); // now per line, four frames each
        _mm_store_si128 (reinterpret_cast<__m128i*> (at), _mm_add_epi32 (idx[0], _mm_set1_epi32 (size)));
        Vec4 read[4];
        for (int j = 0; j < 4; ++j)
        {
            const Vec4 av = _mm_loadu_ps (lines[j] + at[j]);
            const Vec4 bv = _mm_loadu_ps (lines[j] + at[j] - 1);
            read[j] = add (av, mul (frac[j], sub (bv, av)));
        }
        _mm_storeu_ps (f.outL + i, add (read[0], read[2]));
        _mm_storeu_ps (f.outR + i, add (read[1], read[3]));
    }
    for (; i < m; ++i)
    {
        nextDelay (i, frac[0], idx[0]);
        gather (i, frac[0], idx[0]);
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
    s0.writePos = (w0 + m) & storageMask;
    s1.writePos = (w1 + m) & storageMask;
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
