#include "HeadphoneSnapshots.h"

#include "EditorRig.h"
#include "HeadPanel.h"
#include "HeadphoneProcessor.h"
#include "Presets.h"

namespace headphone_snapshots
{
std::vector<juce::String> stateNames()
{
    return { "headphones-slow-orbit", "headphones-refused-file" };
}

juce::Image render (const juce::String& name)
{
    EditorRigFor<HeadphoneProcessor> rig;
    auto& editor = *rig.editor;
    rig.useTransport (120.0, true);
    rig.processor.applyPreset (gyrix::presetIndex ("SLOW ORBIT"));
    if (name == "headphones-refused-file")
    {
        // A fixed path: the picture shows the message, which names the file.
        const juce::File text ("/tmp/spindrella-snapshot/notes.sofa");
        text.getParentDirectory().createDirectory();
        text.replaceWithText ("this is not SOFA");
        rig.processor.loadSofaFile (text);
        rig.processor.waitForLoading();
        text.getParentDirectory().deleteRecursively();
    }
    rig.run (1.1);
    if (auto* panel = dynamic_cast<HeadPanel*> (editor.findChildWithID ("headPanel")))
        panel->refresh();
    return editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
}
} // namespace headphone_snapshots
