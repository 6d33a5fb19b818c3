#pragma once

#include "PlayerBar.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** The app's window: its player above the plug-in's own window; an audio file dropped
    anywhere on it is played. Closing it quits the app. */
class StandaloneWindow final : public juce::DocumentWindow
{
public:
    StandaloneWindow (const juce::String& name, juce::AudioProcessor&, StandaloneHost&);
    ~StandaloneWindow() override;

    void closeButtonPressed() override;

    PlayerBar& player() noexcept;

private:
    struct Content;
    juce::AudioProcessor& processor;
};

/** What the window holds: the player and the plug-in's editor, and where files are dropped. */
struct StandaloneWindow::Content final : public juce::Component,
                                         public juce::FileDragAndDropTarget
{
    Content (juce::AudioProcessor&, StandaloneHost&);
    ~Content() override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    void resized() override;

    juce::AudioProcessor& processor;
    PlayerBar bar;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
