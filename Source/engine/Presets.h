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

    /** A preset of the path, listed under "IN SPACE" by a plug-in whose head places sources
        on paths (the measured head's), after the twenty both plug-ins list. It sets these
        too; the others leave them alone. */
    bool inSpace = false;
    float elevation = 0.0f;  ///< degrees
    float distance = 1.4f;   ///< metres
    int32_t path = 0;        ///< a Path value
    float reach = 3.0f;      ///< times the distance
    float tilt = 0.0f;       ///< degrees
    bool doppler = false;
    int32_t room = 0;        ///< a room (RoomNames)
};

/** The factory presets, in menu order: the twenty both plug-ins list, then those of the
    path ("IN SPACE"). Built on first call, never changed. */
const std::vector<Preset>& presets();

/** How many presets a plug-in lists: the first `firstPresets` (the twenty), or all of
    them, for a head that places sources on paths. */
constexpr int firstPresets = 20;
int presetsListedBy (bool placesOnPaths) noexcept;

/** Position in presets() of the preset with exactly this name, or -1. */
int presetIndex (const char* name) noexcept;
} // namespace gyrix
