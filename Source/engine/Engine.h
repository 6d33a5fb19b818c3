#pragma once

#include "DrawTable.h"
#include "HeadModel.h"
#include "Params.h"
#include "Shapes.h"

#include <atomic>
#include <cstdint>

namespace gyrix
{
/** The real-time motion panner: tracks the cycle, smooths the direction and glides the
    render parameters, then has a head render each input at that direction: its own head
    model unless another head is set.

    prepare() runs while no block is being processed (hosts call it from their message
    thread) and is the only call that allocates; reset() and process() belong to the audio
    thread. None of them overlap. uiAngle and uiPosition are the published values: written
    once per block by process(), readable from any thread. */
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

    /** What may be observed of the engine between blocks: for tests and tools, read-only. */
    struct View
    {
        double sampleRate;
        int lineLength;           ///< delay-line length, a power of two; 0 until prepare()
        int rampSamples;          ///< length of a parameter glide
        double cyclePhase;        ///< position in the cycle, without the phase offset
        int cycle;                ///< current cycle number, wraps at 32 bits
        double unwrappedAngle;    ///< target direction accumulated from wrapped steps
        double smoothedAngle;
        float angleNow;           ///< the rendered direction, degrees [0, 360)
        bool angleReady, rampsReady;
        Ramp halfWidth, depth, rear, mix, output, distance, reach, tilt, roomMix;
        float axis;               ///< the path's axis, smoothed, degrees
        HeadModel::SourceView sources[2];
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

    /** Renders one block. inR is null for a mono input (both outputs are still
        written). The outputs may alias the inputs. The output never holds NaN or
        infinity; subnormals are flushed to zero for the duration of the call. */
    void process (const float* inL, const float* inR, float* outL, float* outR, int numSamples,
                  const Params& params, const Transport& transport) noexcept;

    /** The owner's draw table, read entry by entry by the DRAW shape. Set once, before
        processing; it must outlive the engine's use of it. Null makes DRAW stay put. */
    void setDrawTable (const DrawTable* table) noexcept { draw = table; }

    /** Renders through another head instead of the head model; null returns to the head
        model. Set before prepare(); the head must outlive the engine's use of it. */
    void setHead (Head* other) noexcept { head = other != nullptr ? other : &headModel; }

    View view() const noexcept;

    std::atomic<float> uiAngle { 0.0f };     ///< direction after the last block, degrees [0, 360)
    std::atomic<float> uiPosition { 0.0f };  ///< cycle position of the next sample, [0, 1)
    std::atomic<float> uiElevation { 0.0f }; ///< elevation after the last block, degrees

    /** Largest sample rate taken as is; higher rates are clamped to it. */
    static constexpr double maxSampleRate = 1.0e7;

private:
    struct BlockSetup;

    void passThrough (const float* inL, const float* inR, float* outL, float* outR, int n) const noexcept;
    BlockSetup setUpBlock (const Params&, const Transport&, bool stereo) noexcept;
    void trackMotion (const BlockSetup&, const Params&, Frames&, int n) noexcept;
    template <Shape shape>
    void trackDirection (const BlockSetup&, const Params&, Frames&, int n) noexcept;
    void trackElevation (const BlockSetup&, Frames&, int n) noexcept;
    void trackAxis (const BlockSetup&, Frames&, int n) noexcept;
    void endBlock (const BlockSetup&, bool stereo) noexcept;

    HeadModel headModel;
    Head* head = &headModel;
    double sampleRate = 44100.0;
    bool prepared = false;
    int rampSamples = 1;

    double cyclePhase = 0.0;
    int cycle = 0;
    double unwrappedAngle = 0.0;
    double smoothedAngle = 0.0;
    float lastTarget = 0.0f;
    float angleNow = 0.0f;
    bool angleReady = false;
    bool rampsReady = false;
    float elevationNow = 0.0f;
    bool elevationReady = false;
    double axisNow = 0.0;   ///< the base direction smoothed, unwrapped, degrees
    bool axisReady = false;
    Ramp halfWidthRamp, depthRamp, rearRamp, mixRamp, outputRamp, distanceRamp, reachRamp, tiltRamp, roomMixRamp;

    const DrawTable* draw = nullptr;
};
} // namespace gyrix
