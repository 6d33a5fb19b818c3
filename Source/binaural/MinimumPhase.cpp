#include "MinimumPhase.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <map>
#include <mutex>

namespace gyrix
{
namespace
{
    constexpr double floorBelowPeak = 1e-5;              ///< -100 dB: a notch's depth, and no log of 0
    constexpr int padding = 2;                            ///< the transform is at least this many times the response: the cepstrum does not wrap
    constexpr double pi = 3.14159265358979323846;

    /** Floats from the library's allocator, aligned as its plans want. */
    struct Buffer
    {
        explicit Buffer (std::size_t n) : data (fftwf_alloc_real (n)) {}
        ~Buffer() { fftwf_free (data); }
        Buffer (const Buffer&) = delete;
        Buffer& operator= (const Buffer&) = delete;
        float* data;
    };
} // namespace

/** The real transforms of one size, made once for the process and never destroyed: the
    library's planner is not safe on several threads, running a plan is. */
struct MinimumPhase::Plans
{
    fftwf_plan forward, inverse;

    static const Plans& of (int size)
    {
        // Never destroyed, so that the plans stay reachable to the end (a map destroyed at
        // exit would leave them behind as leaks).
        static std::mutex& mutex = *new std::mutex();
        static std::map<int, Plans>& made = *new std::map<int, Plans>();
        const std::lock_guard<std::mutex> lock (mutex);
        auto found = made.find (size);
        if (found == made.end())
        {
            Buffer time (static_cast<std::size_t> (size));
            auto* spectrum = fftwf_alloc_complex (static_cast<std::size_t> (size / 2 + 1));
            Plans p;
            p.forward = fftwf_plan_dft_r2c_1d (size, time.data, spectrum, FFTW_ESTIMATE);
            p.inverse = fftwf_plan_dft_c2r_1d (size, spectrum, time.data, FFTW_ESTIMATE);
            fftwf_free (spectrum);
            found = made.emplace (size, p).first;
        }
        return found->second;
    }
};

namespace
{
    int transformSize (int taps)
    {
        int n = 64;
        while (n < padding * taps)
            n <<= 1;
        return n;
    }

} // namespace

MinimumPhase::MinimumPhase (int responseTaps, double sampleRate)
    : taps (std::max (1, responseTaps)), size (transformSize (taps)), rate (sampleRate), plans (Plans::of (size))
{
}

MinimumPhase::~MinimumPhase() = default;

std::vector<std::complex<float>> MinimumPhase::transformOf (const float* response) const
{
    Buffer time (static_cast<std::size_t> (size));
    std::vector<std::complex<float>> spectrum (static_cast<std::size_t> (bins()));
    std::fill (time.data, time.data + size, 0.0f);
    std::copy (response, response + taps, time.data);
    fftwf_execute_dft_r2c (plans.forward, time.data, reinterpret_cast<fftwf_complex*> (spectrum.data()));
    return spectrum;
}

std::vector<double> MinimumPhase::magnitudeOf (const float* response) const
{
    return magnitudeOf (transformOf (response));
}

std::vector<double> MinimumPhase::magnitudeOf (const std::vector<std::complex<float>>& spectrum)
{
    std::vector<double> magnitude (spectrum.size());
    for (std::size_t k = 0; k < spectrum.size(); ++k)
        magnitude[k] = std::abs (std::complex<double> (spectrum[k]));
    return magnitude;
}

std::vector<std::complex<float>> MinimumPhase::spectrumOf (const std::vector<double>& magnitude, double delay) const
{
    const auto n = static_cast<std::size_t> (bins());
    Buffer time (static_cast<std::size_t> (size));
    std::vector<std::complex<float>> spectrum (n);

    // The log magnitude's cepstrum: real and even. (In floats: the magnitudes span a
    // hundred decibels at most, far within a float's reach.)
    double peak = 0.0;
    for (std::size_t k = 0; k < n && k < magnitude.size(); ++k)
        peak = std::max (peak, magnitude[k]);
    const auto floor = static_cast<float> (std::max (peak * floorBelowPeak, 1e-30));
    for (std::size_t k = 0; k < n; ++k)
        spectrum[k] = std::log (std::max (k < magnitude.size() ? static_cast<float> (magnitude[k]) : 0.0f, floor));
    fftwf_execute_dft_c2r (plans.inverse, reinterpret_cast<fftwf_complex*> (spectrum.data()), time.data);

    // Folded onto positive times, and back: the minimum-phase log spectrum.
    const float scale = 1.0f / static_cast<float> (size);
    time.data[0] *= scale;
    for (int i = 1; i < size / 2; ++i)
        time.data[i] *= 2.0f * scale;
    time.data[size / 2] *= scale;
    std::fill (time.data + size / 2 + 1, time.data + size, 0.0f);
    fftwf_execute_dft_r2c (plans.forward, time.data, reinterpret_cast<fftwf_complex*> (spectrum.data()));

    // Out of the log spectrum, moved later.
    const auto step = static_cast<float> (2.0 * pi * delay / size);
    for (std::size_t k = 0; k < n; ++k)
    {
        const auto v = spectrum[k];
        const float phase = v.imag() - step * static_cast<float> (k);
        spectrum[k] = std::exp (v.real()) * std::complex<float> (std::cos (phase), std::sin (phase));
    }
    return spectrum;
}

void MinimumPhase::synthesise (const std::vector<double>& magnitude, double delay, float* out) const
{
    auto spectrum = spectrumOf (magnitude, delay);
    Buffer time (static_cast<std::size_t> (size));
    fftwf_execute_dft_c2r (plans.inverse, reinterpret_cast<fftwf_complex*> (spectrum.data()), time.data);
    const float scale = 1.0f / static_cast<float> (size);
    for (int i = 0; i < taps; ++i)
        out[i] = time.data[i] * scale;
}

void MinimumPhase::filter (const std::vector<std::complex<float>>& by, float* response) const
{
    Buffer time (static_cast<std::size_t> (size));
    std::vector<std::complex<float>> spectrum (static_cast<std::size_t> (bins()));
    std::fill (time.data, time.data + size, 0.0f);
    std::copy (response, response + taps, time.data);
    fftwf_execute_dft_r2c (plans.forward, time.data, reinterpret_cast<fftwf_complex*> (spectrum.data()));
    for (std::size_t k = 0; k < spectrum.size() && k < by.size(); ++k)
        spectrum[k] *= by[k];
    fftwf_execute_dft_c2r (plans.inverse, reinterpret_cast<fftwf_complex*> (spectrum.data()), time.data);

    // As long as it was: the last tenth faded out, so the cut leaves no step.
    const float scale = 1.0f / static_cast<float> (size);
    const int fade = std::max (1, taps / 10);
    for (int i = 0; i < taps; ++i)
    {
        const int fromEnd = taps - 1 - i;
        const float w = fromEnd >= fade ? 1.0f : 0.5f - 0.5f * std::cos (static_cast<float> (pi) * static_cast<float> (fromEnd) / static_cast<float> (fade));
        response[i] = time.data[i] * scale * w;
    }
}

double MinimumPhase::hzOf (int bin) const noexcept
{
    return bin * rate / size;
}
} // namespace gyrix
