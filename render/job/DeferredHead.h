#pragma once

#include "Head.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

/** A head that lets the motion and the head run on different threads: while it has notes
    to take, it notes everything the engine hands it but the inputs, in order, and outputs
    the inputs as it received them; the real head renders later, on a thread of its own,
    from the notes and those samples, in place. The output is the one the real head would
    have given in the engine's place, bit for bit. Without notes it hands everything
    straight on. */
class DeferredHead final : public gyrix::Head
{
public:
    /** What the engine handed the head over some stretch of frames. A parameter that holds
        still over a chunk is noted once. Taking notes into the same record again reuses
        its memory. */
    struct Notes
    {
        enum class Kind : unsigned char { render, reset, clearOverflowed };
        struct Event
        {
            Kind kind;
            bool stereo, monoSafe;
            unsigned short moving; ///< render: a bit per gliding parameter noted frame by frame
            int frames;           ///< render: frames in the chunk
            double position, positionStep;
            int path;             ///< render: the chunk's path
            bool doppler;
            int room;             ///< render: the chunk's room
        };
        std::vector<Event> events;
        std::vector<float> values; ///< each chunk's directions and parameters, in order; only grows
        std::size_t used = 0;      ///< how many of the values hold notes
    };

    explicit DeferredHead (gyrix::Head& realHead) : head (realHead) {}

    /** The parameters that glide: every gliding lane of the frames. */
    static constexpr int numGliding = gyrix::lanesOf (gyrix::LaneKind::gliding);
    static_assert (numGliding <= 16, "a bit per gliding lane in Notes::Event::moving");

    /** Notes from now on go into `notes`, emptied first; nullptr hands everything straight on. */
    void takeNotesInto (Notes* notes) noexcept;

    /** Renders notes through the real head, in place, over the two channels the engine
        wrote while they were taken (the inputs, left and right); true when the notes
        covered exactly the buffer's frames. */
    bool play (const Notes& notes, juce::AudioBuffer<float>& audio) noexcept { return play (notes, audio, audio); }

    /** The same from the inputs in `input` into `output`, which has as many frames (and may be `input`). */
    bool play (const Notes&, const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output) noexcept;

    void prepare (double sampleRate) override { head.prepare (sampleRate); }
    void reset() noexcept override;
    void render (gyrix::Frames&, int m, bool stereo, bool monoSafe) noexcept override;
    void clearOverflowedSources (bool stereo) noexcept override;

private:
    gyrix::Head& head;
    Notes* taking = nullptr;
    gyrix::Frames replay {};
    /** Per gliding parameter: the value replay holds still over its first heldFrames
        frames, so that a value that stays is not written again. */
    std::array<float, numGliding> held {};
    std::array<int, numGliding> heldFrames {};
};
