#pragma once

#include <cstddef>

namespace gyrix
{
/** The measured head's inner loops, in the widest vectors the processor has: AVX2 with
    fused multiply-add where it is there, SSE2 otherwise. Chosen once, when a head is
    prepared; both give the same results to within float rounding. */
struct SpectrumKernels
{
    /** For each of `outputs` responses, each of `count` parts one after another `stride`
        floats apart from h[o]: out[o] = the sum over p < count of x[p] times the response's
        part p. Over `n` complex values held as n real parts then n imaginary parts; n a
        multiple of 8. Up to four responses at a time share each load of x. */
    void (*multiplyAccumulate) (const float* const* x, int count, const float* const* h, std::size_t stride, int outputs, float* const* out,
                                int n) noexcept;

    /** out = a + t (b - a) over n values; n a multiple of 8. */
    void (*blend) (const float* a, const float* b, float t, float* out, int n) noexcept;

    /** The raised cosine w(n) = 1/2 - 1/2 cos (pi (n - B + 1) / B), of one cycle per
        transform frame of 2B samples (B = bins - 1), rising from just above 0 to 1 over the
        frame's second half; made once, for spectra of `bins` bins (at least 3). */
    struct RaisedCosine
    {
        explicit RaisedCosine (int bins) noexcept;
        int bins;
        float ar, ai; ///< a = e^(i pi / B) / 4: bin k of the product gains D[k] / 2 + a D[k-1] + conj (a) D[k+1]
    };

    /** Adds to `spectrum` the spectrum of w(n) d(n), where d is the signal whose spectrum is
        `difference`. Spectra of real signals, held as `stride` real parts then `stride`
        imaginary parts, of which the first w.bins count. The product is three bins wide:
        each bin takes a few operations. */
    void (*addRaisedCosineOf) (float* spectrum, const float* difference, const RaisedCosine& w, int stride) noexcept;

    /** The fastest kernels this processor runs. */
    static SpectrumKernels forThisProcessor() noexcept;
    /** The SSE2 kernels, which every x86-64 processor runs. */
    static SpectrumKernels baseline() noexcept;
};
} // namespace gyrix
