#pragma once

#include "Params.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <deque>

class SpindrellaProcessor;

/** The listener's head seen from above, nose up, with the ring the sound travels on:
    the live direction with a fading trail, the stereo spread, and the base direction.
    Pressing and dragging anywhere aims the base direction at the mouse. Angles are
    degrees, 0 up, clockwise. Message thread. */
class Radar final : public juce::Component
{
public:
    explicit Radar (SpindrellaProcessor&);
    ~Radar() override = default;

    /** Records the published direction for the trail and repaints; the editor calls it at 30 Hz. */
    void tick();

    /** The point at an angle (degrees) and a distance from the centre of the view. */
    juce::Point<float> ringPoint (float angleDegrees, float radius) const;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** The trail keeps the last 48 ticks: 1.6 s at 30 Hz. */
    static constexpr size_t trailLength = 48;

private:
    void aim (const juce::MouseEvent&);
    juce::RangedAudioParameter* angleParameter() const;

    /** Where a direction of the motion lies on the path, seen from above (the view's radius for the path's reach). */
    juce::Point<float> pathPoint (float direction, const gyrix::Params&, float radius) const;

    SpindrellaProcessor& processor;
    const bool onPaths; ///< the processor places sources on paths: the path drawn, the source on it
    std::deque<float> trail;
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Radar)
};
