#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SpindrellaProcessor;

/** The strip on which the user draws one cycle of the DRAW curve: left to right is the
    cycle, +1 at the top to -1 at the bottom. A stroke switches the shape to DRAW, writes
    the table entries under the mouse with no holes however fast it moves, and reports the
    edit once, on release. A play-head shows where the engine is in the cycle.
    Message thread; the table entries are shared with the audio thread as atomics. */
class DrawLane final : public juce::Component
{
public:
    explicit DrawLane (SpindrellaProcessor&);
    ~DrawLane() override = default;

    /** The plotting area: the bounds less a pixel all round and the 34-pixel label strip. */
    juce::Rectangle<float> laneArea() const;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    void plot (const juce::MouseEvent&);
    float yOf (float value) const;

    SpindrellaProcessor& processor;
    int lastIndex = -1; ///< entry written by the stroke's previous point; -1 outside a stroke
    float lastValue = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrawLane)
};
