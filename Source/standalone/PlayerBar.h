#pragma once

#include "StandaloneHost.h"
#include "theme/TavrinLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The app's own controls, above the plug-in's window: a file to play on a loop (OPEN, or
    a file dropped anywhere on the window), PLAY and STOP, back to the start, the tempo the
    transport runs at (so that SYNC follows it), what the plug-in hears (the file or the
    sound card's input), the sound card's settings, and one line saying what plays, or why
    nothing can be heard. Message thread. */
class PlayerBar final : public juce::Component,
                        private juce::Timer
{
public:
    explicit PlayerBar (StandaloneHost&);
    ~PlayerBar() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Plays a file chosen or dropped: opened, and the transport started. */
    void play (const juce::File&);
    /** The line it shows (tests read it). */
    juce::String statusLine() const { return status; }
    /** Follows the host: what plays, the transport; its timer calls it. */
    void refresh();

    static constexpr int height = 62;

private:
    void timerCallback() override { refresh(); }
    void showAudioSettings();

    StandaloneHost& host;
    TavrinLookAndFeel look; ///< the plug-in window's, for the controls above it
    juce::TextButton openButton { "OPEN..." }, playButton { "PLAY" }, startButton { "START" }, audioButton { "AUDIO..." };
    juce::Slider tempo { juce::Slider::IncDecButtons, juce::Slider::TextBoxLeft };
    juce::ComboBox inputBox;
    std::unique_ptr<juce::FileChooser> chooser;
    juce::String status;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlayerBar)
};
