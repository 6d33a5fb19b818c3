// The window's controls: construction, layout, handlers and the 30 Hz refresh. What the
// editor paints itself lives in EditorPaint.cpp.

#include "PluginEditor.h"

#include "CurveGenerators.h"
#include "Divisions.h"
#include "PluginProcessor.h"
#include "Presets.h"
#include "Shapes.h"

SpindrellaEditor::SpindrellaEditor (SpindrellaProcessor& p)
    : juce::AudioProcessorEditor (p),
      processorRef (p),
      radar (p),
      rateKnob (p.apvts, ids::rate, "RATE"),
      rangeKnob (p.apvts, ids::range, "RANGE"),
      phaseKnob (p.apvts, ids::phase, "PHASE"),
      smoothKnob (p.apvts, ids::smooth, "SMOOTH"),
      drawLane (p),
      widthKnob (p.apvts, ids::width, "WIDTH"),
      mixKnob (p.apvts, ids::mix, "MIX"),
      outputKnob (p.apvts, ids::output, "OUTPUT"),
      headControls (p.createHeadControls()),
      pathControls (p.createPathControls())
{
    setLookAndFeel (&lookAndFeel);
    auto& tree = processorRef.apvts;

    // Presets: all the realistic ones first, each with its table position + 1 as item ID.
    const auto& presets = gyrix::presets();
    const auto listed = static_cast<size_t> (p.presetCount());
    for (const bool realistic : { true, false })
    {
        presetBox.addSectionHeading (realistic ? "REALISTIC" : "UNHINGED");
        for (size_t i = 0; i < listed; ++i)
            if (presets[i].realistic == realistic && ! presets[i].inSpace)
                presetBox.addItem (presets[i].name, static_cast<int> (i) + 1);
    }
    // The path's own, for a head that places sources on paths.
    if (listed > static_cast<size_t> (gyrix::firstPresets))
    {
        presetBox.addSectionHeading ("IN SPACE");
        for (size_t i = 0; i < listed; ++i)
            if (presets[i].inSpace)
                presetBox.addItem (presets[i].name, static_cast<int> (i) + 1);
    }
    presetBox.setTextWhenNothingSelected ("PRESETS");
    presetBox.onChange = [this] {
        if (const int id = presetBox.getSelectedId(); id > 0)
            processorRef.applyPreset (id - 1);
    };
    addAndMakeVisible (presetBox);

    initButton.onClick = [this] {
        processorRef.applyInit();
        presetBox.setSelectedId (0, juce::dontSendNotification);
        drawLane.repaint();
    };
    addAndMakeVisible (initButton);
    addAndMakeVisible (radar);

    for (int i = 0; i < gyrix::numShapes; ++i)
        shapeBox.addItem (gyrix::shapeName (i), i + 1);
    addAndMakeVisible (shapeBox);
    shapeAttachment = std::make_unique<ComboBoxAttachment> (tree, ids::shape, shapeBox);

    const auto& divisions = gyrix::divisions();
    for (size_t i = 0; i < divisions.size(); ++i)
        divisionBox.addItem (divisions[i].name, static_cast<int> (i) + 1);
    addAndMakeVisible (divisionBox);
    divisionAttachment = std::make_unique<ComboBoxAttachment> (tree, ids::division, divisionBox);

    addAndMakeVisible (syncButton);
    syncAttachment = std::make_unique<ButtonAttachment> (tree, ids::sync, syncButton);
    addAndMakeVisible (reverseButton);
    reverseAttachment = std::make_unique<ButtonAttachment> (tree, ids::ccw, reverseButton);

    for (auto* c : std::initializer_list<juce::Component*> { &rateKnob, &rangeKnob, &phaseKnob, &smoothKnob, &drawLane, &stepButton })
        addAndMakeVisible (c);
    stepAttachment = std::make_unique<ButtonAttachment> (tree, ids::drawStep, stepButton);

    curveButton.onClick = [this] { showCurveMenu(); };
    addAndMakeVisible (curveButton);
    clearButton.onClick = [this] {
        processorRef.setDrawGenerator (gyrix::flatCurve);
        processorRef.drawLaneEdited();
        drawLane.repaint();
    };
    addAndMakeVisible (clearButton);

    if (headControls == nullptr)
    {
        depthKnob = std::make_unique<Knob> (tree, ids::depth, "DEPTH");
        rearToneKnob = std::make_unique<Knob> (tree, ids::rearTone, "REAR TONE");
        monoSafeAttachment = std::make_unique<ButtonAttachment> (tree, ids::monoSafe, monoSafeButton);
        depthKnob->setComponentID ("depth");
        rearToneKnob->setComponentID ("rearTone");
        monoSafeButton.setComponentID ("monoSafe");
        for (auto* c : std::initializer_list<juce::Component*> { depthKnob.get(), rearToneKnob.get(), &monoSafeButton })
            addAndMakeVisible (c);
    }
    else
    {
        addAndMakeVisible (*headControls);
    }
    for (auto* c : std::initializer_list<juce::Component*> { &widthKnob, &mixKnob, &outputKnob })
        addAndMakeVisible (c);
    if (pathControls != nullptr)
        addAndMakeVisible (*pathControls);

    // Stable names for automation and tests, as a host's UI scripting would address them.
    const std::pair<juce::Component*, const char*> named[] = {
        { &presetBox, "preset" }, { &initButton, "init" }, { &radar, "radar" }, { &shapeBox, "shape" },
        { &divisionBox, "division" }, { &syncButton, "sync" }, { &reverseButton, "reverse" }, { &stepButton, "step" },
        { &rateKnob, "rate" }, { &rangeKnob, "range" }, { &phaseKnob, "phase" }, { &smoothKnob, "smooth" },
        { &drawLane, "drawLane" }, { &curveButton, "curve" }, { &clearButton, "clear" }, { &widthKnob, "width" },
        { &mixKnob, "mix" }, { &outputKnob, "output" },
    };
    for (const auto& [component, name] : named)
        component->setComponentID (name);

    // The knobs made their value boxes before they joined this window: remake them in
    // the house style.
    sendLookAndFeelChange();

    prepareArtwork();
    followSyncAndShape();
    setSize (windowWidth, windowHeight + (pathControls != nullptr ? pathPanelHeight : 0));
    startTimerHz (30);
}

SpindrellaEditor::~SpindrellaEditor()
{
    stopTimer();
    // An open menu paints with our look-and-feel: close it before the look-and-feel goes.
    presetBox.hidePopup();
    if (curveMenuOpen)
        juce::PopupMenu::dismissAllActiveMenus();
    setLookAndFeel (nullptr);
}

//==============================================================================
void SpindrellaEditor::resized()
{
    const int w = getWidth();
    initButton.setBounds (w - 76, 17, 56, 24);
    presetBox.setBounds (w - 284, 17, 200, 24);
    radar.setBounds (20, 72, 320, 320);
    readoutArea = { 20, 400, 320, 52 };

    motionPanel = { 360, 72, 480, 176 };
    shapeBox.setBounds (372, 106, 130, 24);
    syncButton.setBounds (512, 106, 64, 24);
    divisionBox.setBounds (582, 106, 92, 24);
    reverseButton.setBounds (688, 106, 100, 24);
    rateKnob.setBounds (372, 138, 114, 98);
    rangeKnob.setBounds (486, 138, 114, 98);
    phaseKnob.setBounds (600, 138, 114, 98);
    smoothKnob.setBounds (714, 138, 114, 98);

    patternPanel = { 360, 260, 480, 192 };
    stepButton.setBounds (612, 272, 60, 22);
    curveButton.setBounds (682, 273, 80, 20);
    clearButton.setBounds (768, 273, 60, 20);
    drawLane.setBounds (372, 302, 456, 138);

    tonePanel = { 20, 464, 820, 124 };
    pathPanel = pathControls != nullptr ? juce::Rectangle<int> { 20, 600, 820, 118 } : juce::Rectangle<int>();
    if (pathControls != nullptr)
        pathControls->setBounds (pathPanel.reduced (12, 6).withTrimmedTop (16));
    monoSafeButton.setBounds (86, 468, 120, 18);

    if (backdrop.getBounds() != getLocalBounds())
        composeBackdrop();

    auto row = tonePanel.reduced (12, 6);
    row.removeFromTop (16);
    const int knobWidth = row.getWidth() / 5;
    if (headControls != nullptr)
    {
        // Another head: its own controls after WIDTH, MIX and OUTPUT, closer together.
        const int narrower = row.getWidth() / 7;
        for (auto* knob : { &widthKnob, &mixKnob, &outputKnob })
            knob->setBounds (row.removeFromLeft (narrower));
        headControls->setBounds (row);
        return;
    }
    for (auto* knob : { &widthKnob, depthKnob.get(), rearToneKnob.get(), &mixKnob, &outputKnob })
        knob->setBounds (row.removeFromLeft (knobWidth));
}

// The enabled states follow the controls, which the attachments keep equal to the
// parameters: host automation shows within a tick.
void SpindrellaEditor::followSyncAndShape()
{
    const bool sync = syncButton.getToggleState();
    divisionBox.setEnabled (sync);
    rateKnob.setEnabled (! sync);

    const int shapeId = shapeBox.getSelectedId();
    const auto shapeIdOf = [] (gyrix::Shape s) { return static_cast<int> (s) + 1; };
    rangeKnob.setEnabled (shapeId != shapeIdOf (gyrix::Shape::Off) && shapeId != shapeIdOf (gyrix::Shape::Spin));
    stepButton.setEnabled (shapeId == shapeIdOf (gyrix::Shape::Draw));
}

void SpindrellaEditor::timerCallback()
{
    radar.tick();
    drawLane.repaint();
    repaint (readoutArea);

    followSyncAndShape();

    // The box announces a user's choice asynchronously, so for a moment it disagrees with
    // currentPreset. Follow currentPreset only when it has moved, or the choice is lost.
    const int preset = processorRef.getCurrentPreset();
    const int presetId = preset < 0 ? 0 : preset + 1;
    const int selectedId = presetBox.getSelectedId();
    const bool userChoicePending = selectedId != shownPresetId && presetId == shownPresetId;
    if (! userChoicePending)
    {
        if (selectedId != presetId)
            presetBox.setSelectedId (presetId, juce::dontSendNotification);
        shownPresetId = presetId;
    }
    presetBox.setTextWhenNothingSelected (preset == SpindrellaProcessor::customPreset ? "CUSTOM" : "PRESETS");

    if (const bool monoSafe = monoSafeButton.getToggleState(); headControls == nullptr && monoSafe != lastMonoSafe)
    {
        lastMonoSafe = monoSafe;
        repaint (tonePanel.expanded (6));
    }
}

//==============================================================================
juce::PopupMenu SpindrellaEditor::curveMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);
    for (int i = gyrix::flatCurve; i < gyrix::numCurveGenerators; ++i)
        menu.addItem (i, gyrix::genName (i));
    return menu;
}

void SpindrellaEditor::showCurveMenu()
{
    auto menu = curveMenu();
    curveMenuOpen = true;
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&curveButton),
                        [safe = juce::Component::SafePointer<SpindrellaEditor> (this)] (int result) { curveMenuResult (safe, result); });
}

void SpindrellaEditor::curveMenuResult (juce::Component::SafePointer<SpindrellaEditor> editor, int result)
{
    if (editor != nullptr)
        editor->curveMenuOpen = false;
    if (result < 1 || editor == nullptr)
        return;

    editor->processorRef.setDrawGenerator (result);
    editor->processorRef.drawLaneEdited();
    editor->processorRef.setParam (ids::shape, static_cast<float> (gyrix::Shape::Draw));
    editor->drawLane.repaint();
}

//==============================================================================
juce::AudioProcessorEditor* SpindrellaProcessor::createEditor()
{
    return new SpindrellaEditor (*this);
}
