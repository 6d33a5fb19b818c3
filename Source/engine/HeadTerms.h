#pragma once

// The head model's per-frame terms: from the direction, the half width, the depth and the
// rear tone, the rear-band gain, the common level, and per input the pan gains and far-ear
// delay targets. Written once over a lane set, so that four lanes (SSE2) and eight (AVX2)
// compute the same bits; the widest the processor has is chosen at run time.

#include "Head.h"

namespace gyrix
{
/** sqrt(1/2): a source in the centre at equal power, -3 dB on each side. Also how a mono
    input is heard dry on both sides. */
constexpr float centreGain = 0.70710677f;

/** One chunk's head terms, per frame. */
struct alignas (32) HeadTerms
{
    float hf[chunkSize], level[chunkSize];               ///< rear-band gain, common gain
    float gL[chunkSize], gR[chunkSize];                  ///< mono: pan gains
    float tL[chunkSize], tR[chunkSize];                  ///< mono: delay targets, samples
    float gains4[4 * chunkSize], delays4[4 * chunkSize]; ///< stereo: per frame L0 R0 L1 R1
};

/** Functions that fill frames [begin, end) of a chunk's head terms, for one input (mono)
    or two (stereo); end - begin a multiple of framesAtATime. itdScale is the largest far-ear
    delay in samples, 0 for no delay. */
struct HeadTermKernels
{
    using Fill = void (*) (const Frames&, int begin, int end, float itdScale, HeadTerms&) noexcept;
    Fill mono, stereo;
    int framesAtATime;

    /** The widest this processor runs: eight frames at a time with AVX2, else four. */
    static HeadTermKernels forThisProcessor() noexcept;
    /** Four frames at a time with SSE2, which every x86-64 processor runs. */
    static HeadTermKernels fourLanes() noexcept;
};

namespace headterms
{
    constexpr float rearLevelDrop = 0.2f;  ///< directly behind at full depth: 20 % quieter
    constexpr float sideNarrowing = 0.3f;  ///< at full depth a source to the side pans 30 % less far
    // Angles.h's factors as floats, spelled out: the AVX2 file includes no header with
    // functions that plain x86-64 files also compile (HeadTerms.cpp checks they agree).
    constexpr float degToRadF = 0.017453292f;
    constexpr float halfPiF = 1.5707964f;

    /** The terms of one vector of frames. */
    template <typename L>
    struct Vectors
    {
        typename L::V hf, level;
        typename L::V gL[2], gR[2], tL[2], tR[2];
    };

    template <typename L, int numSources>
    inline Vectors<L> compute (typename L::V theta, typename L::V hw, typename L::V depth,
                                           typename L::V rearN, typename L::V itdScale) noexcept
    {
        using V = typename L::V;
        const V one = L::set (1.0f), half = L::set (0.5f), rad = L::set (degToRadF), zero = L::set (0.0f);
        Vectors<L> t;

        V s, c;
        L::sincos (L::mul (theta, rad), s, c);
        const V rear = L::mul (L::sub (one, c), half);
        const V absS = L::abs (s);
        t.hf = L::exp (L::neg (L::mul (rearN, rear)));
        t.level = L::sub (one, L::mul (L::mul (L::set (rearLevelDrop), depth), rear));
        const V narrow = L::sub (one, L::mul (L::mul (L::set (sideNarrowing), depth), absS));
        const V itd = L::mul (L::mul (absS, depth), itdScale);

        for (int k = 0; k < numSources; ++k)
        {
            // Source 0 sits at theta - half width, source 1 at theta + half width.
            V sPhi, unused;
            L::sincos (L::mul (k == 0 ? L::sub (theta, hw) : L::add (theta, hw), rad), sPhi, unused);

            // Pan angle p = (sPhi / 2 * narrow + 1/2) * pi/2 = pi/4 + u, |u| <= pi/4:
            // cos p and sin p follow from sin u and cos u without a range reduction.
            V sinU, cosU;
            L::sincosSmall (L::mul (L::mul (sPhi, narrow), L::set (0.5f * halfPiF)), sinU, cosU);
            t.gL[k] = L::mul (L::sub (cosU, sinU), L::set (centreGain));
            t.gR[k] = L::mul (L::add (cosU, sinU), L::set (centreGain));
            t.tL[k] = L::mul (L::max (sPhi, zero), itd);
            t.tR[k] = L::mul (L::max (L::neg (sPhi), zero), itd);
        }
        return t;
    }

    /** Stores one vector of frames' terms, from frame i on. */
    template <typename L, int numSources>
    inline void store (const Vectors<L>& t, int i, HeadTerms& out) noexcept
    {
        L::store (out.hf + i, t.hf);
        L::store (out.level + i, t.level);
        if constexpr (numSources == 1)
        {
            L::store (out.gL + i, t.gL[0]);
            L::store (out.gR + i, t.gR[0]);
            L::store (out.tL + i, t.tL[0]);
            L::store (out.tR + i, t.tR[0]);
        }
        else
        {
            // Frame-major for the lines' recursion: per frame (source 0 left line,
            // source 0 right line, source 1 left line, source 1 right line).
            L::storeFrameMajor (out.gains4 + 4 * i, t.gL[0], t.gR[0], t.gL[1], t.gR[1]);
            L::storeFrameMajor (out.delays4 + 4 * i, t.tL[0], t.tR[0], t.tL[1], t.tR[1]);
        }
    }

    /** Frames [begin, end) of a chunk's terms, L::width at a time. */
    template <typename L, int numSources>
    inline void fill (const Frames& f, int begin, int end, float itdScale, HeadTerms& out) noexcept
    {
        const auto scale = L::set (itdScale);
        const auto at = [&] (int i) {
            return compute<L, numSources> (L::load (f.theta + i), L::load (f.halfWidth + i), L::load (f.depth + i),
                                           L::load (f.rearNepers + i), scale);
        };
        int i = begin;
        for (; i + 2 * L::width <= end; i += 2 * L::width)
        {
            const auto t0 = at (i), t1 = at (i + L::width);
            store<L, numSources> (t0, i, out);
            store<L, numSources> (t1, i + L::width, out);
        }
        if (i < end)
            store<L, numSources> (at (i), i, out);
    }

    /** The eight-lane kernels, built for AVX2; call only where the processor has it. */
    void fillMonoAvx2 (const Frames&, int begin, int end, float itdScale, HeadTerms&) noexcept;
    void fillStereoAvx2 (const Frames&, int begin, int end, float itdScale, HeadTerms&) noexcept;
} // namespace headterms
} // namespace gyrix
