#include "Engine.h"

#include "Angles.h"
#include "Divisions.h"
#include "FastMath.h"
#include "Rounding.h"
#include "Shapes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace gyrix
{
namespace
{
    constexpr float dbToNepers = 0.1151293f; ///< ln 10 / 20: decibels to nepers
    constexpr double rampSeconds = 0.02;     ///< parameter glides: no zipper noise, still immediate

    float finiteOr (float v, float fallback) noexcept { return std::isfinite (v) ? v : fallback; }
    float finiteOrZero (float v) noexcept { return std::isfinite (v) ? v : 0.0f; }

    /** A cycle count from a whole number of any size, wrapped to 32 bits. */
    int wrapCycle (double wholeCycles) noexcept
    {
        constexpr double twoTo32 = 4294967296.0;
        double r = std::fmod (wholeCycles, twoTo32);
        if (r < 0.0)
            r += twoTo32;
        return static_cast<int> (static_cast<uint32_t> (r));
    }

    /** Copies samples, zero in place of any NaN or infinity. */
    void readFinite (const float* in, float* out, int n) noexcept
    {
        int i = 0;
#if defined(__SSE2__)
        for (; i + 4 <= n; i += 4)
            fast::store4 (out + i, fast::finiteOrZero (_mm_loadu_ps (in + i)));
#endif
        for (; i < n; ++i)
            out[i] = finiteOrZero (in[i]);
    }

    void setRampTarget (Engine::Ramp& r, float value, int rampSamples) noexcept
    {
        if (value != r.target)
        {
            r.target = value;
            r.remaining = std::max (rampSamples, 1);
            r.step = (value - r.current) / static_cast<float> (r.remaining);
        }
    }

    void settleRamp (Engine::Ramp& r, float value) noexcept
    {
        r.current = r.target = value;
        r.step = 0.0f;
        r.remaining = 0;
    }

    void advanceRamp (Engine::Ramp& r) noexcept
    {
        if (r.remaining > 0)
        {
            if (--r.remaining == 0)
                r.current = r.target;
            else
                r.current += r.step;
        }
    }

} // namespace

/** Everything process() derives once per block. */
struct Engine::BlockSetup
{
    double inc = 0.0;          ///< cycles per sample
    double phaseOffset = 0.0;  ///< fraction of a cycle, 0..1
    float kAngle = 1.0f;       ///< direction smoothing coefficient
    float baseAngle = 0.0f;
    float range = 360.0f;
    float elevation = 0.0f;    ///< target, degrees
    float distance = 1.4f, reach = 3.0f, tilt = 0.0f, roomMix = 1.0f;
    int path = 0, room = 0;
    bool doppler = false;
};

//==============================================================================
void Engine::prepare (double newSampleRate, int /*maximumBlockSize*/)
{
    if (! (newSampleRate > 0.0) || ! std::isfinite (newSampleRate))
        newSampleRate = 44100.0;
    sampleRate = std::min (newSampleRate, maxSampleRate);

    const long ramp = std::lround (rampSeconds * sampleRate);
    rampSamples = ramp < 2 ? 1 : static_cast<int> (ramp);

    (void) divisions(); // built on first use: make sure that is not inside process()
    head->prepare (sampleRate);
    prepared = true;
    reset();
}

void Engine::reset() noexcept
{
    head->reset();
    cyclePhase = 0.0;
    cycle = 0;
    angleReady = false;
    rampsReady = false;
    elevationReady = false;
    axisReady = false;
}

Engine::View Engine::view() const noexcept
{
    return { sampleRate, headModel.lineLength(), rampSamples, cyclePhase, cycle, unwrappedAngle, smoothedAngle, angleNow,
             angleReady, rampsReady, halfWidthRamp, depthRamp, rearRamp, mixRamp, outputRamp, distanceRamp, reachRamp, tiltRamp,
             roomMixRamp, static_cast<float> (axisNow), { headModel.view (0), headModel.view (1) } };
}

//==============================================================================
void Engine::process (const float* inL, const float* inR, float* outL, float* outR, int n,
                      const Params& params, const Transport& transport) noexcept
{
    if (n < 1)
        return;

    if (! prepared)
    {
        passThrough (inL, inR, outL, outR, n);
        return;
    }

    const fast::ScopedFlushToZero flushToZero;
    const bool stereo = inR != nullptr;
    const BlockSetup setup = setUpBlock (params, transport, stereo);
    Frames c;

    for (int start = 0; start < n; start += chunkSize)
    {
        const int m = std::min (chunkSize, n - start);
        const int padded = (m + 3) & ~3;

        // Read the whole chunk before writing any of it: the outputs may alias the inputs.
        readFinite (inL + start, c.xL, m);
        if (stereo)
            readFinite (inR + start, c.xR, m);
        else
            fast::copySamples (c.xL, c.xR, m);

        const double position = setup.phaseOffset + cyclePhase;
        c.position = position - floorExact (position);
        c.positionStep = setup.inc;
        trackMotion (setup, params, c, m);

        padLanes (c, m, padded);

        head->render (c, m, stereo, params.monoSafe);

        fast::copySamples (c.outL, outL + start, m);
        fast::copySamples (c.outR, outR + start, m);
    }

    endBlock (setup, stereo);
}

void Engine::passThrough (const float* inL, const float* inR, float* outL, float* outR, int n) const noexcept
{
    for (int i = 0; i < n; ++i)
    {
        if (inR != nullptr)
        {
            const float l = finiteOrZero (inL[i]);
            const float r = finiteOrZero (inR[i]);
            outL[i] = l;
            outR[i] = r;
        }
        else
        {
            const float v = finiteOrZero (inL[i]) * centreGain;
            outL[i] = v;
            outR[i] = v;
        }
    }
}

Engine::BlockSetup Engine::setUpBlock (const Params& p, const Transport& t, bool stereo) noexcept
{
    BlockSetup b;

    const double tempo = (t.bpm > 1.0 && t.bpm < std::numeric_limits<double>::infinity()) ? t.bpm : 120.0;
    const double beats = cycleBeats (p.division, t.beatsPerBar);
    b.phaseOffset = std::clamp (static_cast<double> (finiteOr (p.phase, 0.0f)), 0.0, 1.0);

    if (p.sync)
    {
        b.inc = tempo / 60.0 / sampleRate / beats;

        // Locked to the song: re-derive the position from the host every block. A position
        // so large that it overflows in cycles counts as no position: the clock runs on.
        const double q = t.ppqPosition / beats;
        if (t.isPlaying && t.hasPpqPosition && std::isfinite (q))
        {
            const double whole = floorExact (q);
            cycle = wrapCycle (whole);
            cyclePhase = q - whole;
        }
    }
    else
    {
        const double rate = std::clamp (static_cast<double> (finiteOr (p.rate, 0.5f)), 0.001, 100.0);
        b.inc = rate / sampleRate;
    }

    const double smoothMs = std::max (static_cast<double> (finiteOr (p.smooth, 0.0f)), 1.0);
    b.kAngle = static_cast<float> (1.0 - std::exp (-1.0 / (smoothMs * 0.001 * sampleRate)));
    b.baseAngle = finiteOr (p.angle, 0.0f);
    b.range = finiteOr (p.range, 360.0f);
    b.elevation = std::clamp (finiteOr (p.elevation, 0.0f), -90.0f, 90.0f);
    b.distance = std::clamp (finiteOr (p.distance, 1.4f), 0.05f, 1000.0f);
    b.reach = std::clamp (finiteOr (p.reach, 3.0f), 1.0f, 100.0f);
    b.tilt = std::clamp (finiteOr (p.tilt, 0.0f), -90.0f, 90.0f);
    b.path = std::clamp (p.path, 0, 2);
    b.doppler = p.doppler;
    b.room = std::clamp (p.room, 0, 16);
    b.roomMix = std::clamp (finiteOr (p.roomMix, 1.0f), 0.0f, 2.0f);

    float halfWidth = 0.0f;
    if (stereo)
    {
        const float w = finiteOr (p.width, 180.0f);
        halfWidth = w < 0.0f ? 0.0f : std::min (w, 360.0f) * 0.5f;
    }
    const float depth = std::clamp (finiteOr (p.depth, 0.0f), 0.0f, 1.0f);
    const float rearTone = finiteOr (p.rearTone, 0.0f);
    const float rear = rearTone > 0.0f ? rearTone * dbToNepers : 0.0f;
    const float mix = std::clamp (finiteOr (p.mix, 1.0f), 0.0f, 1.0f);
    const float output = std::clamp (finiteOr (p.output, 1.0f), 0.0f, 16.0f);

    if (! rampsReady)
    {
        settleRamp (halfWidthRamp, halfWidth);
        settleRamp (depthRamp, depth);
        settleRamp (rearRamp, rear);
        settleRamp (mixRamp, mix);
        settleRamp (outputRamp, output);
        settleRamp (distanceRamp, b.distance);
        settleRamp (reachRamp, b.reach);
        settleRamp (tiltRamp, b.tilt);
        settleRamp (roomMixRamp, b.roomMix);
        rampsReady = true;
    }
    else
    {
        setRampTarget (halfWidthRamp, halfWidth, rampSamples);
        setRampTarget (depthRamp, depth, rampSamples);
        setRampTarget (rearRamp, rear, rampSamples);
        setRampTarget (mixRamp, mix, rampSamples);
        setRampTarget (outputRamp, output, rampSamples);
        setRampTarget (distanceRamp, b.distance, rampSamples);
        setRampTarget (reachRamp, b.reach, rampSamples);
        setRampTarget (tiltRamp, b.tilt, rampSamples);
        setRampTarget (roomMixRamp, b.roomMix, rampSamples);
    }

    return b;
}

void Engine::trackMotion (const BlockSetup& b, const Params& p, Frames& c, int m) noexcept
{
    // One loop per shape, so the shape's formula is fixed inside the loop.
    switch (static_cast<Shape> (p.shape))
    {
        case Shape::Spin:     trackDirection<Shape::Spin> (b, p, c, m); break;
        case Shape::Swing:    trackDirection<Shape::Swing> (b, p, c, m); break;
        case Shape::PingPong: trackDirection<Shape::PingPong> (b, p, c, m); break;
        case Shape::Triangle: trackDirection<Shape::Triangle> (b, p, c, m); break;
        case Shape::Random:   trackDirection<Shape::Random> (b, p, c, m); break;
        case Shape::Draw:     trackDirection<Shape::Draw> (b, p, c, m); break;
        case Shape::Off:
        default:              trackDirection<Shape::Off> (b, p, c, m); break;
    }
    trackElevation (b, c, m);
    trackAxis (b, c, m);
    c.path = b.path;
    c.doppler = b.doppler;
    c.room = b.room;

    Ramp* const ramps[] = { &halfWidthRamp, &depthRamp, &rearRamp, &mixRamp, &outputRamp, &distanceRamp, &reachRamp, &tiltRamp, &roomMixRamp };
    float* const values[] = { c.halfWidth, c.depth, c.rearNepers, c.mix, c.output, c.distance, c.reach, c.tilt, c.roomMix };
    for (int r = 0; r < 9; ++r)
    {
        Ramp& ramp = *ramps[r];
        if (ramp.remaining == 0)
        {
            std::fill (values[r], values[r] + m, ramp.current);
            continue;
        }
        for (int i = 0; i < m; ++i)
        {
            advanceRamp (ramp);
            values[r][i] = ramp.current;
        }
    }
}

void Engine::trackElevation (const BlockSetup& b, Frames& c, int m) noexcept
{
    // Smoothed as the direction is, and snapped to its target once within a thousandth of
    // a degree, or where float steps stop short of it, so that a source brought back to the
    // plane is on it exactly.
    if (! elevationReady)
    {
        elevationNow = b.elevation;
        elevationReady = true;
    }
    if (elevationNow == b.elevation)
    {
        std::fill (c.elevation, c.elevation + m, elevationNow);
        return;
    }
    for (int i = 0; i < m; ++i)
    {
        const float next = elevationNow + (b.elevation - elevationNow) * b.kAngle;
        elevationNow = next == elevationNow || std::fabs (b.elevation - next) < 1e-3f ? b.elevation : next;
        c.elevation[i] = elevationNow;
    }
}

void Engine::trackAxis (const BlockSetup& b, Frames& c, int m) noexcept
{
    // The base direction as the direction follows it: smoothed the same, the shorter way
    // round, and snapped once within a thousandth of a degree, so that a path's nearest
    // point turns with the motion it shapes and rests exactly on ANGLE.
    if (! axisReady || ! std::isfinite (axisNow))
    {
        axisNow = b.baseAngle;
        axisReady = true;
    }
    const double target = axisNow + wrap180 (b.baseAngle - static_cast<float> (wrap360 (static_cast<float> (axisNow))));
    if (axisNow == target)
    {
        std::fill (c.axis, c.axis + m, static_cast<float> (axisNow));
        return;
    }
    for (int i = 0; i < m; ++i)
    {
        const double next = axisNow + (target - axisNow) * b.kAngle;
        axisNow = next == axisNow || std::fabs (target - next) < 1e-3 ? target : next;
        c.axis[i] = static_cast<float> (axisNow);
    }
    if (std::fabs (axisNow) > 36000.0)
        axisNow = wrap360 (static_cast<float> (axisNow));
}

template <Shape shape>
void Engine::trackDirection (const BlockSetup& b, const Params& p, Frames& c, int m) noexcept
{
    const bool ccw = p.ccw;
    const bool step = p.drawStep;
    const double kAngle = b.kAngle;

    // Two passes over the chunk: the clock, the targets and the smoothing, whose chains
    // overlap in one loop; then the wrap, four frames at a time. Same arithmetic, same order
    // per sample; the state is held in locals so that the chains stay in registers.
    double smoothed[chunkSize];
    double phase = cyclePhase;
    auto cycles = static_cast<uint32_t> (cycle);
    double unwrapped = unwrappedAngle, smooth = smoothedAngle;
    float last = lastTarget;
    bool ready = angleReady;
    for (int i = 0; i < m; ++i)
    {
        double pos = b.phaseOffset + phase;
        auto cycleArg = cycles;
        if (pos >= 1.0)
        {
            const double whole = floorExact (pos);
            cycleArg += static_cast<uint32_t> (whole);
            pos -= whole;
        }
        const float target = shapeOffset (static_cast<int> (shape), pos, b.range, ccw, cycleArg, draw, step) + b.baseAngle;

        double next = phase + b.inc;
        if (next >= 1.0)
        {
            ++cycles;
            next -= floorExact (next);
        }
        phase = next;

        if (ready)
        {
            float d = wrap180 (target - last);
            // A half-turn step goes the way whose midpoint lies nearer the base angle.
            if (std::fabs (d) > 179.99f && std::cos ((d / 2.0f + last - b.baseAngle) * degToRad) < 0.0f)
                d = -d;
            unwrapped += d;
            smooth += (unwrapped - smooth) * kAngle;
        }
        else
        {
            unwrapped = smooth = target;
            ready = true;
        }
        last = target;
        smoothed[i] = smooth;
    }
    cyclePhase = phase;
    cycle = static_cast<int> (cycles);
    unwrappedAngle = unwrapped;
    smoothedAngle = smooth;
    lastTarget = last;
    angleReady = ready;

    int i = 0;
    for (; i + 4 <= m; i += 4)
    {
        alignas (16) const float f[4] = { static_cast<float> (smoothed[i]), static_cast<float> (smoothed[i + 1]),
                                          static_cast<float> (smoothed[i + 2]), static_cast<float> (smoothed[i + 3]) };
        fast::store4 (c.theta + i, fast::wrap360x4 (fast::load4 (f)));
    }
    for (; i < m; ++i)
        c.theta[i] = wrap360 (static_cast<float> (smoothed[i]));
    if (m > 0)
        angleNow = c.theta[m - 1];
}

void Engine::endBlock (const BlockSetup& b, bool stereo) noexcept
{
    head->clearOverflowedSources (stereo);

    if (! std::isfinite (unwrappedAngle) || ! std::isfinite (smoothedAngle))
        angleReady = false;

    // Remove whole turns only, so the rendered direction does not move.
    if (std::fabs (unwrappedAngle) > 36000.0)
    {
        const double turns = floorExact (unwrappedAngle / 360.0) * 360.0;
        unwrappedAngle -= turns;
        smoothedAngle -= turns;
    }

    uiAngle.store (std::isfinite (angleNow) ? angleNow : 0.0f, std::memory_order_relaxed);
    uiElevation.store (elevationNow, std::memory_order_relaxed);

    const double next = b.phaseOffset + cyclePhase;
    auto position = static_cast<float> (next - floorExact (next));
    if (position >= 1.0f) // a fraction just below 1 can round up in float
        position = 0.0f;
    uiPosition.store (position, std::memory_order_relaxed);
}
} // namespace gyrix
