#include "Engine.h"

#include "EngineChunk.h"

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
    constexpr float dbToNepers = 0.1151293f;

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

//==============================================================================
void Engine::prepare (double newSampleRate, int /*maximumBlockSize*/)
{
    if (! (newSampleRate > 0.0) || ! std::isfinite (newSampleRate))
        newSampleRate = 44100.0;
    sampleRate = std::min (newSampleRate, maxSampleRate);

    const int required = static_cast<int> (std::ceil (sampleRate * 0.002)) + 8;
    int size = 64;
    while (size < required)
        size <<= 1;
    bufferSize = size;
    bufferMask = size - 1;

    const long ramp = std::lround (0.02 * sampleRate);
    rampSamples = ramp < 2 ? 1 : static_cast<int> (ramp);

    (void) divisions(); // built on first use: make sure that is not inside process()

    for (auto& s : src)
    {
        s.lineL.assign (static_cast<size_t> (size), 0.0f);
        s.lineR.assign (static_cast<size_t> (size), 0.0f);
    }

    reset();
}

void Engine::reset() noexcept
{
    for (auto& s : src)
        resetSource (s);

    cyclePhase = 0.0;
    cycle = 0;
    angleReady = false;
    rampsReady = false;
}

void Engine::resetSource (Source& s) noexcept
{
    s.lp1 = s.lp2 = 0.0f;
    s.writePos = 0;
    s.delayL = s.delayR = 0.0f;
    std::fill (s.lineL.begin(), s.lineL.end(), 0.0f);
    std::fill (s.lineR.begin(), s.lineR.end(), 0.0f);
}

float Engine::readDelay (const std::vector<float>& line, int writeIndex, float delay) const noexcept
{
    if (bufferSize == 0 || line.size() < static_cast<size_t> (bufferSize))
        return 0.0f;

    return readLine (line.data(), bufferMask, writeIndex, delay, static_cast<float> (bufferSize - 4));
}

//==============================================================================
void Engine::process (const float* inL, const float* inR, float* outL, float* outR, int n,
                      const Params& params, const Transport& transport) noexcept
{
    if (n < 1)
        return;

    if (bufferSize == 0)
    {
        passThrough (inL, inR, outL, outR, n);
        return;
    }

    const fast::ScopedFlushToZero flushToZero;
    const bool stereo = inR != nullptr;
    const BlockSetup setup = setUpBlock (params, transport, stereo);
    Chunk c;

    for (int start = 0; start < n; start += chunkSize)
    {
        const int m = std::min (chunkSize, n - start);
        const int padded = (m + 3) & ~3;

        // Read the whole chunk before writing any of it: the outputs may alias the inputs.
        for (int i = 0; i < m; ++i)
        {
            c.xL[i] = finiteOrZero (inL[start + i]);
            c.xR[i] = stereo ? finiteOrZero (inR[start + i]) : c.xL[i];
        }

        trackMotion (setup, params, c, m);

        for (int i = m; i < padded; ++i)
            c.xL[i] = c.xR[i] = c.theta[i] = c.hw[i] = c.depth[i] = c.rearN[i] = c.mix[i] = c.out[i] = c.outL[i] = c.outR[i] = 0.0f;

        if (stereo)
            renderStereo (setup, params.monoSafe, c, m);
        else
            renderMono (setup, params.monoSafe, c, m);

        std::copy (c.outL, c.outL + m, outL + start);
        std::copy (c.outR, c.outR + m, outR + start);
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
            const float v = finiteOrZero (inL[i]) * minus3dB;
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
    b.kTone = static_cast<float> (1.0 - std::exp (-13823.00767579509 / sampleRate));
    b.kDelay = static_cast<float> (1.0 - std::exp (-1.0 / (0.005 * sampleRate)));
    b.maxItd = static_cast<float> (sampleRate * 0.00065);
    b.maxDelay = static_cast<float> (bufferSize - 4);
    b.baseAngle = finiteOr (p.angle, 0.0f);
    b.range = finiteOr (p.range, 360.0f);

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
        rampsReady = true;
    }
    else
    {
        setRampTarget (halfWidthRamp, halfWidth, rampSamples);
        setRampTarget (depthRamp, depth, rampSamples);
        setRampTarget (rearRamp, rear, rampSamples);
        setRampTarget (mixRamp, mix, rampSamples);
        setRampTarget (outputRamp, output, rampSamples);
    }

    return b;
}

void Engine::trackMotion (const BlockSetup& b, const Params& p, Chunk& c, int m) noexcept
{
    // One loop per shape, so the shape's formula is fixed inside the loop.
    switch (p.shape)
    {
        case static_cast<int> (Shape::Spin):     trackDirection<static_cast<int> (Shape::Spin)> (b, p, c, m); break;
        case static_cast<int> (Shape::Swing):    trackDirection<static_cast<int> (Shape::Swing)> (b, p, c, m); break;
        case static_cast<int> (Shape::PingPong): trackDirection<static_cast<int> (Shape::PingPong)> (b, p, c, m); break;
        case static_cast<int> (Shape::Triangle): trackDirection<static_cast<int> (Shape::Triangle)> (b, p, c, m); break;
        case static_cast<int> (Shape::Random):   trackDirection<static_cast<int> (Shape::Random)> (b, p, c, m); break;
        case static_cast<int> (Shape::Draw):     trackDirection<static_cast<int> (Shape::Draw)> (b, p, c, m); break;
        default:                                 trackDirection<static_cast<int> (Shape::Off)> (b, p, c, m); break;
    }

    Ramp* const ramps[] = { &halfWidthRamp, &depthRamp, &rearRamp, &mixRamp, &outputRamp };
    float* const values[] = { c.hw, c.depth, c.rearN, c.mix, c.out };
    for (int r = 0; r < 5; ++r)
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

template <int shape>
void Engine::trackDirection (const BlockSetup& b, const Params& p, Chunk& c, int m) noexcept
{
    const bool ccw = p.ccw;
    const bool step = p.drawStep;
    const double kAngle = b.kAngle;

    // Three passes over the chunk, each with one dependency chain at most: the clock and
    // the targets, then the smoothing, then the wrap. Same arithmetic, same order per sample.
    float targets[chunkSize];
    for (int i = 0; i < m; ++i)
    {
        double pos = b.phaseOffset + cyclePhase;
        auto cycleArg = static_cast<uint32_t> (cycle);
        if (pos >= 1.0)
        {
            const double whole = floorExact (pos);
            cycleArg += static_cast<uint32_t> (whole);
            pos -= whole;
        }
        targets[i] = shapeOffset (shape, pos, b.range, ccw, cycleArg, draw, step) + b.baseAngle;

        double next = cyclePhase + b.inc;
        if (next >= 1.0)
        {
            cycle = static_cast<int> (static_cast<uint32_t> (cycle) + 1u);
            next -= floorExact (next);
        }
        cyclePhase = next;
    }

    double smoothed[chunkSize];
    for (int i = 0; i < m; ++i)
    {
        const float target = targets[i];
        if (! angleReady)
        {
            unwrappedAngle = smoothedAngle = target;
            angleReady = true;
        }
        else
        {
            float d = wrap180 (target - lastTarget);
            // A half-turn step goes the way whose midpoint lies nearer the base angle.
            if (std::fabs (d) > 179.99f && std::cos ((d / 2.0f + lastTarget - b.baseAngle) * degToRad) < 0.0f)
                d = -d;
            unwrappedAngle += d;
            smoothedAngle += (unwrappedAngle - smoothedAngle) * kAngle;
        }
        lastTarget = target;
        smoothed[i] = smoothedAngle;
    }

    for (int i = 0; i < m; ++i)
        c.theta[i] = wrap360 (static_cast<float> (smoothed[i]));
    if (m > 0)
        angleNow = c.theta[m - 1];
}

void Engine::endBlock (const BlockSetup& b, bool stereo) noexcept
{
    for (size_t k = 0; k < (stereo ? 2u : 1u); ++k)
    {
        Source& s = src[k];
        const auto w = static_cast<size_t> (s.writePos);
        if (! std::isfinite (s.lp1) || ! std::isfinite (s.lp2) || ! std::isfinite (s.delayL)
            || ! std::isfinite (s.delayR) || ! std::isfinite (s.lineL[w]) || ! std::isfinite (s.lineR[w]))
            resetSource (s);
    }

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

    const double next = b.phaseOffset + cyclePhase;
    auto position = static_cast<float> (next - floorExact (next));
    if (position >= 1.0f) // a fraction just below 1 can round up in float
        position = 0.0f;
    uiPosition.store (position, std::memory_order_relaxed);
}
} // namespace gyrix
