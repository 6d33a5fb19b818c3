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

void MeasuredHead::convolveBlock (Source& s, const std::array<Where, 2>& where) noexcept
{
    const auto& p = *prepared;
    const auto partitions = p.partitions;
    const auto earFloats = static_cast<std::size_t> (partitions) * spectrumFloats; // one ear's response
    const auto measuredCount = static_cast<std::uint32_t> (p.sphere.size());

    // Per ear, the response moves from where the ear heard the source at the last block's
    // end to where it hears it at this block's end. Held still, the two are the same, and
    // one convolution serves. Moving between the same two ring directions, or within the
    // same triangle of the sphere, the block through each of their responses serves both
    // ends: each end's response is a blend of theirs, and so is its output. Otherwise the
    // block goes through the responses at both ends.
    struct Move
    {
        Where from, to;
        bool still, betweenTheSamePair, withinTheSameTriangle, crossing;
        int responses; ///< how many the block goes through for this ear
    };
    std::array<Move, 2> moves;
    const auto blendInto = [&] (AlignedVector<float>& filter, const Where& at, int ear) {
        const auto floats = static_cast<int> (earFloats);
        const auto earOf = [&] (std::size_t response) { return p.spectrumAt (response, ear, 0); };
        if (! at.onSphere)
        {
            kernels.blend (earOf (at.ring.lower), earOf (at.ring.upper), at.ring.toUpper, filter.data(), floats);
            return;
        }
        // Three measurements' weighted sum as two blends: the first two, then the third.
        const auto& w = at.sphere.weights;
        const auto response = [&] (int i) { return earOf (p.responseFor (at.sphere, static_cast<size_t> (i))); };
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
    for (int ear = 0; ear < 2; ++ear)
    {
        auto& e = s.ears[static_cast<std::size_t> (ear)];
        auto& m = moves[static_cast<std::size_t> (ear)];
        m.from = e.place;
        m.to = where[static_cast<std::size_t> (ear)];
        m.still = ! s.started || m.to == m.from;
        m.betweenTheSamePair = ! m.still && ! m.to.onSphere && ! m.from.onSphere && m.to.ring.lower == m.from.ring.lower
                               && m.to.ring.upper == m.from.ring.upper;
        m.withinTheSameTriangle = ! m.still && m.to.onSphere && m.from.onSphere && m.to.sphere.measurements == m.from.sphere.measurements
                                  && m.to.sphere.atAMeasurement (measuredCount) == m.from.sphere.atAMeasurement (measuredCount);
        m.crossing = ! m.still && ! m.betweenTheSamePair && ! m.withinTheSameTriangle;
        m.responses = m.still ? 1 : m.withinTheSameTriangle ? 3 : 2;
        if (m.crossing)
        {
            if (e.holdsFilter && e.filterPlace == m.from)
                e.filter.swap (e.filterBefore);
            else
                blendInto (e.filterBefore, m.from, ear);
            e.holdsFilter = false;
        }
        if ((m.still || m.crossing) && ! (e.holdsFilter && e.filterPlace == m.to))
        {
            blendInto (e.filter, m.to, ear);
            e.filterPlace = m.to;
            e.holdsFilter = true;
        }
        e.place = m.to;
    }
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
    int count = 0;
    std::array<int, 2> firstOf {};
    for (int ear = 0; ear < 2; ++ear)
    {
        const auto& e = s.ears[static_cast<std::size_t> (ear)];
        const auto& m = moves[static_cast<std::size_t> (ear)];
        firstOf[static_cast<std::size_t> (ear)] = count;
        if (m.still)
        {
            responses[count++] = e.filter.data();
        }
        else if (m.withinTheSameTriangle)
        {
            for (std::size_t i = 0; i < 3; ++i)
                responses[count++] = p.spectrumAt (p.responseFor (m.to.sphere, i), ear, 0);
        }
        else
        {
            responses[count++] = m.betweenTheSamePair ? p.spectrumAt (m.to.ring.lower, ear, 0) : e.filterBefore.data();
            responses[count++] = m.betweenTheSamePair ? p.spectrumAt (m.to.ring.upper, ear, 0) : e.filter.data();
        }
    }
    float* const outs[] = { through[0], through[1], through[2], through[3], through[4], through[5] };
    kernels.multiplyAccumulate (blocks, partitions, responses, spectrumFloats, count, outs, spectrumStride);

    const int lineLength = s.lineMask + 1;
    const int firstPos = s.linePos;
    for (int ear = 0; ear < 2; ++ear)
    {
        // The block through the old response (`from`) faded into the block through the new
        // one, given as the difference: frame n of the block is from + w(n) (to - from), with
        // w a raised cosine over the block's output half, from just above 0 to 1, with no
        // corner at either end. It is a product of the block with a cosine of one cycle per
        // frame, three bins wide in the spectrum: one inverse transform serves.
        const auto& m = moves[static_cast<std::size_t> (ear)];
        const auto first = static_cast<std::size_t> (firstOf[static_cast<std::size_t> (ear)]);
        float* const mixed = through[first];
        float* const other = through[std::min<std::size_t> (first + 1, 5)];
        if (m.withinTheSameTriangle)
        {
            const auto& was = m.from.sphere.weights;
            const auto& is = m.to.sphere.weights;
            float* const third = through[first + 2];
            for (int k = 0; k < spectrumFloats; ++k)
            {
                const float y0 = mixed[k], y1 = other[k], y2 = third[k];
                mixed[k] = was[0] * y0 + was[1] * y1 + was[2] * y2;
                other[k] = (is[0] - was[0]) * y0 + (is[1] - was[1]) * y1 + (is[2] - was[2]) * y2;
            }
            kernels.addRaisedCosineOf (mixed, other, blockFade, spectrumStride);
        }
        else if (m.betweenTheSamePair)
        {
            const float fromUpper = m.from.ring.toUpper, toUpper = m.to.ring.toUpper;
            for (int k = 0; k < spectrumFloats; ++k)
            {
                const float upperLessLower = other[k] - mixed[k];
                mixed[k] += fromUpper * upperLessLower;
                other[k] = (toUpper - fromUpper) * upperLessLower;
            }
            kernels.addRaisedCosineOf (mixed, other, blockFade, spectrumStride);
        }
        else if (! m.still)
        {
            for (int k = 0; k < spectrumFloats; ++k)
                other[k] -= mixed[k];
            kernels.addRaisedCosineOf (mixed, other, blockFade, spectrumStride);
        }
        inverseTransform (mixed, convolved);
        const float* y = convolved + B;

        // Into the line, and into its second copy, where the block may wrap round.
        auto& line = s.line[static_cast<std::size_t> (ear)];
        const int at = (firstPos + 1) & s.lineMask, firstRun = std::min (B, lineLength - at);
        for (const int copy : { 0, lineLength })
        {
            std::copy (y, y + firstRun, line.begin() + copy + at);
            std::copy (y + firstRun, y + B, line.begin() + copy);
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
