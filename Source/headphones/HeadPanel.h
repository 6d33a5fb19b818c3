#pragma once

#include "Knob.h"
#include "MessageRate.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class HeadphoneProcessor;

/** The measured head in the window, where the head model's DEPTH, REAR TONE and MONO
    SAFE would be: ELEVATION; the set's directions on the sphere, seen from above (straight
    up in the middle, the horizontal plane the drawn ring, straight down the rim), with the
    source and the measurements it plays lit; the set's name and beside it how it is
    equalised (EQ); "LOAD SOFA…" (an
    asynchronous file chooser) and DEFAULT; one line when a set cannot be played, or
    measured nothing off the plane; and the head tracking button, which says whether a
    tracker is heard and opens its panel (TrackingPanel). Message thread. */
class HeadPanel final : public juce::Component,
                        private juce::Timer
{
public:
    explicit HeadPanel (HeadphoneProcessor&);
    ~HeadPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Opens the head tracking panel, floating over the window. */
    void openTracking();

    /** The file chooser, when it is open (tests answer it). */
    juce::FileChooser* openChooser() const noexcept { return chooser.get(); }

    /** What choosing a file in the chooser does. */
    void fileChosen (const juce::File&);

    /** Follows the processor: the set, the source's direction; its timer calls it 15 times a second. */
    void refresh();

    /** Where a direction lies in the picture of the sphere: degrees clockwise from the front
        and above the plane to a point, for a picture of this radius about this centre. */
    static juce::Point<float> pointFor (float azimuth, float elevation, juce::Point<float> centre, float radius) noexcept;

private:
    void timerCallback() override { refresh(); }
    juce::Rectangle<float> sphereArea() const;

    HeadphoneProcessor& processor;
    Knob elevationKnob;
    juce::ComboBox eqBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> eqAttachment;
    juce::TextButton loadButton { juce::String::fromUTF8 ("LOAD SOFA\xe2\x80\xa6") };
    juce::TextButton defaultButton { "DEFAULT" };
    juce::TextButton trackingButton { "HEAD TRACKING" };
    MessageRate trackerRate;
    std::unique_ptr<juce::FileChooser> chooser;
    float shownAngle = -1.0f, shownElevation = -1000.0f, shownTilt = -1000.0f;
    juce::String shownName, shownProblem;
    bool shownLoading = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadPanel)
};
