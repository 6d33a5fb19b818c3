#pragma once

#include "Head.h"
#include "ListenerTurn.h"

#include <array>

namespace gyrix
{
/** One source of a scene over a chunk: per frame, its direction as the listener's head
    hears it (degrees clockwise from the front, and above the plane) and its distance from
    the head's centre, metres. */
struct SceneSource
{
    float azimuth[chunkSize];
    float elevation[chunkSize];
    float distance[chunkSize];
    float roomAzimuth[chunkSize];   ///< its direction in the room, before the listener's head turns it
    float roomElevation[chunkSize];
};

/** What a chunk of frames places around the listener: the inputs as sources, each where
    the motion and its path put it, the listener's turn applied once, for whatever renders
    them (the direct sound through the measured head; a room). */
struct Scene
{
    std::array<SceneSource, 2> sources; ///< the left (or mono) input, then the right
    float nearestAt[chunkSize];         ///< the path's nearest point, per frame: the distance a travelling sound is timed from
    bool doppler = false;               ///< the sound travels: its delay follows its distance
};

/** Makes a chunk's scene from the engine's frames: each input at the direction the motion
    tracked (less or plus half the width), moved along the path (PathGeometry: CIRCLE,
    ELLIPSE or LINE at DISTANCE and REACH, its plane tilted by TILT, lifted by ELEVATION),
    then heard by the turned head. A change of path glides there in log distance over
    `pathGlideSeconds`. On a circle with no tilt, the directions are the engine's own, bit
    for bit. Off it, each source's place is exact every few frames and joined by straight
    lines (azimuth the shorter way, elevation, log distance) between. Audio thread: neither
    allocates nor locks. */
class SceneBuilder
{
public:
    static constexpr double pathGlideSeconds = 0.03;

    void prepare (double sampleRate) noexcept;
    void reset() noexcept;
    /** A source that starts again (a second input that joins): nothing carried over for it. */
    void forget (std::size_t source) noexcept
    {
        heard[source] = {};
        traced[source] = {};
    }

    /** Sources [first, end) of frames [0, m), the head turning from `from` to `to` over them. */
    void build (const Frames&, int m, std::size_t first, std::size_t end, const ListenerTurn& from, const ListenerTurn& to, Scene&) noexcept;

private:
    struct Traced
    {
        float azimuth = 0.0f, elevation = 0.0f, logDistance = 0.0f; ///< at the last chunk's last frame, off the circle
        bool known = false;
    };
    void placeOnPath (const Frames&, int m, std::size_t source, SceneSource&) noexcept;

    std::array<TurnTrace, 2> heard;
    std::array<Traced, 2> traced;
    int pathNow = -1, pathBefore = 0; ///< the path, and the one it glides from
    int glideLength = 1440, glided = 0;
};
} // namespace gyrix
