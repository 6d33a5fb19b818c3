#pragma once

#include "Knob.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class HeadphoneProcessor;

/** The path the motion runs along and the room round it, in the headphone plug-in's window:
    DISTANCE, REACH and TILT, PATH and DOPPLER, a line saying how near and how far the path
    goes; ROOM and ROOM MIX. Message thread. */
class PathPanel final : public juce::Component,
                        private juce::Timer
{
public:
    explicit PathPanel (HeadphoneProcessor&);
    ~PathPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** How near and how far the path goes, as the panel says it. */
    juce::String reachText() const;

    /** Follows the parameters: REACH greyed on a circle, ROOM MIX without a room, the line
        that says the path; its timer calls it 10 times a second. */
    void refresh();

private:
    void timerCallback() override { refresh(); }

    HeadphoneProcessor& processor;
    Knob distanceKnob, reachKnob, tiltKnob, roomMixKnob;
    juce::ComboBox pathBox, roomBox;
    juce::ToggleButton dopplerButton { "DOPPLER" };
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> pathAttachment, roomAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> dopplerAttachment;
    juce::String shownReach;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PathPanel)
};
