#pragma once

#include "AlignedVector.h"

#include <vector>

namespace gyrix
{
/** Band-limited interpolation: a Kaiser-windowed sinc, for reading a signal between its
    samples. Used offline to shift measured responses and change their rate, and per sample
    to read delay lines.

    A point that lies a fraction f in [0, 1) of a sample before the sample s is read as
    the sum over j in [0, 2 halfTaps) of kernel(f)[j] times the sample s + j - halfTaps:
    halfTaps samples on each side of the point. For an interpolator kernel(0) is a unit
    impulse, so whole-sample reads are exact. */
class WindowedSinc
{
public:
    /** A table of kernels with `halfTaps` taps on each side, at `phases` fractions in [0, 1],
        cut off at `cutoff` times the Nyquist frequency. An interpolator reads whole samples
        exactly (kernel (0) is an impulse); a filter, to change rate downwards, does not.
        Without the table, only at() and resample() may be used. */
    WindowedSinc (int halfTaps, int phases, double cutoff, double kaiserBeta, bool interpolator = true, bool withTable = true);

    int taps() const noexcept { return 2 * half; }

    /** The kernel for a fraction in [0, 1), interpolated between the table's phases. */
    void kernel (float fraction, float* out) const noexcept;

    /** The two table kernels around a fraction in [0, 1), and how far between them:
        kernel (fraction) is a + t (b - a). */
    struct Phases
    {
        const float* a;
        const float* b;
        float t;
    };
    Phases phasesAround (float fraction) const noexcept
    {
        const float position = fraction * static_cast<float> (phases);
        int p = static_cast<int> (position);
        p = p < 0 ? 0 : (p >= phases ? phases - 1 : p);
        const float* a = table.data() + p * taps();
        return { a, a + taps(), position - static_cast<float> (p) };
    }

    /** The table's kernel for the fraction row / phases. */
    const float* row (int index) const noexcept { return table.data() + index * taps(); }

    /** The kernel's value at a distance (samples) from the point read, computed exactly. */
    double at (double distance) const noexcept;

    /** out[t] = the signal read at t + offset for t in [0, count), from the exact kernel;
        the signal is 0 beyond its ends. */
    void resample (const float* signal, int length, double offset, float* out, int count) const;

private:
    int half, phases;
    double cutoff, beta, windowNorm;
    AlignedVector<float> table; ///< (phases + 1) rows of taps()
};

/** The sum of x[j] w[j] over n terms, in double, as four running sums: the additions need
    not wait for each other. */
template <typename Weight>
double dotInDouble (const float* x, const Weight* w, int n) noexcept
{
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    int j = 0;
    for (; j + 4 <= n; j += 4)
    {
        s0 += static_cast<double> (x[j]) * static_cast<double> (w[j]);
        s1 += static_cast<double> (x[j + 1]) * static_cast<double> (w[j + 1]);
        s2 += static_cast<double> (x[j + 2]) * static_cast<double> (w[j + 2]);
        s3 += static_cast<double> (x[j + 3]) * static_cast<double> (w[j + 3]);
    }
    for (; j < n; ++j)
        s0 += static_cast<double> (x[j]) * static_cast<double> (w[j]);
    return (s0 + s1) + (s2 + s3);
}
} // namespace gyrix
