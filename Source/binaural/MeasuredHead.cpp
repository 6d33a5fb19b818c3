#include "MeasuredHead.h"

#include "Angles.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace gyrix
{
namespace
{
    constexpr int B = MeasuredHead::blockSize;
    constexpr int fftSize = 2 * B;
    constexpr int readHalfTaps = 16;      ///< the delay lines' sinc: 32 taps, flat to 0.8 of Nyquist
    constexpr int readMargin = 8;         ///< reads stay this far behind the newest sample, whose store may not have landed
    constexpr int readPhases = 128;    ///< blended pairwise; 16 kB, so the table stays in the first cache
    constexpr double readCutoff = 0.94;
    constexpr double readBeta = 8.0;
    constexpr float centreGain = 0.70710677f; ///< a mono input heard dry on both sides, as in the head model
    constexpr int placeSteps = 3600;          ///< the look-up of ring neighbours: tenths of a degree


    int powerOfTwoAtLeast (int n)
    {
        int p = 1;
        while (p < n)
            p <<= 1;
        return p;
    }

    /** Complex values per spectrum, padded past the transform's bins for whole vectors. */
    constexpr int stride = (fftSize / 2 + 1 + 7) & ~7;
    static_assert (2 * readHalfTaps == 32, "the delay lines are read with 32-tap kernels");

} // namespace

/** Real transforms of one size; planned once per head, under a lock, as the library needs. */
class MeasuredHead::Fft
{
public:
    Fft()
    {
        static std::mutex planning;
        const std::lock_guard<std::mutex> lock (planning);
        time = fftwf_alloc_real (fftSize);
        spectrum = fftwf_alloc_complex (fftSize / 2 + 1);
        forwardPlan = fftwf_plan_dft_r2c_1d (fftSize, time, spectrum, FFTW_ESTIMATE);
        inversePlan = fftwf_plan_dft_c2r_1d (fftSize, spectrum, time, FFTW_ESTIMATE);
    }
    ~Fft()
    {
        static std::mutex planning;
        const std::lock_guard<std::mutex> lock (planning);
        fftwf_destroy_plan (forwardPlan);
        fftwf_destroy_plan (inversePlan);
        fftwf_free (time);
        fftwf_free (spectrum);
    }

    /** in: fftSize samples; out: a spectrum, its real parts then its imaginary parts. */
    void forward (const float* in, float* out) noexcept
    {
        std::copy (in, in + fftSize, time);
        fftwf_execute (forwardPlan);
        for (int k = 0; k < stride; ++k)
        {
            out[k] = k <= fftSize / 2 ? spectrum[k][0] : 0.0f;
            out[k + stride] = k <= fftSize / 2 ? spectrum[k][1] : 0.0f;
        }
    }

    /** in: a spectrum as above; out: fftSize samples, scaled by fftSize. */
    void inverse (const float* in, float* out) noexcept
    {
        for (int k = 0; k <= fftSize / 2; ++k)
        {
            spectrum[k][0] = in[k];
            spectrum[k][1] = in[k + stride];
        }
        fftwf_execute (inversePlan);
        std::copy (time, time + fftSize, out);
    }

private:
    float* time;
    fftwf_complex* spectrum;
    fftwf_plan forwardPlan, inversePlan;
};

struct MeasuredHead::Source
{
    std::vector<float> frame;                  ///< the previous block, then the current one as far as it came
    int fill = 0;                              ///< frames of the current block so far
    std::vector<float> history;                ///< spectra of the last partitions - 1 frames, newest at historyStart
    int historyStart = 0;
    std::vector<float> filterOld, filterNew;   ///< per ear and partition: the responses at the last two block starts
    std::vector<float> sumOld, sumNew;         ///< per ear: the older partitions' part of this block's output
    bool started = false;
    Place place {};                            ///< where the source was at the last block's start
    bool still = false;                        ///< the last two blocks began at the same place: old and new agree
    std::array<std::vector<float>, 2> line;    ///< per ear: the convolved signal, written twice for straight reads
    int lineMask = 0, linePos = 0;
};

//==============================================================================
MeasuredHead::MeasuredHead (ResponseRing r) : ring (std::move (r)), reader (readHalfTaps, readPhases, readCutoff, readBeta)
{
}

MeasuredHead::~MeasuredHead() = default;

int MeasuredHead::latency() const noexcept
{
    return ring.lead + readHalfTaps + readMargin;
}

void MeasuredHead::prepare (double)
{
    fft = std::make_unique<Fft>();
    kernels = baselineOnly ? SpectrumKernels::baseline() : SpectrumKernels::forThisProcessor();
    bins = stride; // per spectrum: real parts, then imaginary parts
    partitions = std::max (1, (ring.taps + B - 1) / B);

    // Every ring response, partition by partition, as spectra scaled for the inverse transform.
    const auto n = ring.size();
    ringSpectra.assign (n * 2 * static_cast<std::size_t> (partitions * bins * 2), 0.0f);
    std::vector<float> padded (fftSize);
    for (std::size_t d = 0; d < n; ++d)
        for (int ear = 0; ear < 2; ++ear)
            for (int p = 0; p < partitions; ++p)
            {
                std::fill (padded.begin(), padded.end(), 0.0f);
                for (int t = 0; t < B && p * B + t < ring.taps; ++t)
                    padded[static_cast<std::size_t> (t)] = ring.response (d, ear)[p * B + t] / static_cast<float> (fftSize);
                fft->forward (padded.data(), ringSpectra.data() + ((d * 2 + static_cast<std::size_t> (ear)) * static_cast<std::size_t> (partitions) + static_cast<std::size_t> (p)) * static_cast<std::size_t> (bins * 2));
            }

    inverseGaps.assign (n, 0.0f);
    for (std::size_t d = 0; d < n && n > 1; ++d)
    {
        float gap = ring.degrees[(d + 1) % n] - ring.degrees[d];
        inverseGaps[d] = 1.0f / (gap <= 0.0f ? gap + 360.0f : gap);
    }
    placeTable.assign (placeSteps, 0);
    for (int step = 0; step < placeSteps && n > 0; ++step)
    {
        const float degrees = static_cast<float> (step) * 360.0f / placeSteps;
        std::size_t lower = n - 1; // before the first direction: the last, across 0
        for (std::size_t d = 0; d < n; ++d)
            if (ring.degrees[d] <= degrees)
                lower = d;
        placeTable[static_cast<std::size_t> (step)] = lower;
    }

    float longestDelay = 0.0f;
    for (const float d : ring.delays)
        longestDelay = std::max (longestDelay, d);
    const int lineLength = powerOfTwoAtLeast (static_cast<int> (std::ceil (longestDelay)) + 2 * readHalfTaps + readMargin + 4);
    const auto spectrumFloats = static_cast<std::size_t> (bins * 2);
    for (auto& s : sources)
    {
        s = std::make_unique<Source>();
        s->frame.assign (fftSize, 0.0f);
        s->history.assign (static_cast<std::size_t> (std::max (0, partitions - 1)) * spectrumFloats, 0.0f);
        s->filterOld.assign (2 * static_cast<std::size_t> (partitions) * spectrumFloats, 0.0f);
        s->filterNew = s->filterOld;
        s->sumOld.assign (2 * spectrumFloats, 0.0f);
        s->sumNew = s->sumOld;
        for (auto& l : s->line)
            l.assign (2 * static_cast<std::size_t> (lineLength), 0.0f);
        s->lineMask = lineLength - 1;
    }
    dryL.assign (static_cast<std::size_t> (powerOfTwoAtLeast (latency() + 1)), 0.0f);
    dryR = dryL;
    reset();
}

void MeasuredHead::reset() noexcept
{
    for (auto& s : sources)
    {
        if (s == nullptr)
            continue;
        std::fill (s->frame.begin(), s->frame.end(), 0.0f);
        std::fill (s->history.begin(), s->history.end(), 0.0f);
        for (auto& l : s->line)
            std::fill (l.begin(), l.end(), 0.0f);
        s->fill = 0;
        s->historyStart = 0;
        s->started = false;
        s->still = false;
        s->linePos = 0;
    }
    std::fill (dryL.begin(), dryL.end(), 0.0f);
    std::fill (dryR.begin(), dryR.end(), 0.0f);
    dryPos = 0;
}

void MeasuredHead::clearOverflowedSources (bool stereo) noexcept
{
    for (std::size_t k = 0; k < (stereo ? 2u : 1u); ++k)
    {
        auto& s = *sources[k];
        const auto newest = static_cast<std::size_t> (s.linePos);
        if (! std::isfinite (s.line[0][newest]) || ! std::isfinite (s.line[1][newest]) || ! std::isfinite (s.sumNew[0])
            || ! std::isfinite (s.sumNew[static_cast<std::size_t> (bins * 2)]) || ! std::isfinite (s.frame[fftSize - 1]))
        {
            std::fill (s.frame.begin(), s.frame.end(), 0.0f);
            std::fill (s.history.begin(), s.history.end(), 0.0f);
            for (auto& l : s.line)
                std::fill (l.begin(), l.end(), 0.0f);
            s.fill = 0;
            s.started = false;
            s.still = false;
        }
    }
}

MeasuredHead::Place MeasuredHead::placeOf (float degrees) const noexcept
{
    float a = wrap360 (degrees);
    if (a >= 360.0f) // a tiny negative angle can round up to 360
        a = 0.0f;
    const auto n = ring.size();
    auto step = static_cast<std::size_t> (a * (placeSteps / 360.0f));
    std::size_t lower = placeTable[std::min<std::size_t> (step, placeSteps - 1)];
    // The table is exact to a tenth of a degree; a ring direction inside that tenth moves it on.
    while (ring.degrees[(lower + 1) % n] <= a && (lower + 1) % n != 0)
        lower = (lower + 1) % n;
    const std::size_t upper = (lower + 1) % n;
    float along = a - ring.degrees[lower];
    if (along < 0.0f)
        along += 360.0f;
    return { lower, upper, std::clamp (along * inverseGaps[lower], 0.0f, 1.0f) };
}

void MeasuredHead::responseSpectra (const Place& place, std::vector<float>& out) const noexcept
{
    const auto perDirection = static_cast<std::size_t> (2 * partitions * bins * 2);
    const float* a = ringSpectra.data() + place.lower * perDirection;
    const float* b = ringSpectra.data() + place.upper * perDirection;
    const float t = place.toUpper;
    kernels.blend (a, b, t, out.data(), static_cast<int> (perDirection));
}

void MeasuredHead::render (Frames& f, int m, bool stereo, bool) noexcept
{
    std::fill (f.outL, f.outL + m, 0.0f);
    std::fill (f.outR, f.outR + m, 0.0f);
    float* const out[2] = { f.outL, f.outR };
    renderSource (*sources[0], f.xL, f.theta, -1.0f, f.halfWidth, m, out);
    if (stereo)
        renderSource (*sources[1], f.xR, f.theta, 1.0f, f.halfWidth, m, out);

    // The dry signal, delayed with the wet; then MIX and OUTPUT as the head model applies them.
    const int mask = static_cast<int> (dryL.size()) - 1;
    for (int i = 0; i < m; ++i)
    {
        dryPos = (dryPos + 1) & mask;
        dryL[static_cast<std::size_t> (dryPos)] = stereo ? f.xL[i] : f.xL[i] * centreGain;
        dryR[static_cast<std::size_t> (dryPos)] = stereo ? f.xR[i] : f.xL[i] * centreGain;
        const auto delayed = static_cast<std::size_t> ((dryPos - latency()) & mask);
        const float dl = dryL[delayed], dr = dryR[delayed];
        const float l = (dl + (f.outL[i] - dl) * f.mix[i]) * f.output[i];
        const float r = (dr + (f.outR[i] - dr) * f.mix[i]) * f.output[i];
        f.outL[i] = std::isfinite (l) ? l : 0.0f;
        f.outR[i] = std::isfinite (r) ? r : 0.0f;
    }
}

void MeasuredHead::renderSource (Source& s, const float* x, const float* theta, float sign, const float* halfWidth, int m,
                                 float* const out[2]) noexcept
{
    const auto spectrumFloats = static_cast<std::size_t> (bins * 2);
    const auto filterFloats = static_cast<std::size_t> (partitions) * spectrumFloats; // one ear
    alignas (32) float current[2 * stride];
    alignas (32) float mixed[2 * stride];
    alignas (32) float convolved[2][2][fftSize];  // ear, old/new
    const int lineLength = s.lineMask + 1;

    for (int start = 0; start < m;)
    {
        if (s.fill == 0)
        {
            // A block begins: its output fades from the last block's response to this one's.
            // Held still, the two are the same, and one convolution serves.
            const Place place = placeOf (theta[start] + sign * halfWidth[start]);
            const bool samePlace = s.started && place.lower == s.place.lower && place.upper == s.place.upper && place.toUpper == s.place.toUpper;
            if (! s.started)
            {
                responseSpectra (place, s.filterNew);
                s.filterOld = s.filterNew;
            }
            else if (samePlace)
            {
                if (! s.still)
                    s.filterOld = s.filterNew;
            }
            else
            {
                s.filterOld.swap (s.filterNew);
                responseSpectra (place, s.filterNew);
            }
            s.still = ! s.started || samePlace;
            s.place = place;
            s.started = true;

            for (int ear = 0; ear < 2; ++ear)
            {
                float* sumOld = s.sumOld.data() + static_cast<std::size_t> (ear) * spectrumFloats;
                float* sumNew = s.sumNew.data() + static_cast<std::size_t> (ear) * spectrumFloats;
                std::fill (sumOld, sumOld + spectrumFloats, 0.0f);
                std::fill (sumNew, sumNew + spectrumFloats, 0.0f);
                for (int p = 1; p < partitions; ++p)
                {
                    const auto slot = static_cast<std::size_t> ((s.historyStart + p - 1) % (partitions - 1));
                    const float* past = s.history.data() + slot * spectrumFloats;
                    const auto at = static_cast<std::size_t> (ear) * filterFloats + static_cast<std::size_t> (p) * spectrumFloats;
                    kernels.multiplyAdd (sumOld, past, s.filterOld.data() + at, sumOld, stride);
                    if (! s.still)
                        kernels.multiplyAdd (sumNew, past, s.filterNew.data() + at, sumNew, stride);
                }
            }
        }

        const int n = std::min (m - start, B - s.fill);
        std::copy (x + start, x + start + n, s.frame.begin() + B + s.fill);
        fft->forward (s.frame.data(), current);
        for (int ear = 0; ear < 2; ++ear)
        {
            const auto at = static_cast<std::size_t> (ear) * filterFloats;
            kernels.multiplyAdd (s.sumOld.data() + static_cast<std::size_t> (ear) * spectrumFloats, current, s.filterOld.data() + at, mixed, stride);
            fft->inverse (mixed, convolved[ear][0]);
            if (s.still)
            {
                std::copy (convolved[ear][0], convolved[ear][0] + fftSize, convolved[ear][1]);
                continue;
            }
            kernels.multiplyAdd (s.sumNew.data() + static_cast<std::size_t> (ear) * spectrumFloats, current, s.filterNew.data() + at, mixed, stride);
            fft->inverse (mixed, convolved[ear][1]);
        }

        for (int i = 0; i < n; ++i)
        {
            const int inBlock = s.fill + i;
            const float fade = static_cast<float> (inBlock + 1) / B;
            const Place place = placeOf (theta[start + i] + sign * halfWidth[start + i]);
            s.linePos = (s.linePos + 1) & s.lineMask;
            for (int ear = 0; ear < 2; ++ear)
            {
                const float old = convolved[ear][0][B + inBlock];
                const float y = old + fade * (convolved[ear][1][B + inBlock] - old);
                auto& line = s.line[static_cast<std::size_t> (ear)];
                line[static_cast<std::size_t> (s.linePos)] = y;
                line[static_cast<std::size_t> (s.linePos + lineLength)] = y;

                // This ear's delay at this frame's direction, behind the sinc's own half and the margin.
                const float lower = ring.delay (place.lower, ear), upper = ring.delay (place.upper, ear);
                const float delay = lower + place.toUpper * (upper - lower) + static_cast<float> (readHalfTaps + readMargin);
                const auto whole = static_cast<int> (delay);
                const auto phases = reader.phasesAround (delay - static_cast<float> (whole));
                // The line holds every sample twice, so the taps read straight on.
                out[ear][start + i] += kernels.blendedDot32 (phases.a, phases.b, phases.t,
                                                             line.data() + ((s.linePos - whole - readHalfTaps) & s.lineMask));
            }
        }

        s.fill += n;
        start += n;
        if (s.fill == B)
        {
            // The block is whole: its spectrum joins the history, and it becomes the previous block.
            if (partitions > 1)
            {
                s.historyStart = (s.historyStart + partitions - 2) % (partitions - 1);
                std::copy (current, current + spectrumFloats, s.history.begin() + static_cast<std::ptrdiff_t> (static_cast<std::size_t> (s.historyStart) * spectrumFloats));
            }
            std::copy (s.frame.begin() + B, s.frame.end(), s.frame.begin());
            std::fill (s.frame.begin() + B, s.frame.end(), 0.0f);
            s.fill = 0;
        }
    }
}
} // namespace gyrix
