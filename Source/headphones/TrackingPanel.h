#pragma once

#include "HeadTracking.h"
#include "MessageRate.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Head tracking in the window, in the panel the HEAD panel's TRACKING button opens:
    listening on or off, from OSC or MIDI; the port and where it listens, or the MIDI
    device and its scheme; whether messages arrive (how many a
    second, and the head's yaw, pitch and roll as they are heard), a message the plug-in
    does not read, the flips and RECENTRE. Each change applies at once. Message thread. */
class TrackingPanel final : public juce::Component,
                            private juce::Timer
{
public:
    explicit TrackingPanel (HeadTracking&);
    ~TrackingPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Follows the tracker: what it hears and the settings; its timer calls it 10 times a second. */
    void refresh();

    /** The lines it shows about the tracker now (tests read them). */
    juce::String statusLine() const { return status; }
    juce::String headLine() const { return head; }
    juce::String ignoredLine() const { return ignoredText; }

    /** Where the head is heard, in words: "YAW 30° RIGHT   PITCH 10° UP   ROLL 5° LEFT". */
    static juce::String describe (const gyrix::HeadAngles&);

    static constexpr int width = 420, height = 224;

private:
    void timerCallback() override { refresh(); }
    void applyFromControls();
    void showSettings (const TrackingSettings&);
    /** The MIDI devices there now in the device box, and the chosen one even when it is not. */
    void listDevices (const juce::String& chosen);

    HeadTracking& tracking;
    juce::ToggleButton listenButton { "LISTEN" };
    juce::ToggleButton oscButton { "OSC" }, midiButton { "MIDI" };
    juce::ComboBox midiDeviceBox, midiSchemeBox;
    juce::TextEditor portEditor;
    juce::ToggleButton thisComputerButton { "THIS COMPUTER" }, networkButton { "NETWORK" };
    juce::ToggleButton flipYawButton { "FLIP YAW" }, flipPitchButton { "FLIP PITCH" }, flipRollButton { "FLIP ROLL" };
    juce::TextButton recentreButton { "RECENTRE" };

    MessageRate rate;
    juce::String status, head, ignoredText;
    bool problem = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackingPanel)
};
