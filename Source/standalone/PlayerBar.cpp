#include "PlayerBar.h"

#include "theme/Fonts.h"
#include "theme/Palette.h"

#include <juce_audio_utils/juce_audio_utils.h>

PlayerBar::PlayerBar (StandaloneHost& h) : host (h)
{
    setLookAndFeel (&look);
    setComponentID ("playerBar");
    openButton.setComponentID ("playerOpen");
    playButton.setComponentID ("playerPlay");
    startButton.setComponentID ("playerStart");
    audioButton.setComponentID ("playerAudio");
    tempo.setComponentID ("playerTempo");
    inputBox.setComponentID ("playerInput");

    openButton.onClick = [this] {
        chooser = std::make_unique<juce::FileChooser> ("An audio file to play on a loop", juce::File::getSpecialLocation (juce::File::userMusicDirectory),
                                                       "*.wav;*.aif;*.aiff;*.flac");
        chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [safe = juce::Component::SafePointer<PlayerBar> (this)] (const juce::FileChooser& c) {
                                  if (safe != nullptr && c.getResult() != juce::File())
                                      safe->play (c.getResult());
                              });
    };
    playButton.setClickingTogglesState (true);
    playButton.onClick = [this] {
        host.setPlaying (playButton.getToggleState());
        refresh();
    };
    startButton.onClick = [this] { host.rewind(); };
    audioButton.onClick = [this] { showAudioSettings(); };

    tempo.setRange (StandaloneHost::lowestTempo, StandaloneHost::highestTempo, 1.0);
    tempo.setValue (host.tempo(), juce::dontSendNotification);
    tempo.setTextValueSuffix (" BPM");
    tempo.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 74, 22);
    tempo.onValueChange = [this] { host.setTempo (tempo.getValue()); };

    inputBox.addItem ("INPUT: FILE", 1);
    inputBox.addItem ("INPUT: SOUND CARD", 2);
    inputBox.setSelectedId (host.inputChoice() == StandaloneHost::Input::file ? 1 : 2, juce::dontSendNotification);
    inputBox.onChange = [this] {
        host.setInput (inputBox.getSelectedId() == 2 ? StandaloneHost::Input::soundCard : StandaloneHost::Input::file);
        refresh();
    };

    for (juce::Component* c : std::initializer_list<juce::Component*> { &openButton, &playButton, &startButton, &tempo, &inputBox, &audioButton })
        addAndMakeVisible (c);
    setSize (860, height);
    refresh();
    startTimerHz (10);
}

PlayerBar::~PlayerBar()
{
    stopTimer();
    setLookAndFeel (nullptr);
}

void PlayerBar::play (const juce::File& file)
{
    host.open (file);
    host.rewind();
    host.setPlaying (true);
    refresh();
}

void PlayerBar::refresh()
{
    playButton.setToggleState (host.isPlaying(), juce::dontSendNotification);
    playButton.setButtonText (host.isPlaying() ? "STOP" : "PLAY");

    juce::String next;
    const auto sound = host.hasSoundCard() ? host.soundCardDescription()
                                           : juce::String ("no sound card: the motion runs and is shown, nothing is heard (AUDIO... to choose one)");
    if (host.inputChoice() == StandaloneHost::Input::soundCard)
        next = "the sound card's input, through the plug-in (headphones on: speakers would feed back)  -  " + sound;
    else if (host.isDecoding())
        next = "reading " + host.file().getFileName() + "...";
    else if (host.fileProblem().isNotEmpty())
        next = host.fileProblem();
    else if (host.fileName().isEmpty())
        next = "OPEN a WAV, AIFF or FLAC file, or drop one here, to hear the motion  -  " + sound;
    else
        next = host.fileName() + (host.isPlaying() ? ", on a loop" : ", stopped") + "  -  " + sound;
    if (next != status)
    {
        status = next;
        repaint();
    }
}

void PlayerBar::showAudioSettings()
{
    auto selector = std::make_unique<juce::AudioDeviceSelectorComponent> (host.devices(), 0, 2, 2, 2, false, false, true, false);
    selector->setSize (500, 400);
    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned (selector.release());
    options.dialogTitle = "Audio";
    options.dialogBackgroundColour = theme::ink90;
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.launchAsync();
}

void PlayerBar::paint (juce::Graphics& g)
{
    g.fillAll (theme::ink95);
    g.setColour (theme::ink70);
    g.drawHorizontalLine (getHeight() - 1, 0.0f, static_cast<float> (getWidth()));
    g.setColour (theme::ink20);
    g.setFont (theme::serifItalic (15.0f));
    g.drawText (status, 14, 36, getWidth() - 28, 22, juce::Justification::centredLeft, true);
}

void PlayerBar::resized()
{
    const int y = 8;
    openButton.setBounds (12, y, 80, 24);
    playButton.setBounds (100, y, 64, 24);
    startButton.setBounds (170, y, 64, 24);
    tempo.setBounds (248, y, 132, 24);
    inputBox.setBounds (394, y, 190, 24);
    audioButton.setBounds (592, y, 84, 24);
}
