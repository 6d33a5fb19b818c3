#pragma once

#include "Head.h"
#include "ResponseRing.h"
#include "SpectrumKernels.h"
#include "WindowedSinc.h"

#include <array>
#include <memory>
#include <vector>

namespace gyrix
{
/** A head made of measured responses: places each input at its direction through the
    ring's response pair for that direction, for headphones.

    The response changes smoothly with the direction. Each ear's response is interpolated
    between the two ring directions beside the source, in blocks of 64 samples: each
    block's output fades from the response at its start to the next block's, which is the
    same as letting the response itself move across the block. The ring's responses arrive
    together (their onsets aligned), so interpolating them cannot comb-filter; each ear's
    delay is interpolated apart, sample by sample, and read from a delay line with a
    windowed sinc. The convolution runs in the frequency domain, partitioned in blocks.

    The dry signal is delayed with the wet one, so MIX blends them in time; the output as a
    whole lags the input by latency() samples. DEPTH, REAR TONE and MONO SAFE do not apply:
    the measured responses carry the head's shadow, its darker rear and its time
    differences. prepare() allocates; the rest runs without allocating or locking. */
class MeasuredHead final : public Head
{
public:
    explicit MeasuredHead (ResponseRing ring);
    ~MeasuredHead() override;

    /** The ring must be at this rate. */
    void prepare (double sampleRate) override;
    void reset() noexcept override;
    void render (Frames&, int m, bool stereo, bool monoSafe) noexcept override;
    void clearOverflowedSources (bool stereo) noexcept override;

    /** Samples by which the output lags the input. */
    int latency() const noexcept;

    /** Frames per interpolation step and convolution partition. */
    static constexpr int blockSize = 64;

    /** Uses the SSE2 loops even where wider vectors run (to test and time them). Before prepare(). */
    void useBaselineKernels() noexcept { baselineOnly = true; }

private:
    struct Spectra;
    struct Source;
    class Fft;

    /** Where a direction falls on the ring: the two directions beside it, and how far between. */
    struct Place
    {
        std::size_t lower, upper;
        float toUpper;
    };
    Place placeOf (float degrees) const noexcept;
    void responseSpectra (const Place&, std::vector<float>& out) const noexcept;
    void renderSource (Source&, const float* x, const float* theta, float sign, const float* halfWidth, int m,
                       float* const out[2]) noexcept;

    ResponseRing ring;
    WindowedSinc reader;
    SpectrumKernels kernels = SpectrumKernels::baseline();
    int partitions = 0, bins = 0;
    std::vector<float> ringSpectra;              ///< per direction, ear and partition: bins complex values
    std::vector<std::size_t> placeTable;         ///< lower ring neighbour per tenth of a degree
    std::vector<float> inverseGaps;              ///< per ring direction: 1 / degrees to the next
    std::unique_ptr<Fft> fft;
    std::array<std::unique_ptr<Source>, 2> sources;
    std::vector<float> dryL, dryR;               ///< the dry signal, delayed by the latency
    int dryPos = 0;
    bool baselineOnly = false;
};
} // namespace gyrix
