#pragma once

#include <cstddef>

namespace gyrix
{
/** Frames the engine renders at a time: a head batches its work over them. */
constexpr int chunkSize = 64;

/** One chunk of frames as the motion tracking hands it to a head: the inputs, the direction
    and the gliding render parameters per frame; the head writes the output. Arrays are
    padded to a multiple of four frames with zeros. Every per-frame lane is also listed in
    frameLanes below, which is what pads, notes and replays them: a lane added here and
    not there fails to compile. */
struct alignas (16) Frames
{
    float xL[chunkSize], xR[chunkSize]; ///< finite inputs; xR repeats xL for a mono input
    float theta[chunkSize];             ///< direction, degrees
    float elevation[chunkSize];         ///< degrees above the horizontal plane, -90..90 (0 for the head model, which ignores it)
    float halfWidth[chunkSize];         ///< half the stereo spread, degrees
    float depth[chunkSize];             ///< 0..1
    float rearNepers[chunkSize];        ///< high cut directly behind, nepers
    float mix[chunkSize];               ///< wet share, 0..1
    float output[chunkSize];            ///< output gain, linear
    float axis[chunkSize];              ///< the path's axis: the base direction, smoothed as the direction is, degrees
    float distance[chunkSize];          ///< the path's nearest point, metres (heads that place sources at a distance)
    float reach[chunkSize];             ///< how far an ellipse or a line goes, times the distance
    float tilt[chunkSize];              ///< the path's plane turned about its axis, degrees, the right side up
    float roomMix[chunkSize];           ///< the room's level against what it gives it, 0..2
    float outL[chunkSize], outR[chunkSize];
    double position;     ///< cycle position of the first frame, with the phase offset, [0, 1)
    double positionStep; ///< cycles per frame within the chunk
    int path;            ///< the path's shape over the chunk (a Path value)
    bool doppler;        ///< the sound travels: its delay follows its distance
    int room;            ///< the room round the listener (RoomNames); 0: none
};

/** What a lane of Frames is to whoever passes frames on: the inputs (from the stream), the
    direction (new every frame), a gliding parameter (often still over a chunk), the output. */
enum class LaneKind { input, direction, gliding, output };

struct FrameLane
{
    float (Frames::*values)[chunkSize];
    LaneKind kind;
};

/** Every per-frame lane of Frames, once. */
inline constexpr FrameLane frameLanes[] = {
    { &Frames::xL, LaneKind::input },          { &Frames::xR, LaneKind::input },
    { &Frames::theta, LaneKind::direction },   { &Frames::elevation, LaneKind::gliding },
    { &Frames::halfWidth, LaneKind::gliding }, { &Frames::depth, LaneKind::gliding },
    { &Frames::rearNepers, LaneKind::gliding }, { &Frames::mix, LaneKind::gliding },
    { &Frames::output, LaneKind::gliding },    { &Frames::axis, LaneKind::gliding },
    { &Frames::distance, LaneKind::gliding },  { &Frames::reach, LaneKind::gliding },
    { &Frames::tilt, LaneKind::gliding },      { &Frames::roomMix, LaneKind::gliding },
    { &Frames::outL, LaneKind::output },
    { &Frames::outR, LaneKind::output },
};
static_assert (offsetof (Frames, position) == sizeof (frameLanes) / sizeof (frameLanes[0]) * sizeof (float[chunkSize]),
               "every per-frame lane of Frames is listed in frameLanes");

/** How many lanes are of a kind. */
constexpr int lanesOf (LaneKind kind) noexcept
{
    int n = 0;
    for (const auto& lane : frameLanes)
        n += lane.kind == kind ? 1 : 0;
    return n;
}

/** Zeros every lane from frame m to `padded`. */
inline void padLanes (Frames& f, int m, int padded) noexcept
{
    for (const auto& lane : frameLanes)
        for (int i = m; i < padded; ++i)
            (f.*lane.values)[i] = 0.0f;
}

/** Places a chunk's inputs at the directions the motion tracked, then mixes dry and wet
    and applies the output gain. Source 0 (the left or mono input) sits at theta minus half
    the width, source 1 at theta plus half the width.

    prepare() may allocate; reset(), render() and clearOverflowedSources() run on the audio
    thread without allocating or locking. */
class Head
{
public:
    virtual ~Head() = default;

    /** Sizes the head's state for a sample rate (Hz, finite and positive). */
    virtual void prepare (double sampleRate) = 0;

    /** Clears every input's signal state. */
    virtual void reset() noexcept = 0;

    /** Renders frames [0, m) of a chunk, one input (mono) or two. The output is finite. */
    virtual void render (Frames&, int m, bool stereo, bool monoSafe) noexcept = 0;

    /** Clears any input whose state has gone non-finite, so that one overflow cannot
        silence it for good. Called at the end of each block. */
    virtual void clearOverflowedSources (bool stereo) noexcept = 0;
};
} // namespace gyrix
