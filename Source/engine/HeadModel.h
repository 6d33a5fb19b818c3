#pragma once

#include "Head.h"
#include "HeadTerms.h"

#include <array>
#include <cstddef>
#include <vector>

namespace gyrix
{
/** Fractional delay-line read: the sample written `delay` samples before index w, linearly
    interpolated; the delay is clamped to [0, maxDelay] and NaN reads as no delay. */
inline float readLine (const float* line, int mask, int w, float delay, float maxDelay) noexcept
{
    delay = delay > 0.0f ? (delay < maxDelay ? delay : maxDelay) : 0.0f;
    const int k = static_cast<int> (delay);
    const float f = delay - static_cast<float> (k);
    const float a = line[(w - k) & mask];
    const float b = line[(w - k - 1) & mask];
    return a + f * (b - a);
}

/** The plug-in's head: places each input channel at a direction with equal-power panning
    narrowed by depth, a smoothed far-ear delay, and a quieter, darker rear; then mixes
    dry and wet and applies the output gain. It owns the per-input filter state and
    delay lines. prepare() allocates; everything else runs on the audio thread without. */
class HeadModel final : public Head
{
public:
    /** What may be observed of one input's state between blocks. */
    struct SourceView
    {
        float lowPass1, lowPass2; ///< the rear-tone filter's two stages
        float delayL, delayR;     ///< smoothed far-ear delays, samples
        int writePos;             ///< index of the newest sample in both lines
        std::size_t lineLength;
    };

    /** Sizes and clears the delay lines, and derives the per-rate constants. */
    void prepare (double sampleRate) override;

    /** Clears every input's filters, delays and lines. */
    void reset() noexcept override;

    void render (Frames&, int m, bool stereo, bool monoSafe) noexcept override;

    /** Checks the filters, delays and newest samples of each input. */
    void clearOverflowedSources (bool stereo) noexcept override;

    /** Computes the head terms with these kernels from now on; by default the widest the
        processor runs. Every choice renders the same bits. */
    void setTermKernels (const HeadTermKernels& k) noexcept { kernels = k; }

    int lineLength() const noexcept { return bufferSize; }
    SourceView view (std::size_t input) const noexcept;

private:
    struct Source
    {
        float lp1 = 0.0f, lp2 = 0.0f;
        /** Delay lines feeding the left and right outputs, each held twice in a row so that
            two neighbouring samples can be read at once without wrapping. A line has room
            for a chunk beyond the longest delay, so a chunk can be written before it is read. */
        std::vector<float> lineL, lineR;
        int writePos = 0;
        float delayL = 0.0f, delayR = 0.0f;
    };

    static void resetSource (Source&) noexcept;
    void writeTerms (const Frames&, int m, bool stereo, bool monoSafe) noexcept;
    void runStereoLines (Frames&, int m) noexcept;
    void runSourceLines (Source&, const float* x, const float* gL, const float* gR, const float* tL, const float* tR,
                         int stride, Frames&, int m, bool accumulate) noexcept;
    template <bool stereo>
    static void mixDryWet (Frames&, int m) noexcept;

    std::array<Source, 2> src;
    HeadTerms terms;
    alignas (16) float written4[4 * chunkSize]; ///< stereo: what each line takes, per frame
    HeadTermKernels kernels = HeadTermKernels::forThisProcessor();
    int bufferSize = 0;                 ///< the delays' reach: the longest is a few samples less
    int storageSize = 0, storageMask = 0; ///< a line's length, a power of two
    float kTone = 1.0f;   ///< rear-tone low-pass coefficient
    float kDelay = 1.0f;  ///< far-ear delay smoothing coefficient
    float maxItd = 0.0f;  ///< largest far-ear delay, samples
    float maxDelay = 0.0f;
};
} // namespace gyrix
