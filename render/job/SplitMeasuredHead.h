#pragma once

#include "Head.h"
#include "MeasuredHead.h"

#include <memory>

/** A measured head whose two inputs render on two threads, for the renderer: second()
    renders the second input's wet signal from a chunk into a buffer of its own; first()
    then renders the rest over the chunk itself, taking that wet signal from the buffer.
    Together they give one MeasuredHead's output, bit for bit. A mono input needs only
    first(). */
class SplitMeasuredHead
{
public:
    /** placesOffThePlane and the equalisation: as MeasuredHead's. */
    SplitMeasuredHead (std::shared_ptr<const gyrix::MeasuredSet>, bool placesOffThePlane, gyrix::MeasuredHead::Equalisation);

    /** The part the engine drives: preparing it prepares both. */
    gyrix::Head& first() noexcept { return firstPart; }
    gyrix::Head& second() noexcept { return secondPart; }

    /** Where first() takes the second input's wet signal from, for the frames it renders next. */
    void takeSecondInputFrom (const float* left, const float* right) noexcept;

    int latency() const noexcept { return firstHead.latency(); }
    int tail() const noexcept { return firstHead.tail(); }
    /** The ring both parts play, once prepared. */
    const gyrix::ResponseRing& ring() const noexcept { return firstHead.ring(); }
    /** The sphere both parts play, once prepared; empty for a head that keeps to the plane. */
    const gyrix::ResponseSphere& sphere() const noexcept { return firstHead.sphere(); }

private:
    struct FirstPart final : gyrix::Head
    {
        explicit FirstPart (SplitMeasuredHead& o) : owner (o) {}
        void prepare (double sampleRate) override;
        void reset() noexcept override { owner.firstHead.reset(); }
        void render (gyrix::Frames&, int m, bool stereo, bool monoSafe) noexcept override;
        void clearOverflowedSources (bool stereo) noexcept override { owner.firstHead.clearOverflowedSources (stereo); }
        SplitMeasuredHead& owner;
    };
    struct SecondPart final : gyrix::Head
    {
        explicit SecondPart (gyrix::MeasuredHead& h) : head (h) {}
        void prepare (double sampleRate) override { head.prepare (sampleRate); }
        void reset() noexcept override { head.reset(); }
        void render (gyrix::Frames& f, int m, bool stereo, bool) noexcept override { head.renderSecondInput (f, m, stereo); }
        void clearOverflowedSources (bool stereo) noexcept override { head.clearOverflowedSources (stereo); }
        gyrix::MeasuredHead& head;
    };

    gyrix::MeasuredHead firstHead, secondHead;
    FirstPart firstPart { *this };
    SecondPart secondPart { secondHead };
    const float* secondLeft = nullptr;
    const float* secondRight = nullptr;
};
