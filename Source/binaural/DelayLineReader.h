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

    /** Makes the table every reader shares, if it is not made yet: it takes a few
        milliseconds, which a caller may spend on another core beforehand. */
    static void makeTable();

    /** n reads at once, for the consecutive samples from `firstNewest` on, each with its
        own delay (at least halfTaps): out[i] is the line's value delays[i] samples before
        sample firstNewest + i. The line is `mask` + 1 samples long, a power of two, stored twice. */
    void readMany (const float* line, int firstNewest, int mask, const float* delays, float* out, int n) const noexcept
    {
        readManyIn (line, firstNewest, mask, delays, out, n, table.row (0));
    }

    /** Uses the SSE2 loop even where wider vectors run (to test and time it). */
    void useBaseline() noexcept;

private:
    const WindowedSinc& table; ///< one for every reader: it takes a while to compute
    /** readMany() with the table's rows of taps, one after another, from `rows`. */
    using ReadMany = void (*) (const float* line, int firstNewest, int mask, const float* delays, float* out, int n, const float* rows) noexcept;
    ReadMany readManyIn;
};
} // namespace gyrix
