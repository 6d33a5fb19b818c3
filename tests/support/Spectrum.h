#pragma once

#include "Angles.h"

#include <cmath>
#include <complex>
#include <vector>

namespace testing_support
{
/** In-place radix-2 FFT; the size must be a power of two. */
inline void fft (std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const auto step = std::polar (1.0, -gyrix::twoPi / static_cast<double> (len));
        for (size_t i = 0; i < n; i += len)
        {
            std::complex<double> w (1.0);
            for (size_t j = 0; j < len / 2; ++j, w *= step)
            {
                const auto u = a[i + j], v = a[i + j + len / 2] * w;
                a[i + j] = u + v;
                a[i + j + len / 2] = u - v;
            }
        }
    }
}

/** The magnitude per bin (size / 2 + 1 of them) of a response, zero-padded to `size`, a power of two. */
inline std::vector<double> magnitudes (const std::vector<float>& h, size_t size)
{
    std::vector<std::complex<double>> a (size);
    for (size_t i = 0; i < h.size() && i < size; ++i)
        a[i] = h[i];
    fft (a);
    std::vector<double> m (size / 2 + 1);
    for (size_t k = 0; k < m.size(); ++k)
        m[k] = std::abs (a[k]);
    return m;
}

/** Power per frequency bin of a stretch of a signal, averaged over half-overlapping
    Blackman-Harris windows of `size` samples (its leakage stays 92 dB down). */
inline std::vector<double> powerSpectrum (const std::vector<float>& s, size_t from, size_t to, size_t size = 8192)
{
    std::vector<double> power (size / 2 + 1, 0.0);
    std::vector<std::complex<double>> frame (size);
    int frames = 0;
    for (size_t start = from; start + size <= to; start += size / 2, ++frames)
    {
        for (size_t i = 0; i < size; ++i)
        {
            const double x = gyrix::twoPi * static_cast<double> (i) / static_cast<double> (size);
            const double w = 0.35875 - 0.48829 * std::cos (x) + 0.14128 * std::cos (2 * x) - 0.01168 * std::cos (3 * x);
            frame[i] = w * s[start + i];
        }
        fft (frame);
        for (size_t k = 0; k < power.size(); ++k)
            power[k] += std::norm (frame[k]);
    }
    for (auto& p : power)
        p /= std::max (frames, 1);
    return power;
}

/** How far the energy above a frequency lies below the whole signal's, in dB (negative):
    a tone moved without clicks has none there. */
inline double energyAboveDb (const std::vector<float>& s, size_t from, size_t to, double sampleRate, double hz, size_t size = 8192)
{
    const auto power = powerSpectrum (s, from, to, size);
    double total = 0.0, above = 0.0;
    for (size_t k = 0; k < power.size(); ++k)
    {
        total += power[k];
        if (static_cast<double> (k) * sampleRate / static_cast<double> (size) >= hz)
            above += power[k];
    }
    return 10.0 * std::log10 (std::max (above, 1e-300) / total);
}

/** The magnitude (dB) of a response at a frequency, by a direct Fourier sum. */
inline double magnitudeDb (const std::vector<float>& h, double hz, double sampleRate)
{
    std::complex<double> sum = 0.0;
    const double w = -gyrix::twoPi * hz / sampleRate;
    for (size_t n = 0; n < h.size(); ++n)
        sum += static_cast<double> (h[n]) * std::polar (1.0, w * static_cast<double> (n));
    return 20.0 * std::log10 (std::max (std::abs (sum), 1e-30));
}

/** The correlation of a with b delayed by lag samples. */
inline double correlationAt (const std::vector<float>& a, const std::vector<float>& b, int lag)
{
    double sum = 0.0;
    for (int n = 0; n < static_cast<int> (a.size()); ++n)
        if (n + lag >= 0 && n + lag < static_cast<int> (b.size()))
            sum += static_cast<double> (a[static_cast<size_t> (n)]) * b[static_cast<size_t> (n + lag)];
    return sum;
}

/** The lag (samples, b behind a) at which two signals correlate best, within +-maxLag. */
inline int correlationLag (const std::vector<float>& a, const std::vector<float>& b, int maxLag)
{
    int best = 0;
    double bestSum = -1e300;
    for (int lag = -maxLag; lag <= maxLag; ++lag)
    {
        const double sum = correlationAt (a, b, lag);
        if (sum > bestSum)
        {
            bestSum = sum;
            best = lag;
        }
    }
    return best;
}

/** The same lag between samples: the peak of a parabola through the best lag and its neighbours. */
inline double fineCorrelationLag (const std::vector<float>& a, const std::vector<float>& b, int maxLag)
{
    const int best = correlationLag (a, b, maxLag);
    const double before = correlationAt (a, b, best - 1), at = correlationAt (a, b, best), after = correlationAt (a, b, best + 1);
    const double curve = before - 2.0 * at + after;
    return best + (curve < 0.0 ? 0.5 * (before - after) / curve : 0.0);
}
} // namespace testing_support
