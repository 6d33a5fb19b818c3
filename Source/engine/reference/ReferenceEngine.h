#pragma once

#include "DrawTable.h"
#include "Params.h"

#include <cstdint>
#include <vector>

/** A plain per-sample transcription of the engine's formulas with the C library's
    trigonometry: the yardstick for the optimised engine. Slow on purpose. */
class ReferenceEngine
{
public:
    void prepare (double sampleRate);
    void process (const float* inL, const float* inR, float* outL, float* outR, int n,
                  const gyrix::Params& params, const gyrix::Transport& transport);

    const gyrix::DrawTable* draw = nullptr;

private:
    struct Ramp { float current = 0, target = 0, step = 0; int remaining = 0; };
    struct Source
    {
        float lp1 = 0, lp2 = 0;
        std::vector<float> lineL, lineR;
        int writePos = 0;
        float delayL = 0, delayR = 0;
    };

    float read (const std::vector<float>& line, int w, float d) const;
    void clear (Source& s);

    Source src[2];
    double sampleRate = 44100;
    int bufferSize = 0, mask = 0, rampSamples = 1;
    double cyclePhase = 0;
    uint32_t cycle = 0;
    double unwrapped = 0, smoothed = 0;
    float lastTarget = 0, angleNow = 0;
    bool angleReady = false, rampsReady = false;
    Ramp ramps[5];
};
