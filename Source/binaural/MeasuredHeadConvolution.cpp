#include "MeasuredHeadParts.h"

#include <fftw3.h>

#include <algorithm>
#include <cstddef>

namespace gyrix
{
namespace
{
    const SpectrumKernels::RaisedCosine blockFade (bins); ///< the crossfade across a block, from the old response to the new

    /** Real transforms of fftSize. The library's planner is not safe on several threads:
        the plans are made once, for the whole process, and never destroyed; running a plan
        is safe on any thread. Its fast plans take spectra as complex pairs, which are split
        into real and imaginary parts for the kernels on the way in and out. */
    struct Transforms
    {
        fftwf_plan forward, inverse;

        static const Transforms& get()
        {
            static const Transforms plans;
            return plans;
        }

    private:
        Transforms()
        {
            float* time = fftwf_alloc_real (fftSize);
            fftwf_complex* spectrum = fftwf_alloc_complex (bins);
            forward = fftwf_plan_dft_r2c_1d (fftSize, time, spectrum, FFTW_ESTIMATE);
            inverse = fftwf_plan_dft_c2r_1d (fftSize, spectrum, time, FFTW_ESTIMATE);
            fftwf_free (time);
            fftwf_free (spectrum);
        }
    };
} // namespace

void makeTransforms()
{
    Transforms::get();
}

void forwardTransform (float* in, float* __restrict out) noexcept
{
    alignas (32) float pairs[2 * bins];
    fftwf_execute_dft_r2c (Transforms::get().forward, in, reinterpret_cast<fftwf_complex*> (pairs));
    for (int k = 0; k < bins; ++k)
    {
        out[k] = pairs[2 * k];
        out[k + spectrumStride] = pairs[2 * k + 1];
    }
}

void inverseTransform (const float* __restrict in, float* out) noexcept
{
    alignas (32) float pairs[2 * bins];
    for (int k = 0; k < bins; ++k)
    {
        pairs[2 * k] = in[k];
        pairs[2 * k + 1] = in[k + spectrumStride];
    }
    fftwf_execute_dft_c2r (Transforms::get().inverse, reinterpret_cast<fftwf_complex*> (pairs), out);
}

void MeasuredHead::convolveBlock (Source& s, const Where& where) noexcept
{
    const auto& p = *prepared;
    const auto partitions = p.partitions;
    const auto filterFloats = static_cast<std::size_t> (partitions) * spectrumFloats; // one ear

    // The response moves from where the source was at the last block's end to where it is
    // at this block's end. Held still, the two are the same, and one convolution serves.
    // Moving between the same two ring directions, or within the same triangle of the
    // sphere, the block through each of their responses serves both ends: each end's
    // response is a blend of theirs, and so is its output. Otherwise the block goes through
    // the responses at both ends.
    const Where from = s.place;
    const bool still = ! s.started || where == from;
    const bool betweenTheSamePair = ! still && ! where.onSphere && ! from.onSphere && where.ring.lower == from.ring.lower
                                    && where.ring.upper == from.ring.upper;
    const auto measured = static_cast<std::uint32_t> (p.sphere.size());
    const bool withinTheSameTriangle = ! still && where.onSphere && from.onSphere && where.sphere.measurements == from.sphere.measurements
                                       && where.sphere.atAMeasurement (measured) == from.sphere.atAMeasurement (measured);
    const bool crossing = ! still && ! betweenTheSamePair && ! withinTheSameTriangle;
    const auto blendInto = [&] (AlignedVector<float>& filter, const Where& at) {
        const auto floats = static_cast<int> (p.perDirection());
        if (! at.onSphere)
        {
            kernels.blend (p.spectra.data() + at.ring.lower * p.perDirection(), p.spectra.data() + at.ring.upper * p.perDirection(),
                           at.ring.toUpper, filter.data(), floats);
            return;
        }
        // Three measurements' weighted sum as two blends: the first two, then the third.
        const auto& w = at.sphere.weights;
        const auto response = [&] (int i) { return p.spectra.data() + p.responseFor (at.sphere, static_cast<size_t> (i)) * p.perDirection(); };
        const float firstTwo = w[0] + w[1];
        if (firstTwo <= 0.0f)
        {
            std::copy (response (2), response (2) + floats, filter.data());
            return;
        }
        kernels.blend (response (0), response (1), w[1] / firstTwo, filter.data(), floats);
        if (w[2] > 0.0f)
            kernels.blend (filter.data(), response (2), w[2], filter.data(), floats);
    };
    if (crossing)
    {
        if (s.holdsFilter && s.filterPlace == from)
            s.filter.swap (s.filterBefore);
        else
            blendInto (s.filterBefore, from);
        s.holdsFilter = false;
    }
    if ((still || crossing) && ! (s.holdsFilter && s.filterPlace == where))
    {
        blendInto (s.filter, where);
        s.filterPlace = where;
        s.holdsFilter = true;
    }
    const float fromUpper = from.ring.toUpper, toUpper = where.ring.toUpper;
    s.place = where;
    s.started = true;

    alignas (32) float current[spectrumFloats];
    alignas (32) float convolved[fftSize];
    forwardTransform (s.time, current);

    // The spectra each partition meets: this block's, then the earlier blocks' in turn.
    const float** const blocks = s.blocks.data();
    blocks[0] = current;
    for (int part = 1; part < partitions; ++part)
        blocks[part] = s.history.data() + static_cast<std::size_t> ((s.historyStart + part - 1) % (partitions - 1)) * spectrumFloats;

    // The block through each response it meets (each response's partitions in a row), as
    // spectra, all in one pass over the blocks': this block's spectrum with the first
    // partition, the earlier blocks' with the later ones. Per ear: through the one response
    // held still; through the pair's two or the triangle's three, or through the old
    // response and the new, moving.
    alignas (32) float through[6][spectrumFloats];
    const float* responses[6];
    const int perEar = still ? 1 : withinTheSameTriangle ? 3 : 2;
    const auto earFilter = [&] (const AlignedVector<float>& filter, int ear) { return filter.data() + static_cast<std::size_t> (ear) * filterFloats; };
    for (int ear = 0; ear < 2; ++ear)
    {
        const auto e = static_cast<std::size_t> (ear);
        if (still)
        {
            responses[e] = earFilter (s.filter, ear);
        }
        else if (withinTheSameTriangle)
        {
            for (std::size_t i = 0; i < 3; ++i)
                responses[3 * e + i] = p.spectrumAt (p.responseFor (where.sphere, i), ear, 0);
        }
        else
        {
            responses[2 * e] = betweenTheSamePair ? p.spectrumAt (where.ring.lower, ear, 0) : earFilter (s.filterBefore, ear);
            responses[2 * e + 1] = betweenTheSamePair ? p.spectrumAt (where.ring.upper, ear, 0) : earFilter (s.filter, ear);
        }
    }
    float* const outs[] = { through[0], through[1], through[2], through[3], through[4], through[5] };
    kernels.multiplyAccumulate (blocks, partitions, responses, spectrumFloats, 2 * perEar, outs, spectrumStride);

    const int lineLength = s.lineMask + 1;
    const int firstPos = s.linePos;
    for (int ear = 0; ear < 2; ++ear)
    {
        // The block through the old response (`from`) faded into the block through the new
        // one, given as the difference: frame n of the block is from + w(n) (to - from), with
        // w a raised cosine over the block's output half, from just above 0 to 1, with no
        // corner at either end. It is a product of the block with a cosine of one cycle per
        // frame, three bins wide in the spectrum: one inverse transform serves.
        const auto e = static_cast<std::size_t> (ear);
        float* const mixed = through[static_cast<std::size_t> (perEar) * e];
        float* const other = through[static_cast<std::size_t> (perEar) * e + 1];
        if (withinTheSameTriangle)
        {
            const auto& was = from.sphere.weights;
            const auto& is = where.sphere.weights;
            float* const third = through[3 * e + 2];
            for (int k = 0; k < spectrumFloats; ++k)
            {
                const float y0 = mixed[k], y1 = other[k], y2 = third[k];
                mixed[k] = was[0] * y0 + was[1] * y1 + was[2] * y2;
                other[k] = (is[0] - was[0]) * y0 + (is[1] - was[1]) * y1 + (is[2] - was[2]) * y2;
            }
            kernels.addRaisedCosineOf (mixed, other, blockFade, spectrumStride);
        }
        else if (betweenTheSamePair)
        {
            for (int k = 0; k < spectrumFloats; ++k)
            {
                const float upperLessLower = other[k] - mixed[k];
                mixed[k] += fromUpper * upperLessLower;
                other[k] = (toUpper - fromUpper) * upperLessLower;
            }
            kernels.addRaisedCosineOf (mixed, other, blockFade, spectrumStride);
        }
        else if (! still)
        {
            for (int k = 0; k < spectrumFloats; ++k)
                other[k] -= mixed[k];
            kernels.addRaisedCosineOf (mixed, other, blockFade, spectrumStride);
        }
        inverseTransform (mixed, convolved);
        const float* y = convolved + B;

        // Into the line, and into its second copy, where the block may wrap round.
        auto& line = s.line[static_cast<std::size_t> (ear)];
        const int at = (firstPos + 1) & s.lineMask, first = std::min (B, lineLength - at);
        for (const int copy : { 0, lineLength })
        {
            std::copy (y, y + first, line.begin() + copy + at);
            std::copy (y + first, y + B, line.begin() + copy);
        }
    }
    s.linePos = (firstPos + B) & s.lineMask;

    // The block's spectrum joins the history, and it becomes the previous block.
    if (partitions > 1)
    {
        s.historyStart = (s.historyStart + partitions - 2) % (partitions - 1);
        std::copy (current, current + spectrumFloats, s.history.begin() + static_cast<std::ptrdiff_t> (static_cast<std::size_t> (s.historyStart) * spectrumFloats));
    }
    std::copy (s.time + B, s.time + fftSize, s.time);
}
} // namespace gyrix
