/*
 * Puts a freshly opened editor into a named state and returns a picture of its window. Each call
 * to render builds its own rig, so no state carries over between pictures; the branch for the name
 * sets parameters, preset or transport, ticks the editor's timer and takes the snapshot while the
 * rig still lives. An open popup menu is a desktop window of its own, so it is painted onto the
 * editor's picture separately. A name without a branch yields a null image.
 */
#include "EditorSnapshots.h"

#include "EditorRig.h"
#include "Presets.h"
#include "Shapes.h"

namespace editor_snapshots
{
namespace
{
    juce::Image snapshotOf (juce::Component& c)
    {
        return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
    }

    /** The newest window on the desktop that is not the editor: an open popup menu. */
    juce::Component* openMenuWindow (const juce::Component& editor)
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* c = desktop.getComponent (i); c != &editor && c->isVisible())
                return c;
        return nullptr;
    }

    /** The window with the open menu drawn where it opened, relative to the window. */
    juce::Image withOpenMenu (SpindrellaEditor& editor)
    {
        auto image = snapshotOf (editor);
        if (auto* menu = openMenuWindow (editor))
        {
            juce::Graphics g (image);
            // Screen positions are subtracted because the menu is no child of the editor: the
            // difference is its place in the editor's picture.
            g.drawImageAt (snapshotOf (*menu), menu->getScreenX() - editor.getScreenX(), menu->getScreenY() - editor.getScreenY());
        }
        juce::PopupMenu::dismissAllActiveMenus();
        return image;
    }
} // namespace

std::vector<juce::String> stateNames()
{
    return { "fresh", "draw-preset-step", "sync-off", "mono-input", "curve-menu", "preset-menu" };
}

juce::Image render (const juce::String& name)
{
    const bool mono = name == "mono-input";
    EditorRig rig (mono ? 1 : 2);
    auto& editor = *rig.editor;

    if (name == "fresh")
    {
        editor.timerCallback();
        return snapshotOf (editor);
    }
    if (name == "draw-preset-step")
    {
        rig.useTransport (120.0, true);
        rig.processor.applyPreset (gyrix::presetIndex ("STAIRCASE"));
        // 1.3 s makes 39 ticks of 1600 samples each, so the transport has moved 2.6 beats at 120
        // BPM.
        rig.run (1.3);
        return snapshotOf (editor);
    }
    if (name == "sync-off")
    {
        rig.setParameter (ids::sync, 0.0f);
        rig.setParameter (ids::shape, static_cast<float> (gyrix::Shape::Swing));
        rig.setParameter (ids::range, 140.0f);
        rig.setParameter (ids::rate, 0.8f);
        rig.run (0.9);
        return snapshotOf (editor);
    }
    if (mono)
    {
        rig.useTransport (96.0, false);
        rig.setParameter (ids::shape, static_cast<float> (gyrix::Shape::Spin));
        rig.setParameter (ids::monoSafe, 0.0f);
        rig.run (0.7);
        return snapshotOf (editor);
    }
    if (name == "curve-menu")
    {
        editor.timerCallback();
        editor.showCurveMenu();
        return withOpenMenu (editor);
    }
    if (name == "preset-menu")
    {
        rig.processor.applyPreset (gyrix::presetIndex ("WALK PAST"));
        // The tick lets the preset box take over the applied preset before its menu opens.
        editor.timerCallback();
        rig.find<juce::ComboBox> ("preset")->showPopup();
        return withOpenMenu (editor);
    }
    return {};
}

juce::File referenceFolder()
{
    return juce::File (SPINDRELLA_SNAPSHOT_DIR);
}
} // namespace editor_snapshots
