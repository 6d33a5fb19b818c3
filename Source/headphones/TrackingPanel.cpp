#include "TrackingPanel.h"

#include "theme/Fonts.h"
#include "theme/HandDrawn.h"
#include "theme/Palette.h"

namespace
{
constexpr int margin = 14;

juce::String degreeSign() { return juce::String::fromUTF8 ("\xc2\xb0"); }

juce::String angle (const char* name, double degrees, const char* positive, const char* negative)
{
    const int whole = juce::roundToInt (degrees);
    juce::String s = juce::String (name) + " " + juce::String (std::abs (whole)) + degreeSign();
    if (whole != 0)
        s << " " << (whole > 0 ? positive : negative);
    return s;
}
} // namespace

TrackingPanel::TrackingPanel (HeadTracking& t) : tracking (t)
{
    setComponentID ("trackingPanel");
    listenButton.setComponentID ("trackingListen");
    portEditor.setComponentID ("trackingPort");
    thisComputerButton.setComponentID ("trackingThisComputer");
    networkButton.setComponentID ("trackingNetwork");
    flipYawButton.setComponentID ("trackingFlipYaw");
    flipPitchButton.setComponentID ("trackingFlipPitch");
    flipRollButton.setComponentID ("trackingFlipRoll");
    recentreButton.setComponentID ("trackingRecentre");
    oscButton.setComponentID ("trackingOsc");
    midiButton.setComponentID ("trackingMidi");
    midiDeviceBox.setComponentID ("trackingMidiDevice");
    midiSchemeBox.setComponentID ("trackingMidiScheme");
    oscButton.setRadioGroupId (2);
    midiButton.setRadioGroupId (2);
    midiSchemeBox.addItemList (midiforms::schemeNames(), 1);
    midiSchemeBox.setTooltip ("MrHeadTracker's schemes, as the IEM scene rotator reads them: YPR INVERSE as the tracker sends it for the scene "
                              "rotator, YPR DIRECT its own orientation, QUATERNIONS");
    midiDeviceBox.setTextWhenNothingSelected ("choose a MIDI device");
    midiDeviceBox.setTextWhenNoChoicesAvailable ("no MIDI devices");
    midiDeviceBox.onChange = [this] { applyFromControls(); };
    midiSchemeBox.onChange = [this] { applyFromControls(); };

    portEditor.setInputRestrictions (5, "0123456789");
    portEditor.setJustification (juce::Justification::centred);
    portEditor.setFont (theme::monoSemi (12.0f));
    portEditor.setSelectAllWhenFocused (true);
    portEditor.onReturnKey = [this] { applyFromControls(); };
    portEditor.onFocusLost = [this] { applyFromControls(); };

    thisComputerButton.setRadioGroupId (1);
    networkButton.setRadioGroupId (1);
    for (auto* b : { &listenButton, &oscButton, &midiButton, &thisComputerButton, &networkButton, &flipYawButton, &flipPitchButton, &flipRollButton })
        b->onClick = [this] { applyFromControls(); };
    recentreButton.onClick = [this] {
        tracking.recentre();
        refresh();
    };
    for (juce::Component* c : std::initializer_list<juce::Component*> { &listenButton, &oscButton, &midiButton, &portEditor, &thisComputerButton,
                                                                          &networkButton, &midiDeviceBox, &midiSchemeBox, &flipYawButton, &flipPitchButton,
                                                                          &flipRollButton, &recentreButton })
        addAndMakeVisible (c);

    showSettings (tracking.settings());
    setSize (width, height);
    refresh();
    startTimerHz (10);
}

TrackingPanel::~TrackingPanel()
{
    stopTimer();
}

juce::String TrackingPanel::describe (const gyrix::HeadAngles& a)
{
    return angle ("YAW", a.yaw, "RIGHT", "LEFT") + "   " + angle ("PITCH", a.pitch, "UP", "DOWN") + "   " + angle ("ROLL", a.roll, "RIGHT", "LEFT");
}

void TrackingPanel::listDevices (const juce::String& chosen)
{
    auto names = MidiTrackerInput::deviceNames();
    if (chosen.isNotEmpty() && ! names.contains (chosen))
        names.add (chosen); // kept while it is away: the state still asks for it
    juce::StringArray shown;
    for (int i = 0; i < midiDeviceBox.getNumItems(); ++i)
        shown.add (midiDeviceBox.getItemText (i));
    if (shown != names)
    {
        midiDeviceBox.clear (juce::dontSendNotification);
        midiDeviceBox.addItemList (names, 1);
    }
    midiDeviceBox.setSelectedItemIndex (names.indexOf (chosen), juce::dontSendNotification);
}

void TrackingPanel::showSettings (const TrackingSettings& s)
{
    listenButton.setToggleState (s.on, juce::dontSendNotification);
    const bool midi = s.source == TrackingSettings::Source::midi;
    (midi ? midiButton : oscButton).setToggleState (true, juce::dontSendNotification);
    for (juce::Component* c : std::initializer_list<juce::Component*> { &portEditor, &thisComputerButton, &networkButton })
        c->setVisible (! midi);
    midiDeviceBox.setVisible (midi);
    midiSchemeBox.setVisible (midi);
    if (midi)
    {
        listDevices (s.midiDevice);
        midiSchemeBox.setSelectedItemIndex (static_cast<int> (s.midiScheme), juce::dontSendNotification);
    }
    if (! portEditor.hasKeyboardFocus (true))
        portEditor.setText (juce::String (s.port), false);
    (s.network ? networkButton : thisComputerButton).setToggleState (true, juce::dontSendNotification);
    flipYawButton.setToggleState (s.flipYaw, juce::dontSendNotification);
    flipPitchButton.setToggleState (s.flipPitch, juce::dontSendNotification);
    flipRollButton.setToggleState (s.flipRoll, juce::dontSendNotification);
    recentreButton.setEnabled (s.on);
}

void TrackingPanel::applyFromControls()
{
    auto s = tracking.settings();
    s.on = listenButton.getToggleState();
    const auto typed = portEditor.getText().trim();
    if (typed.isNotEmpty())
        s.port = typed.getIntValue();
    s.network = networkButton.getToggleState();
    s.flipYaw = flipYawButton.getToggleState();
    s.flipPitch = flipPitchButton.getToggleState();
    s.flipRoll = flipRollButton.getToggleState();
    s.source = midiButton.getToggleState() ? TrackingSettings::Source::midi : TrackingSettings::Source::osc;
    if (s.source == TrackingSettings::Source::midi && midiDeviceBox.isVisible())
    {
        if (midiDeviceBox.getSelectedItemIndex() >= 0)
            s.midiDevice = midiDeviceBox.getText();
        if (midiSchemeBox.getSelectedItemIndex() >= 0)
            s.midiScheme = static_cast<midiforms::Scheme> (midiSchemeBox.getSelectedItemIndex());
    }
    if (s != tracking.settings())
        tracking.apply (s);
    showSettings (tracking.settings());
    refresh();
}

void TrackingPanel::refresh()
{
    const auto s = tracking.status();
    const auto settings = tracking.settings();
    showSettings (settings);

    const int perSecond = rate.update (juce::Time::getMillisecondCounterHiRes() / 1000.0, s.turns);

    juce::String nextStatus, nextHead, nextIgnored;
    const bool nextProblem = s.problem.isNotEmpty();
    const bool midi = settings.source == TrackingSettings::Source::midi;
    const juce::String where = midi ? "to " + settings.midiDevice + ", " + midiforms::schemeNames()[static_cast<int> (settings.midiScheme)]
                                    : juce::String (s.onTheNetwork ? "on the network" : "on this computer") + ", port " + juce::String (settings.port);
    if (! settings.on)
        nextStatus = midi ? "off: LISTEN follows a tracker on a MIDI device" : "off: LISTEN follows a tracker sending OSC to a port of this computer";
    else if (! s.listening)
        nextStatus = s.problem;
    else if (nextProblem)
        nextStatus = "listening " + where + " (" + s.problem + ")";
    else if (s.turns == 0)
        nextStatus = "listening " + where + ": no messages yet";
    else if (perSecond == 0)
        nextStatus = "listening " + where + ": no messages this last second";
    else
        nextStatus = "listening " + where + ": " + juce::String (perSecond) + (perSecond == 1 ? " message a second" : " messages a second");
    if (settings.on && s.listening)
        nextHead = describe (s.angles);
    if (settings.on && s.ignored > 0)
        nextIgnored = "not read: " + s.lastIgnored + " (" + juce::String (static_cast<juce::int64> (s.ignored)) + " so far)";

    if (nextStatus != status || nextHead != head || nextIgnored != ignoredText || nextProblem != problem)
    {
        status = nextStatus;
        head = nextHead;
        ignoredText = nextIgnored;
        problem = nextProblem;
        repaint();
    }
}

void TrackingPanel::resized()
{
    const int row0 = 30;
    listenButton.setBounds (margin, row0, 78, 22);
    oscButton.setBounds (margin + 124, row0, 60, 22);
    midiButton.setBounds (margin + 188, row0, 64, 22);

    const int row1 = 58;
    portEditor.setBounds (margin + 124, row1, 58, 22);
    thisComputerButton.setBounds (margin + 196, row1, 118, 22);
    networkButton.setBounds (margin + 316, row1, 80, 22);
    midiDeviceBox.setBounds (margin, row1, 226, 22);
    midiSchemeBox.setBounds (margin + 234, row1, getWidth() - 2 * margin - 234, 22);

    const int row2 = 162;
    flipYawButton.setBounds (margin, row2, 86, 22);
    flipPitchButton.setBounds (margin + 90, row2, 96, 22);
    flipRollButton.setBounds (margin + 190, row2, 88, 22);
    recentreButton.setBounds (getWidth() - margin - 96, row2, 96, 22);
}

void TrackingPanel::paint (juce::Graphics& g)
{
    const int w = getWidth() - 2 * margin;
    g.setColour (theme::goldC);
    g.setFont (theme::monoSemi (10.0f).withExtraKerningFactor (0.22f));
    g.drawText ("HEAD TRACKING", margin, 8, 200, 14, juce::Justification::centredLeft, true);
    g.setColour (theme::ink20);
    g.setFont (theme::serifItalic (13.0f));
    g.drawText ("the sources stay put as your head turns", margin, 7, w, 16, juce::Justification::centredRight, true);

    g.setFont (theme::mono (10.0f).withExtraKerningFactor (0.14f));
    g.drawText ("FROM", margin + 90, 30, 32, 22, juce::Justification::centredLeft, false);
    if (portEditor.isVisible())
        g.drawText ("PORT", margin + 90, 58, 32, 22, juce::Justification::centredLeft, false);

    g.setColour (problem ? theme::pink : theme::ink20);
    g.setFont (theme::serifItalic (13.0f));
    g.drawFittedText (status, margin, 88, w, 18, juce::Justification::centredLeft, 1, 0.85f);

    g.setColour (theme::paper);
    g.setFont (theme::monoSemi (12.0f).withExtraKerningFactor (0.1f));
    g.drawText (head, margin, 112, w, 18, juce::Justification::centredLeft, true);

    g.setColour (theme::goldC);
    g.setFont (theme::serifItalic (12.5f));
    g.drawText (ignoredText, margin, 134, w, 16, juce::Justification::centredLeft, true);

    g.setColour (theme::ink40);
    g.setFont (theme::mono (9.0f));
    const auto reads = midiDeviceBox.isVisible() ? juce::String ("reads MrHeadTracker's 14-bit controllers: CC 16-18 with 48-50 (yaw, pitch, roll), or 16-19 with 48-51 (w, x, y, z)")
                                                 : "reads " + trackerforms::addresses().joinIntoString ("  ");
    g.drawFittedText (reads, margin, 192, w, 24, juce::Justification::topLeft, 2, 0.9f);

    g.setColour (theme::ink70);
    g.strokePath (theme::wobblyLine ({ static_cast<float> (margin), 154.0f }, { static_cast<float> (getWidth() - margin), 154.0f }, 7, 0.5f, 24.0f),
                  juce::PathStrokeType (0.8f));
}
