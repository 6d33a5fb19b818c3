#include "ReferenceEngine.h"

#include "Angles.h"
#include "Divisions.h"
#include "Shapes.h"

#include <algorithm>
#include <cmath>

namespace
{
float orElse (float v, float fallback) { return std::isfinite (v) ? v : fallback; }
}

void ReferenceEngine::prepare (double sr)
{
    sampleRate = sr > 0 && std::isfinite (sr) ? sr : 44100.0;
    const int required = static_cast<int> (std::ceil (sampleRate * 0.002)) + 8;
    bufferSize = 64;
    while (bufferSize < required)
        bufferSize *= 2;
    mask = bufferSize - 1;
    const long r = std::lround (0.02 * sampleRate);
    rampSamples = r < 2 ? 1 : static_cast<int> (r);
    for (auto& s : src)
    {
        s.lineL.assign (static_cast<size_t> (bufferSize), 0.0f);
        s.lineR.assign (static_cast<size_t> (bufferSize), 0.0f);
        clear (s);
    }
    cyclePhase = 0;
    cycle = 0;
    angleReady = rampsReady = false;
}

void ReferenceEngine::clear (Source& s)
{
    s.lp1 = s.lp2 = 0;
    s.writePos = 0;
    s.delayL = s.delayR = 0;
    std::fill (s.lineL.begin(), s.lineL.end(), 0.0f);
    std::fill (s.lineR.begin(), s.lineR.end(), 0.0f);
}

float ReferenceEngine::read (const std::vector<float>& line, int w, float d) const
{
    d = d < 0 ? 0 : std::min (d, static_cast<float> (bufferSize - 4));
    const int k = static_cast<int> (d);
    const float f = d - static_cast<float> (k);
    const float a = line[static_cast<size_t> ((w - k) & mask)];
    const float b = line[static_cast<size_t> ((w - k - 1) & mask)];
    return a + f * (b - a);
}

void ReferenceEngine::process (const float* inL, const float* inR, float* outL, float* outR, int n,
                               const gyrix::Params& p, const gyrix::Transport& t)
{
    if (n < 1 || bufferSize == 0)
        return;

    const bool stereo = inR != nullptr;
    const double tempo = t.bpm > 1 && std::isfinite (t.bpm) ? t.bpm : 120.0;
    const double beats = gyrix::cycleBeats (p.division, t.beatsPerBar);
    const double phaseOffset = std::clamp (static_cast<double> (orElse (p.phase, 0)), 0.0, 1.0);
    double inc;
    if (p.sync)
    {
        inc = tempo / 60.0 / sampleRate / beats;
        if (t.isPlaying && t.hasPpqPosition && std::isfinite (t.ppqPosition))
        {
            const double q = t.ppqPosition / beats;
            cycle = static_cast<uint32_t> (static_cast<int64_t> (std::floor (q)));
            cyclePhase = q - std::floor (q);
        }
    }
    else
        inc = std::clamp (static_cast<double> (orElse (p.rate, 0.5f)), 0.001, 100.0) / sampleRate;

    const auto kAngle = static_cast<float> (1.0 - std::exp (-1.0 / (std::max (static_cast<double> (orElse (p.smooth, 0)), 1.0) * 0.001 * sampleRate)));
    const auto kTone = static_cast<float> (1.0 - std::exp (-6.283185307179586 * 2200.0 / sampleRate));
    const auto kDelay = static_cast<float> (1.0 - std::exp (-1.0 / (0.005 * sampleRate)));
    const auto maxItd = static_cast<float> (sampleRate * 0.00065);
    const float baseAngle = orElse (p.angle, 0), range = orElse (p.range, 360);

    const float w = orElse (p.width, 180);
    const float values[5] = { stereo ? (w < 0 ? 0.0f : std::min (w, 360.0f) * 0.5f) : 0.0f,
                              std::clamp (orElse (p.depth, 0), 0.0f, 1.0f),
                              orElse (p.rearTone, 0) > 0 ? orElse (p.rearTone, 0) * 0.1151293f : 0.0f,
                              std::clamp (orElse (p.mix, 1), 0.0f, 1.0f),
                              std::clamp (orElse (p.output, 1), 0.0f, 16.0f) };
    for (int r = 0; r < 5; ++r)
    {
        if (! rampsReady)
            ramps[r] = { values[r], values[r], 0, 0 };
        else if (values[r] != ramps[r].target)
            ramps[r] = { ramps[r].current, values[r], (values[r] - ramps[r].current) / static_cast<float> (rampSamples), rampSamples };
    }
    rampsReady = true;

    for (int i = 0; i < n; ++i)
    {
        const float xL = orElse (inL[i], 0);
        const float xR = stereo ? orElse (inR[i], 0) : xL;

        double pos = phaseOffset + cyclePhase;
        uint32_t cycleArg = cycle;
        if (pos >= 1)
        {
            cycleArg = cycle + static_cast<uint32_t> (std::floor (pos));
            pos -= std::floor (pos);
        }
        const float target = gyrix::shapeOffset (p.shape, pos, range, p.ccw, cycleArg, draw, p.drawStep) + baseAngle;

        if (! angleReady)
        {
            unwrapped = smoothed = target;
            angleReady = true;
        }
        else
        {
            float d = gyrix::wrap180 (target - lastTarget);
            if (std::fabs (d) > 179.99f && std::cos ((d / 2 + lastTarget - baseAngle) * 0.017453292f) < 0)
                d = -d;
            unwrapped += d;
            smoothed += (unwrapped - smoothed) * kAngle;
        }
        lastTarget = target;
        angleNow = gyrix::wrap360 (static_cast<float> (smoothed));

        for (auto& r : ramps)
            if (r.remaining > 0)
                r.current = --r.remaining == 0 ? r.target : r.current + r.step;
        const float hw = ramps[0].current, depth = ramps[1].current, rearN = ramps[2].current;
        const float mix = ramps[3].current, out = ramps[4].current;

        // Head model.
        const float theta = angleNow * 0.017453292f;
        const float s = std::sin (theta), c = std::cos (theta);
        const float rear = (1 - c) * 0.5f;
        const float hf = std::exp (-rearN * rear);
        const float level = 1 - 0.2f * depth * rear;
        const float narrow = 1 - 0.3f * depth * std::fabs (s);
        const float itd = p.monoSafe ? 0.0f : std::fabs (s) * depth * maxItd;

        float wetL = 0, wetR = 0;
        for (int k = 0; k < (stereo ? 2 : 1); ++k)
        {
            Source& so = src[k];
            const float x = k == 0 ? xL : xR;
            const float sPhi = std::sin ((angleNow + (k == 0 ? -hw : hw)) * 0.017453292f);
            so.lp1 += (x - so.lp1) * kTone;
            so.lp2 += (so.lp1 - so.lp2) * kTone;
            const float y = (so.lp2 + (x - so.lp2) * hf) * level;
            const float pan = (sPhi * 0.5f * narrow + 0.5f) * 1.5707964f;
            const float gL = std::cos (pan), gR = std::sin (pan);
            so.delayL += (std::max (sPhi, 0.0f) * itd - so.delayL) * kDelay;
            so.delayR += (std::max (-sPhi, 0.0f) * itd - so.delayR) * kDelay;
            so.writePos = (so.writePos + 1) & mask;
            so.lineL[static_cast<size_t> (so.writePos)] = gL * y;
            so.lineR[static_cast<size_t> (so.writePos)] = gR * y;
            wetL += read (so.lineL, so.writePos, so.delayL);
            wetR += read (so.lineR, so.writePos, so.delayR);
        }

        const float dryL = stereo ? xL : xL * 0.70710677f;
        const float dryR = stereo ? xR : xL * 0.70710677f;
        const float l = (dryL + (wetL - dryL) * mix) * out;
        const float r = (dryR + (wetR - dryR) * mix) * out;
        outL[i] = std::isfinite (l) ? l : 0.0f;
        outR[i] = std::isfinite (r) ? r : 0.0f;

        double next = cyclePhase + inc;
        if (next >= 1)
        {
            ++cycle;
            next -= std::floor (next);
        }
        cyclePhase = next;
    }

    for (int k = 0; k < (stereo ? 2 : 1); ++k)
    {
        Source& so = src[k];
        const auto wp = static_cast<size_t> (so.writePos);
        if (! std::isfinite (so.lp1) || ! std::isfinite (so.lp2) || ! std::isfinite (so.delayL) || ! std::isfinite (so.delayR)
            || ! std::isfinite (so.lineL[wp]) || ! std::isfinite (so.lineR[wp]))
            clear (so);
    }
    if (! std::isfinite (unwrapped) || ! std::isfinite (smoothed))
        angleReady = false;
    if (std::fabs (unwrapped) > 36000)
    {
        const double turns = std::floor (unwrapped / 360) * 360;
        unwrapped -= turns;
        smoothed -= turns;
    }
}
