// The headphone plug-in's window: the head shown where the head model's controls would be,
// a file loaded and the default set back from it, and its look held to reference pictures.

#include "EditorRig.h"
#include "HeadPanel.h"
#include "HeadSets.h"
#include "HeadphoneProcessor.h"
#include "HeadphoneSnapshots.h"
#include "ImageComparison.h"
#include "OscLoopback.h"
#include "SofaFile.h"
#include "TrackingPanel.h"

#include <gtest/gtest.h>

TEST (HeadphoneWindow, ShowsTheHeadInPlaceOfTheHeadModelsControls)
{
    EditorRigFor<HeadphoneProcessor> rig;
    for (const auto* absent : { "depth", "rearTone", "monoSafe" })
        EXPECT_EQ (rig.editor->findChildWithID (absent), nullptr) << absent << ": no control that would do nothing";
    for (const auto* present : { "width", "mix", "output", "headPanel" })
        EXPECT_NE (rig.editor->findChildWithID (present), nullptr) << present;
    auto* panel = rig.find<HeadPanel> ("headPanel");
    ASSERT_NE (panel, nullptr);
    EXPECT_NE (panel->findChildWithID ("loadSofa"), nullptr);
    EXPECT_NE (panel->findChildWithID ("defaultSet"), nullptr);
    EXPECT_TRUE (rig.editor->getLocalBounds().contains (panel->getBoundsInParent()));
    for (auto* child : panel->getChildren())
        EXPECT_TRUE (panel->getLocalBounds().contains (child->getBoundsInParent())) << child->getComponentID().toStdString() << ": inside the panel";

    // ELEVATION in the head's panel, turned by the user as the host's parameter.
    auto* elevation = dynamic_cast<Knob*> (panel->findChildWithID ("elevation"));
    ASSERT_NE (elevation, nullptr);
    EXPECT_TRUE (elevation->isEnabled()) << "the default set measured above and below the plane";
    elevation->getSlider().setValue (-25.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (rig.processor.apvts.getRawParameterValue (ids::elevation)->load(), -25.0f);
}

TEST (HeadphoneWindow, LoadsAFileAndGoesBackToTheDefault)
{
    const auto folder = juce::File::createTempFile ("headphone-window-test");
    ASSERT_TRUE (folder.createDirectory());
    const auto copy = folder.getChildFile ("my-head.sofa");
    ASSERT_TRUE (juce::File (gyrix::defaultSofaFile).copyFileTo (copy));
    EditorRigFor<HeadphoneProcessor> rig;
    auto* panel = rig.find<HeadPanel> ("headPanel");
    ASSERT_NE (panel, nullptr);
    auto* defaultButton = dynamic_cast<juce::Button*> (panel->findChildWithID ("defaultSet"));
    ASSERT_NE (defaultButton, nullptr);

    // What the file chooser hands back when the user picks a file.
    panel->fileChosen (copy);
    rig.processor.waitForLoading();
    rig.run (0.2);
    panel->refresh();
    EXPECT_EQ (rig.processor.headInfo().name, "my-head.sofa");
    EXPECT_TRUE (defaultButton->isEnabled());

    defaultButton->triggerClick();
    deliverMessages();
    EXPECT_TRUE (rig.processor.headInfo().isDefault);
    EXPECT_EQ (rig.processor.headInfo().name, headsets::defaultSetName());

    // The chooser opens asynchronously, without holding up the window.
    auto* loadButton = dynamic_cast<juce::Button*> (panel->findChildWithID ("loadSofa"));
    ASSERT_NE (loadButton, nullptr);
    loadButton->triggerClick();
    deliverMessages();
    EXPECT_NE (panel->openChooser(), nullptr);
    folder.deleteRecursively();
}

TEST (HeadphoneWindow, EveryChoiceThatNoParameterCarriesMarksTheProjectChanged)
{
    // A host marks a project changed when the plug-in says state no parameter carries has
    // changed; without it a DAW closes the project without asking, and the choice is lost.
    struct Listener final : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& d) override { told += d.nonParameterStateChanged ? 1 : 0; }
        int told = 0;
    } host;
    const auto folder = juce::File::createTempFile ("headphone-changed-test");
    ASSERT_TRUE (folder.createDirectory());
    const auto copy = folder.getChildFile ("my-head.sofa");
    ASSERT_TRUE (juce::File (gyrix::defaultSofaFile).copyFileTo (copy));

    EditorRigFor<HeadphoneProcessor> rig;
    rig.processor.addListener (&host);
    auto* panel = rig.find<HeadPanel> ("headPanel");
    ASSERT_NE (panel, nullptr);
    TrackingPanel tracking (rig.processor.headTracking());
    const auto click = [&tracking] (const char* id) {
        auto* b = dynamic_cast<juce::Button*> (tracking.findChildWithID (id));
        ASSERT_NE (b, nullptr) << id;
        b->triggerClick();
    };
    const int port = testing_support::freeUdpPort();
    const std::pair<const char*, std::function<void()>> choices[] = {
        { "a SOFA file loaded", [&] { panel->fileChosen (copy); rig.processor.waitForLoading(); } },
        { "the default set again", [&] { dynamic_cast<juce::Button*> (panel->findChildWithID ("defaultSet"))->triggerClick(); } },
        { "tracking on", [&] { click ("trackingListen"); } },
        { "its port changed", [&] {
             auto* editor = dynamic_cast<juce::TextEditor*> (tracking.findChildWithID ("trackingPort"));
             editor->setText (juce::String (port), false);
             editor->onReturnKey();
         } },
        { "FLIP YAW", [&] { click ("trackingFlipYaw"); } },
        { "FLIP PITCH", [&] { click ("trackingFlipPitch"); } },
        { "FLIP ROLL", [&] { click ("trackingFlipRoll"); } },
        { "RECENTRE", [&] { click ("trackingRecentre"); } },
        { "tracking off", [&] { click ("trackingListen"); } },
    };
    for (const auto& [what, choose] : choices)
    {
        const int before = host.told;
        choose();
        deliverMessages();
        EXPECT_TRUE (testing_support::waitFor ([&] { deliverMessages (5); return host.told > before; }, 5.0)) << what << ": the host was not told";
    }
    rig.processor.removeListener (&host);
    folder.deleteRecursively();
}

class HeadphoneWindowLooks : public testing::TestWithParam<juce::String>
{
};

TEST_P (HeadphoneWindowLooks, AsInTheReferencePicture)
{
    const auto reference = juce::ImageFileFormat::loadFrom (juce::File (SPINDRELLA_SNAPSHOT_DIR).getChildFile (GetParam() + ".png"));
    EXPECT_TRUE (testing_support::looksTheSame (headphone_snapshots::render (GetParam()), reference)) << GetParam();
}

INSTANTIATE_TEST_SUITE_P (States, HeadphoneWindowLooks, testing::ValuesIn (headphone_snapshots::stateNames()),
                          [] (const auto& info) { return info.param.replaceCharacter ('-', '_').toStdString(); });
