#include "StandaloneWindow.h"

#include "theme/Palette.h"

namespace
{
bool isAudioFile (const juce::String& path)
{
    return juce::File (path).hasFileExtension ("wav;aif;aiff;flac");
}
} // namespace

StandaloneWindow::Content::Content (juce::AudioProcessor& p, StandaloneHost& host) : processor (p), bar (host)
{
    addAndMakeVisible (bar);
    editor.reset (processor.createEditorIfNeeded());
    if (editor != nullptr)
        addAndMakeVisible (*editor);
    setSize (editor != nullptr ? editor->getWidth() : 860, PlayerBar::height + (editor != nullptr ? editor->getHeight() : 600));
}

StandaloneWindow::Content::~Content()
{
    if (editor != nullptr)
        processor.editorBeingDeleted (editor.get());
    editor.reset();
}

bool StandaloneWindow::Content::isInterestedInFileDrag (const juce::StringArray& files)
{
    return std::any_of (files.begin(), files.end(), isAudioFile);
}

void StandaloneWindow::Content::filesDropped (const juce::StringArray& files, int, int)
{
    for (const auto& f : files)
        if (isAudioFile (f))
        {
            bar.play (juce::File (f));
            return;
        }
}

void StandaloneWindow::Content::resized()
{
    bar.setBounds (0, 0, getWidth(), PlayerBar::height);
    if (editor != nullptr)
        editor->setBounds (0, PlayerBar::height, getWidth(), getHeight() - PlayerBar::height);
}

StandaloneWindow::StandaloneWindow (const juce::String& name, juce::AudioProcessor& p, StandaloneHost& host)
    : juce::DocumentWindow (name, theme::window, juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton), processor (p)
{
    setUsingNativeTitleBar (true);
    setContentOwned (new Content (p, host), true);
    setResizable (false, false);
    centreWithSize (getWidth(), getHeight());
}

StandaloneWindow::~StandaloneWindow()
{
    clearContentComponent();
}

void StandaloneWindow::closeButtonPressed()
{
    juce::JUCEApplication::quit();
}

PlayerBar& StandaloneWindow::player() noexcept
{
    return dynamic_cast<Content&> (*getContentComponent()).bar;
}
