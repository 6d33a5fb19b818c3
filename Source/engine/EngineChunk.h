#pragma once

// Internal to the engine: the per-block constants and the per-chunk scratch that the
// motion tracking hands to the spatial renderer.

#include "Engine.h"

#include <algorithm>

namespace gyrix
{
/** Frames per internal chunk: the renderer batches its trigonometry over a chunk. */
constexpr int chunkSize = 64;
constexpr float minus3dB = 0.70710677f;
constexpr float halfPi = 1.5707964f;

/** Everything process() derives once per block. */
struct Engine::BlockSetup
{
    double inc = 0.0;          ///< cycles per sample
    double phaseOffset = 0.0;  ///< fraction of a cycle, 0..1
    float kAngle = 1.0f;       ///< direction smoothing coefficient
    float kTone = 1.0f;        ///< rear-tone low-pass coefficient
    float kDelay = 1.0f;       ///< interaural delay smoothing coefficient
    float maxItd = 0.0f;       ///< largest far-ear delay, samples
    float maxDelay = 0.0f;     ///< largest readable delay, samples
    float baseAngle = 0.0f;
    float range = 360.0f;
};

/** Per-chunk scratch: inputs, per-frame motion results, render terms and the output. */
struct alignas (16) Engine::Chunk
{
    float xL[chunkSize], xR[chunkSize];                  ///< finite inputs
    float theta[chunkSize];                              ///< rendered direction, degrees
    float hw[chunkSize], depth[chunkSize], rearN[chunkSize], mix[chunkSize], out[chunkSize];
    float hf[chunkSize], level[chunkSize];               ///< rear-band gain, common gain
    float gL[chunkSize], gR[chunkSize];                  ///< mono: pan gains
    float tL[chunkSize], tR[chunkSize];                  ///< mono: delay targets
    float gains4[4 * chunkSize];                         ///< stereo: gL0 gR0 gL1 gR1 per frame
    float delays4[4 * chunkSize];                        ///< stereo: tL0 tR0 tL1 tR1 per frame
    float outL[chunkSize], outR[chunkSize];              ///< wet sum, then the mixed output
};

/** Fractional delay-line read: the sample written d samples before index w,
    linearly interpolated; d is clamped to [0, maxDelay] and NaN reads as 0. */
inline float readLine (const float* line, int mask, int w, float d, float maxDelay) noexcept
{
    d = d > 0.0f ? std::min (d, maxDelay) : 0.0f;
    const int k = static_cast<int> (d);
    const float f = d - static_cast<float> (k);
    const float a = line[(w - k) & mask];
    const float b = line[(w - k - 1) & mask];
    return a + f * (b - a);
}
} // namespace gyrix
