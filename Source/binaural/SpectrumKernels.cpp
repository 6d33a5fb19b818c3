#include "SpectrumKernels.h"

#include <algorithm>
#include <cmath>

#include "ProcessorFeatures.h"

namespace gyrix
{
namespace
{
    /** One bin of the fade, from the difference's bins k - 1, k and k + 1 (at the ends, a
        real signal's spectrum mirrored: D[-1] = conj D[1], D[bins] = conj D[bins - 2]). */
    inline void addFadedBin (float* spectrum, const float* difference, const SpectrumKernels::RaisedCosine& f, int stride, int k) noexcept
    {
        const int bins = f.bins;
        const int below = k == 0 ? 1 : k - 1, above = k == bins - 1 ? bins - 2 : k + 1;
        const float belowSign = k == 0 ? -1.0f : 1.0f, aboveSign = k == bins - 1 ? -1.0f : 1.0f;
        const float r0 = difference[below], i0 = belowSign * difference[below + stride];
        const float r1 = difference[k], i1 = difference[k + stride];
        const float r2 = difference[above], i2 = aboveSign * difference[above + stride];
        spectrum[k] += 0.5f * r1 + f.ar * (r0 + r2) + f.ai * (i2 - i0);
        spectrum[k + stride] += 0.5f * i1 + f.ar * (i0 + i2) + f.ai * (r0 - r2);
    }

    // Plain loops, which the compiler vectorises for SSE2 (x86-64's baseline).
    void multiplyAccumulatePlain (const float* const* x, int count, const float* const* h, std::size_t stride, int outputs, float* const* out,
                                  int n) noexcept
    {
        for (int o = 0; o < outputs; ++o)
        {
            float* const y = out[o];
            for (int k = 0; k < n; ++k)
            {
                y[k] = 0.0f;
                y[k + n] = 0.0f;
            }
            for (int p = 0; p < count; ++p)
            {
                const float* b = x[p];
                const float* c = h[o] + static_cast<std::size_t> (p) * stride;
                for (int k = 0; k < n; ++k)
                {
                    y[k] += b[k] * c[k] - b[k + n] * c[k + n];
                    y[k + n] += b[k] * c[k + n] + b[k + n] * c[k];
                }
            }
        }
    }

    void blendPlain (const float* a, const float* b, float t, float* out, int n) noexcept
    {
        for (int k = 0; k < n; ++k)
            out[k] = a[k] + t * (b[k] - a[k]);
    }

    void addRaisedCosineOfPlain (float* spectrum, const float* difference, const SpectrumKernels::RaisedCosine& f, int stride) noexcept
    {
        const int bins = f.bins;
        addFadedBin (spectrum, difference, f, stride, 0);
        const float* dr = difference;
        const float* di = difference + stride;
        for (int k = 1; k < bins - 1; ++k)
        {
            spectrum[k] += 0.5f * dr[k] + f.ar * (dr[k - 1] + dr[k + 1]) + f.ai * (di[k + 1] - di[k - 1]);
            spectrum[k + stride] += 0.5f * di[k] + f.ar * (di[k - 1] + di[k + 1]) + f.ai * (dr[k - 1] - dr[k + 1]);
        }
        addFadedBin (spectrum, difference, f, stride, bins - 1);
    }

#if GYRIX_CAN_DISPATCH
    /** Eight bins at a time, each output's sum over the parts in registers. */
    template <int outputs>
    __attribute__ ((target ("avx2,fma"))) void multiplyAccumulateAvx2For (const float* const* x, int count, const float* const* h, std::size_t stride,
                                                                            float* const* out, int n) noexcept
    {
        for (int k = 0; k < n; k += 8)
        {
            __m256 re[outputs], im[outputs];
            for (int o = 0; o < outputs; ++o)
                re[o] = im[o] = _mm256_setzero_ps();
            for (int p = 0; p < count; ++p)
            {
                const __m256 br = _mm256_loadu_ps (x[p] + k), bi = _mm256_loadu_ps (x[p] + k + n);
                const auto part = static_cast<std::size_t> (p) * stride + static_cast<std::size_t> (k);
                for (int o = 0; o < outputs; ++o)
                {
                    const __m256 cr = _mm256_loadu_ps (h[o] + part), ci = _mm256_loadu_ps (h[o] + part + static_cast<std::size_t> (n));
                    re[o] = _mm256_fnmadd_ps (bi, ci, _mm256_fmadd_ps (br, cr, re[o]));
                    im[o] = _mm256_fmadd_ps (bi, cr, _mm256_fmadd_ps (br, ci, im[o]));
                }
            }
            for (int o = 0; o < outputs; ++o)
            {
                _mm256_storeu_ps (out[o] + k, re[o]);
                _mm256_storeu_ps (out[o] + k + n, im[o]);
            }
        }
    }

    __attribute__ ((target ("avx2,fma"))) void multiplyAccumulateAvx2 (const float* const* x, int count, const float* const* h, std::size_t stride,
                                                                         int outputs, float* const* out, int n) noexcept
    {
        for (int done = 0; done < outputs;)
        {
            const int now = std::min (4, outputs - done);
            switch (now)
            {
                case 4:  multiplyAccumulateAvx2For<4> (x, count, h + done, stride, out + done, n); break;
                case 3:  multiplyAccumulateAvx2For<3> (x, count, h + done, stride, out + done, n); break;
                case 2:  multiplyAccumulateAvx2For<2> (x, count, h + done, stride, out + done, n); break;
                default: multiplyAccumulateAvx2For<1> (x, count, h + done, stride, out + done, n); break;
            }
            done += now;
        }
    }

    __attribute__ ((target ("avx2,fma"))) void blendAvx2 (const float* a, const float* b, float t, float* out, int n) noexcept
    {
        const __m256 tv = _mm256_set1_ps (t);
        for (int k = 0; k < n; k += 8)
        {
            const __m256 av = _mm256_loadu_ps (a + k);
            _mm256_storeu_ps (out + k, _mm256_fmadd_ps (tv, _mm256_sub_ps (_mm256_loadu_ps (b + k), av), av));
        }
    }

    __attribute__ ((target ("avx2,fma"))) void addRaisedCosineOfAvx2 (float* spectrum, const float* difference, const SpectrumKernels::RaisedCosine& f, int stride) noexcept
    {
        const int bins = f.bins;
        addFadedBin (spectrum, difference, f, stride, 0);
        const float* dr = difference;
        const float* di = difference + stride;
        const __m256 half = _mm256_set1_ps (0.5f), ar = _mm256_set1_ps (f.ar), ai = _mm256_set1_ps (f.ai);
        int k = 1;
        for (; k + 8 <= bins - 1; k += 8)
        {
            const __m256 r0 = _mm256_loadu_ps (dr + k - 1), r1 = _mm256_loadu_ps (dr + k), r2 = _mm256_loadu_ps (dr + k + 1);
            const __m256 i0 = _mm256_loadu_ps (di + k - 1), i1 = _mm256_loadu_ps (di + k), i2 = _mm256_loadu_ps (di + k + 1);
            const __m256 re = _mm256_fmadd_ps (ai, _mm256_sub_ps (i2, i0), _mm256_fmadd_ps (ar, _mm256_add_ps (r0, r2), _mm256_mul_ps (half, r1)));
            const __m256 im = _mm256_fmadd_ps (ai, _mm256_sub_ps (r0, r2), _mm256_fmadd_ps (ar, _mm256_add_ps (i0, i2), _mm256_mul_ps (half, i1)));
            _mm256_storeu_ps (spectrum + k, _mm256_add_ps (_mm256_loadu_ps (spectrum + k), re));
            _mm256_storeu_ps (spectrum + k + stride, _mm256_add_ps (_mm256_loadu_ps (spectrum + k + stride), im));
        }
        for (; k < bins; ++k)
            addFadedBin (spectrum, difference, f, stride, k);
    }
#endif
} // namespace

SpectrumKernels::RaisedCosine::RaisedCosine (int numBins) noexcept
    : bins (numBins), ar (static_cast<float> (0.25 * std::cos (3.141592653589793 / (numBins - 1)))),
      ai (static_cast<float> (0.25 * std::sin (3.141592653589793 / (numBins - 1))))
{
}

SpectrumKernels SpectrumKernels::baseline() noexcept
{
    return { multiplyAccumulatePlain, blendPlain, addRaisedCosineOfPlain };
}

SpectrumKernels SpectrumKernels::forThisProcessor() noexcept
{
#if GYRIX_CAN_DISPATCH
    if (runsAvx2WithFma())
        return { multiplyAccumulateAvx2, blendAvx2, addRaisedCosineOfAvx2 };
#endif
    return baseline();
}
} // namespace gyrix
