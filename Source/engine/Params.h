#pragma once

namespace gyrix
{
/** Per-block parameter snapshot, in engine units. Values need not be sane: the
    engine replaces non-finite floats by fixed fallbacks and clamps where it must. */
struct Params
{
    float angle = 0.0f;     ///< base direction, degrees (0 front, 90 right)
    int shape = 0;          ///< a Shape value 0..6
    bool sync = true;       ///< cycle follows the host tempo (true) or rate (false)
    int division = 3;       ///< index into divisions(), the cycle length when synced
    float rate = 0.5f;      ///< cycles per second when not synced
    float range = 360.0f;   ///< span of the shape offset, degrees (offset = +-range/2)
    bool ccw = false;       ///< negates the shape offset
    float phase = 0.0f;     ///< cycle offset, fraction of a cycle 0..1
    float smooth = 8.0f;    ///< direction smoothing time constant, ms
    bool drawStep = false;  ///< DRAW reads the table without interpolation
    float width = 180.0f;   ///< degrees between the left and right input's directions
    float depth = 0.5f;     ///< head-model strength 0..1
    float rearTone = 6.0f;  ///< high-frequency cut directly behind, dB
    float mix = 1.0f;       ///< wet share 0..1
    float output = 1.0f;    ///< output gain, linear
    bool monoSafe = true;   ///< no interaural delay
    float elevation = 0.0f; ///< degrees above the horizontal plane, -90..90: for heads that place sources off it
    float distance = 1.4f;  ///< metres to the path's nearest point: for heads that place sources at a distance
    int path = 0;           ///< a Path value: the path the shape moves the sources along
    float reach = 3.0f;     ///< how far an ellipse or a line goes, times the distance, 1..10
    float tilt = 0.0f;      ///< the path's plane turned about its axis, degrees, -90..90
    bool doppler = false;   ///< the sound travels: its delay follows its distance
    int room = 0;           ///< a room round the listener, by the "room" choice (RoomNames); 0: none
    float roomMix = 1.0f;   ///< the room's level against what its room gives it, 0..2
};

/** The host transport for one block. The defaults stand for "no play head". */
struct Transport
{
    double bpm = 120.0;          ///< quarter notes per minute
    double ppqPosition = 0.0;    ///< song position at the block's first sample, quarter notes
    double beatsPerBar = 4.0;    ///< numerator * 4 / denominator
    bool isPlaying = false;
    bool hasPpqPosition = false;
};
} // namespace gyrix
