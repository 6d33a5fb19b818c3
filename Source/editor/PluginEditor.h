#pragma once

#include "DrawLane.h"
#include "Knob.h"
#include "Radar.h"
#include "theme/TavrinLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

class SpindrellaProcessor;

/** The plug-in's window, 860 by 600 and fixed (taller by a PATH panel for a head that
    places sources on paths). It owns every control, binds them to the
    parameters, offers the presets, curves, INIT and CLEAR, and keeps the radar, the draw
    lane, the readout and the dependent controls in step with the processor at 30 Hz.
    It holds no audio state: closing and reopening it rebuilds everything from the
    processor. Message thread only. */
class SpindrellaEditor final : public juce::AudioProcessorEditor,
                               private juce::Timer
{
public:
    explicit SpindrellaEditor (SpindrellaProcessor&);
    ~SpindrellaEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The 30 Hz refresh: radar trail, lane play-head, readout, enabled states, preset box. */
    void timerCallback() override;

    /** The curve generator menu: one item per curve, its number as the item ID. */
    juce::PopupMenu curveMenu();

    /** Opens the curve generator menu under the CURVE button. */
    void showCurveMenu();

    /** What choosing curve menu item `result` does: fills the lane with that curve and
        switches the shape to DRAW. Nothing for a dismissed menu (result < 1) or a window
        that has closed in the meantime. */
    static void curveMenuResult (juce::Component::SafePointer<SpindrellaEditor> editor, int result);

    static constexpr int windowWidth = 860;
    static constexpr int windowHeight = 600;
    /** What a PATH panel adds below the others. */
    static constexpr int pathPanelHeight = 132;

private:
    void prepareArtwork();
    void followSyncAndShape();
    void composeBackdrop();
    void paintReadout (juce::Graphics&) const;

    TavrinLookAndFeel lookAndFeel;
    bool curveMenuOpen = false; ///< the CURVE menu is showing
    SpindrellaProcessor& processorRef;

    juce::ComboBox presetBox;
    juce::TextButton initButton { "INIT" };
    Radar radar;
    juce::ComboBox shapeBox;
    juce::ComboBox divisionBox;
    juce::ToggleButton syncButton { "SYNC" };
    juce::ToggleButton reverseButton { "REVERSE" };
    juce::ToggleButton stepButton { "STEP" };
    Knob rateKnob, rangeKnob, phaseKnob, smoothKnob;
    DrawLane drawLane;
    juce::TextButton curveButton { "CURVE" };
    juce::TextButton clearButton { "CLEAR" };
    Knob widthKnob, mixKnob, outputKnob;
    std::unique_ptr<Knob> depthKnob, rearToneKnob; ///< the head model's: none for another head
    juce::ToggleButton monoSafeButton { "MONO SAFE" };
    /** Another head's controls, in place of DEPTH, REAR TONE and MONO SAFE. */
    std::unique_ptr<juce::Component> headControls;
    /** The path's controls, in a panel below, for a head that places sources on paths. */
    std::unique_ptr<juce::Component> pathControls;
    bool lastMonoSafe = true; ///< mono-safe state the TONE subtitle was last painted for
    int shownPresetId = 0;    ///< preset box item the refresh last matched to currentPreset

    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    std::unique_ptr<ComboBoxAttachment> shapeAttachment, divisionAttachment;
    std::unique_ptr<ButtonAttachment> syncAttachment, reverseAttachment, stepAttachment, monoSafeAttachment;

    juce::Rectangle<int> motionPanel, patternPanel, tonePanel, pathPanel, readoutArea;
    juce::Path titlePath, titleShadowPath;
    juce::Image rippleImage;
    juce::Image backdrop; ///< the window colour with the ripple blended in, composed once

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpindrellaEditor)
};
