#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** A rotary control for one continuous parameter: the dial with an editable value box
    below it and a small caption above. The value lives in the parameter, never here.
    The look-and-feel draws the dial and the box; the knob draws only its caption.
    Message thread. */
class Knob final : public juce::Component
{
public:
    Knob (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, const juce::String& caption);

    void paint (juce::Graphics&) override;
    void resized() override;
    void enablementChanged() override;

    /** The dial; a host-style test or an accessibility client drives it like a user. */
    juce::Slider& getSlider() noexcept { return slider; }

private:
    juce::Slider slider;
    juce::String label;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};
