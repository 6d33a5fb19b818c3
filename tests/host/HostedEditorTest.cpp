// The plug-in's window opened through the built bundle as a DAW opens it, in a real
// window on the (virtual) display, and looked at on the screen.

#include "HostedPlugin.h"

#include "ImageComparison.h"
#include "MessageLoop.h"
#include "ScreenGrab.h"

#include <gtest/gtest.h>

using namespace hosted;
using testing_support::deliverMessages;
using testing_support::grabScreen;

namespace
{
/** The plug-in's window in a top-level window of the host's, shown on the screen. */
std::unique_ptr<juce::AudioProcessorEditor> openWindow (juce::AudioPluginInstance& p)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
    if (editor != nullptr)
    {
        editor->setTopLeftPosition (30, 30);
        editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        editor->setVisible (true);
    }
    return editor;
}
} // namespace

TEST (HostedEditor, OpensInAWindowAndPaintsOnScreen)
{
    auto p = load();
    ASSERT_NE (p, nullptr);
    ASSERT_TRUE (p->hasEditor());
    auto editor = openWindow (*p);
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 860);
    EXPECT_EQ (editor->getHeight(), 600);

    // On screen, a fresh instance's window looks like the fresh reference picture, once the
    // window has mapped and the plug-in's view has attached and painted.
    const auto reference = juce::ImageFileFormat::loadFrom (juce::File (SPINDRELLA_SNAPSHOT_DIR).getChildFile ("fresh.png"))
                               .convertedToFormat (juce::Image::RGB);
    juce::Image shot;
    for (int waited = 0; waited < 10000 && ! testing_support::looksTheSame (shot, reference); waited += 100)
    {
        deliverMessages (100);
        shot = grabScreen (editor->getScreenBounds());
    }
    const auto shotFile = juce::File::getCurrentWorkingDirectory().getChildFile ("hosted-editor.png");
    testing_support::savePng (shot, shotFile);
    EXPECT_TRUE (testing_support::looksTheSame (shot, reference)) << "screen shot in " << shotFile.getFullPathName();

    editor.reset();
    deliverMessages (50);
}

TEST (HostedEditor, OpensAndClosesFiftyTimes)
{
    auto p = load();
    ASSERT_NE (p, nullptr);
    parameterNamed (*p, "Shape")->setValueNotifyingHost (1.0f / 6.0f);
    const auto before = pluginStateText (saveState (*p));

    juce::MidiBuffer midi;
    for (int round = 0; round < 50; ++round)
    {
        auto editor = openWindow (*p);
        ASSERT_NE (editor, nullptr) << "round " << round;
        auto block = tone (256);
        p->processBlock (block, midi); // the audio keeps running while the window comes and goes
        deliverMessages (round % 10 == 0 ? 60 : 5);
        editor.reset();
        deliverMessages (2);
    }
    EXPECT_EQ (pluginStateText (saveState (*p)), before) << "opening the window changes nothing";
}
