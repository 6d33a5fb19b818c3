#pragma once

#include "DrawTable.h"
#include "Params.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace gyrix
{
/** The real-time motion panner: tracks the cycle, smooths the direction and renders
    each input channel at that direction through a small head model.

    prepare(), reset() and process() belong to the audio thread and never overlap;
    only prepare() allocates. uiAngle and uiPosition may be read from any thread. */
class Engine
{
public:
    /** A linear glide towards a target, advanced once per sample. */
    struct Ramp
    {
        float current = 0.0f;
        float target = 0.0f;
        float step = 0.0f;
        int remaining = 0;
    };

    /** Render state of one input channel. */
    struct Source
    {
        float lp1 = 0.0f;           ///< first rear-tone low-pass stage
        float lp2 = 0.0f;           ///< second rear-tone low-pass stage
        std::vector<float> lineL;   ///< delay line feeding the left output
        std::vector<float> lineR;   ///< delay line feeding the right output
        int writePos = 0;           ///< index of the newest sample in both lines
        float delayL = 0.0f;        ///< smoothed left-line delay, samples
        float delayR = 0.0f;        ///< smoothed right-line delay, samples
    };

    Engine() = default;
    Engine (const Engine&) = delete;
    Engine& operator= (const Engine&) = delete;

    /** Sizes and clears the delay lines for a sample rate (Hz; not positive or not
        finite means 44100). The block size is not needed: any block length works. */
    void prepare (double sampleRate, int maximumBlockSize);

    /** Clears all signal state and the clock without reallocating. The next sample
        starts at its target direction and ramp values, without a glide. */
    void reset() noexcept;

    /** Clears one source: filters, delays, write index and both lines. */
    void resetSource (Source& source) noexcept;

    /** Fractional read from a delay line: the sample written delay samples before
        index writeIndex, linearly interpolated. The delay is clamped to [0, bufferSize - 4]. */
    float readDelay (const std::vector<float>& line, int writeIndex, float delay) const noexcept;

    /** Renders one block. inR is null for a mono input (both outputs are still
        written). The outputs may alias the inputs. The output never holds NaN or
        infinity; subnormals are flushed to zero for the duration of the call. */
    void process (const float* inL, const float* inR, float* outL, float* outR, int numSamples,
                  const Params& params, const Transport& transport) noexcept;

    std::array<Source, 2> src;
    double sampleRate = 44100.0;
    int bufferSize = 0;     ///< delay-line length, a power of two; 0 until prepare()
    int bufferMask = 0;
    int rampSamples = 1;    ///< length of a parameter glide (20 ms)

    double cyclePhase = 0.0;    ///< position in the cycle, without the phase offset
    int cycle = 0;              ///< current cycle number, wraps at 32 bits
    double unwrappedAngle = 0.0;
    double smoothedAngle = 0.0;
    float lastTarget = 0.0f;
    float angleNow = 0.0f;      ///< the rendered direction, degrees [0, 360)
    bool angleReady = false;
    bool rampsReady = false;

    Ramp halfWidthRamp, depthRamp, rearRamp, mixRamp, outputRamp;

    std::atomic<float> uiAngle { 0.0f };     ///< direction after the last block, degrees
    std::atomic<float> uiPosition { 0.0f };  ///< cycle position of the next sample, [0, 1)

    /** The owner's draw table, set once right after construction; may stay null. */
    const DrawTable* draw = nullptr;

    /** Largest sample rate taken as is; higher rates are clamped to it. */
    static constexpr double maxSampleRate = 1.0e7;

private:
    struct BlockSetup;
    struct Chunk;

    void passThrough (const float* inL, const float* inR, float* outL, float* outR, int n) const noexcept;
    BlockSetup setUpBlock (const Params&, const Transport&, bool stereo) noexcept;
    void trackMotion (const BlockSetup&, const Params&, Chunk&, int n) noexcept;
    template <int shape>
    void trackDirection (const BlockSetup&, const Params&, Chunk&, int n) noexcept;
    void renderMono (const BlockSetup&, bool monoSafe, Chunk&, int n) noexcept;
    void renderStereo (const BlockSetup&, bool monoSafe, Chunk&, int n) noexcept;
    void runStereoLines (const BlockSetup&, Chunk&, int n) noexcept;
    template <bool stereo>
    static void mixDryWet (Chunk&, int n) noexcept;
    void endBlock (const BlockSetup&, bool stereo) noexcept;
};
} // namespace gyrix
