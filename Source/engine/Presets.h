#pragma once

#include <cstdint>
#include <vector>

namespace gyrix
{
/** One factory preset. Fractions (phase, depth, mix) are 0..1; the parameters take
    100 times them. "output" and "monoSafe" are never part of a preset. */
struct Preset
{
    const char* name;
    bool realistic;          ///< listed under "REALISTIC", else under "UNHINGED"
    int32_t shape;           ///< a Shape value
    bool sync;
    int32_t division;        ///< index into divisions()
    float rate;              ///< Hz
    float range;             ///< degrees
    bool ccw;
    float phase;             ///< fraction of a cycle
    float smooth;            ///< ms
    int32_t drawGenerator;   ///< curve generator 1..14, or 0 to keep the drawn curve
    bool drawStep;
    float angle;             ///< degrees
    float width;             ///< degrees
    float depth;             ///< fraction
    float rearTone;          ///< dB
    float mix;               ///< fraction
};

/** The twenty factory presets, in menu order. Built on first call, never changed. */
const std::vector<Preset>& presets();

/** Position in presets() of the preset with exactly this name, or -1. */
int presetIndex (const char* name) noexcept;
} // namespace gyrix
