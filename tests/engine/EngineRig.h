#pragma once

#include "Engine.h"
#include "Shapes.h"

#include <algorithm>
#include <vector>

/** An engine with buffers: renders a signal in blocks of a chosen size. */
struct EngineRig
{
    explicit EngineRig (double sampleRate = 48000.0) : sampleRate (sampleRate) { engine.prepare (sampleRate, 512); }

    /** Renders inL (and inR unless mono) in blocks; returns nothing, fills outL/outR. */
    void render (const std::vector<float>& inL, const std::vector<float>* inR, const gyrix::Params& p,
                 gyrix::Transport t = {}, int blockSize = 512)
    {
        outL.assign (inL.size(), 0.0f);
        outR.assign (inL.size(), 0.0f);
        for (size_t start = 0; start < inL.size(); start += static_cast<size_t> (blockSize))
        {
            const int n = static_cast<int> (std::min (inL.size() - start, static_cast<size_t> (blockSize)));
            engine.process (inL.data() + start, inR != nullptr ? inR->data() + start : nullptr,
                            outL.data() + start, outR.data() + start, n, p, t);
            if (t.hasPpqPosition)
                t.ppqPosition += n * t.bpm / 60.0 / sampleRate;
        }
    }

    /** Renders n samples of silence (mono) and returns the direction after each sample. */
    std::vector<float> directions (int n, const gyrix::Params& p, const gyrix::Transport& t = {})
    {
        std::vector<float> angles;
        float in = 0.0f, l = 0.0f, r = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            engine.process (&in, nullptr, &l, &r, 1, p, t);
            angles.push_back (engine.view().angleNow);
        }
        return angles;
    }

    double sampleRate;
    gyrix::Engine engine;
    std::vector<float> outL, outR;
};

inline gyrix::Params paramsWithShape (gyrix::Shape s)
{
    gyrix::Params p;
    p.shape = static_cast<int> (s);
    return p;
}

/** A shape running at a free rate (Hz) with a smoothing time (ms). */
inline gyrix::Params freeRunning (gyrix::Shape s, float rate, float smooth)
{
    auto p = paramsWithShape (s);
    p.sync = false;
    p.rate = rate;
    p.smooth = smooth;
    return p;
}

/** Smallest distance between two directions on the circle, degrees. */
inline float angularDistance (float a, float b)
{
    float d = std::fmod (std::fabs (a - b), 360.0f);
    return d > 180.0f ? 360.0f - d : d;
}
