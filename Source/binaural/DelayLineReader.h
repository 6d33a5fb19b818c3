#pragma once

#include "WindowedSinc.h"

namespace gyrix
{
/** Reads a delay line between its samples: a 32-tap Kaiser-windowed sinc, flat to 0.8 of
    the Nyquist frequency, taken from a table of 2048 fractions (the nearest one: within
    1/4096 of a sample, far below what a moving source could make heard), in the widest
    vectors the processor has. The line holds every sample twice, one copy after the
    other, so that the 32 taps always read straight on. */
class DelayLineReader
{
public:
    static constexpr int halfTaps = 16;

    DelayLineReader();

    /** The line's value `delay` samples (at least halfTaps) before its sample `newest`;
        the line is `mask` + 1 samples long, a power of two, stored twice. */
    float read (const float* line, int newest, int mask, float delay) const noexcept
    {
        const float* taps[1];
        const float* kernel[1];
        locate (line, newest, mask, delay, taps[0], kernel[0]);
        float out;
        dotMany (kernel, taps, &out, 1);
        return out;
    }

    /** n reads at once, for the consecutive samples from `firstNewest` on, each with its
        own delay: out[i] is the line's value delays[i] samples before sample firstNewest + i. */
    void readMany (const float* line, int firstNewest, int mask, const float* delays, float* out, int n) const noexcept;

    /** Uses the SSE2 loop even where wider vectors run (to test and time it). */
    void useBaseline() noexcept;

private:
    void locate (const float* line, int newest, int mask, float delay, const float*& taps, const float*& kernel) const noexcept
    {
        const auto whole = static_cast<int> (delay);
        const auto row = static_cast<int> ((delay - static_cast<float> (whole)) * static_cast<float> (phases) + 0.5f);
        taps = line + ((newest - whole - halfTaps) & mask);
        kernel = table.row (row);
    }

    static constexpr int phases = 2048;
    const WindowedSinc& table; ///< one for every reader: it takes a while to compute
    /** out[i] = the 32-tap dot product of kernels[i] and taps[i]. */
    void (*dotMany) (const float* const* kernels, const float* const* taps, float* out, int n) noexcept;
};
} // namespace gyrix
