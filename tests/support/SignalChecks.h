#pragma once

#include "Angles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace testing_support
{
/** Fails unless every sample is finite and not subnormal. */
inline ::testing::AssertionResult allSamplesClean (const float* data, size_t n)
{
    for (size_t i = 0; i < n; ++i)
    {
        const float v = data[i];
        if (! std::isfinite (v))
            return ::testing::AssertionFailure() << "non-finite sample " << v << " at " << i;
        if (std::fpclassify (v) == FP_SUBNORMAL)
            return ::testing::AssertionFailure() << "subnormal sample " << v << " at " << i;
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult allSamplesClean (const std::vector<float>& v)
{
    return allSamplesClean (v.data(), v.size());
}

/** Largest absolute difference of two equally long signals. */
inline float maxAbsDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    float worst = a.size() == b.size() ? 0.0f : INFINITY;
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        worst = std::max (worst, std::fabs (a[i] - b[i]));
    return worst;
}

/** n samples of a sine at a frequency. */
inline std::vector<float> sine (size_t n, double hz, double sampleRate, float gain = 0.5f)
{
    std::vector<float> s (n);
    for (size_t i = 0; i < n; ++i)
        s[i] = gain * static_cast<float> (std::sin (gyrix::twoPi * hz * static_cast<double> (i) / sampleRate));
    return s;
}

/** A sum of two sines, a test signal with content below and above the rear-tone corner. */
inline std::vector<float> twoToneSignal (size_t n, double sampleRate, double f1 = 440.0, double f2 = 3100.0, float gain = 0.5f)
{
    std::vector<float> s (n);
    for (size_t i = 0; i < n; ++i)
        s[i] = gain * static_cast<float> (0.6 * std::sin (gyrix::twoPi * f1 * static_cast<double> (i) / sampleRate)
                                          + 0.4 * std::sin (gyrix::twoPi * f2 * static_cast<double> (i) / sampleRate));
    return s;
}

/** Root mean square of a stretch of a signal. */
inline double rms (const std::vector<float>& s, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += static_cast<double> (s[i]) * s[i];
    return to > from ? std::sqrt (sum / static_cast<double> (to - from)) : 0.0;
}
} // namespace testing_support
