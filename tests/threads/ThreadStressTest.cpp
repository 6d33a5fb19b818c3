// A host's threads at once: the audio thread processes blocks; the message thread applies
// presets and INIT, draws on the lane through the editor, opens and closes the window,
// saves and restores states; a third thread automates every parameter. Built with
// ThreadSanitizer it must report no race; in any build no saved state may hold a torn or
// out-of-range value, and the preset state must be consistent when the threads stop.

#include "EditorRig.h"

#include "ParameterTable.h"
#include "Presets.h"
#include "Shapes.h"

#include <random>
#include <thread>

namespace
{
/** How long the threads run together: the environment may ask for longer. */
double stressSeconds()
{
    return juce::SystemStats::getEnvironmentVariable ("SPINDRELLA_STRESS_SECONDS", "4").getDoubleValue();
}

/** Every parameter in its range and finite, every curve entry in -1..1; or what is not. */
juce::String problemsIn (const juce::MemoryBlock& state)
{
    static const auto held = SpindrellaProcessor().parameterDefinitions();
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), static_cast<int> (state.getSize()));
    if (xml == nullptr)
        return "not a state";
    juce::String problems;
    int params = 0;
    for (const auto* parameter : held)
    {
        const auto& definition = *parameter;
        const auto* child = xml->getChildByAttribute ("id", definition.id);
        if (child == nullptr)
        {
            problems << definition.id << " missing; ";
            continue;
        }
        ++params;
        // Compared as the floats they are: 0.02 is saved as 0.0199999995529651641845703125.
        const auto value = static_cast<float> (child->getDoubleAttribute ("value", std::nan ("")));
        const float low = definition.kind == ParameterDefinition::Kind::choice ? 0.0f : definition.start;
        const float high = definition.kind == ParameterDefinition::Kind::choice ? static_cast<float> (definition.choices().size() - 1) : definition.end;
        if (! (value >= low && value <= high))
            problems << definition.id << " = " << value << "; ";
    }
    if (xml->getNumChildElements() != params)
        problems << xml->getNumChildElements() << " children; ";

    juce::MemoryBlock curve;
    if (! curve.fromBase64Encoding (xml->getStringAttribute ("draw")) || curve.getSize() != 512)
        return problems + "no curve";
    for (size_t i = 0; i < 128; ++i)
    {
        float v;
        std::memcpy (&v, static_cast<const char*> (curve.getData()) + 4 * i, 4);
        if (! (v >= -1.0f && v <= 1.0f))
            problems << "curve[" << static_cast<int> (i) << "] = " << v << "; ";
    }
    const int preset = xml->getIntAttribute ("preset", 99);
    if (preset < SpindrellaProcessor::initPreset || preset >= 20)
        problems << "preset " << preset;
    return problems;
}
} // namespace

TEST (ThreadStress, HostThreadsTogetherLeaveConsistentState)
{
    EditorRig rig (2, true);
    auto& processor = rig.processor;
    TransportPlayHead transport (HostTransport { 124.0, 4, 4, 0.0, true }, 48000.0);
    processor.setPlayHead (&transport);
    std::atomic<bool> running { true };
    std::atomic<int> audioBlocks { 0 }, automationChanges { 0 };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (int n = 0; running.load(); ++n)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (ch, i, 0.3f * std::sin (0.02f * static_cast<float> (i + 512 * n + ch * 7)));
            if (n % 40 == 39)
                processor.processBlockBypassed (buffer, midi);
            else
                processor.processBlock (buffer, midi);
            audioBlocks.fetch_add (1);
            std::this_thread::yield();
        }
    });

    std::thread automation ([&] {
        std::mt19937 random (3);
        while (running.load())
        {
            auto* p = processor.getParameters()[static_cast<int> (random() % 16)];
            p->beginChangeGesture();
            p->setValueNotifyingHost (static_cast<float> (random() % 1001) / 1000.0f);
            p->endChangeGesture();
            automationChanges.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    // The message thread: this one.
    std::mt19937 random (5);
    std::unique_ptr<Mouse> mouse = std::make_unique<Mouse> (*rig.editor);
    juce::StringArray problems;
    int saves = 0, restores = 0, windows = 0, strokes = 0;
    const auto end = juce::Time::getMillisecondCounterHiRes() + stressSeconds() * 1000.0;
    // For the time asked, and for at least ten rounds of each kind however slow the build.
    for (int round = 0; round < 60 || juce::Time::getMillisecondCounterHiRes() < end; ++round)
    {
        switch (round % 6)
        {
            case 0: processor.applyPreset (static_cast<int> (random() % 20)); break;
            case 1: processor.applyInit(); break;
            case 2:
            {
                // A stroke across the lane, as the user draws it.
                auto& lane = *rig.find<DrawLane> ("drawLane");
                const auto a = lane.laneArea();
                mouse->press (mouse->at (lane, a.getX() + static_cast<float> (random() % 400), a.getY() + static_cast<float> (random() % 136)));
                for (int k = 0; k < 5; ++k)
                    mouse->drag (mouse->at (lane, a.getX() + static_cast<float> (random() % 420), a.getY() + static_cast<float> (random() % 136)));
                mouse->release (mouse->at (lane, a.getX() + 10.0f, a.getY() + 10.0f));
                mouse->pause();
                ++strokes;
                break;
            }
            case 3:
            {
                juce::MemoryBlock state;
                processor.getStateInformation (state);
                ++saves;
                if (const auto p = problemsIn (state); p.isNotEmpty())
                    problems.add (p);
                if (random() % 2 == 0)
                {
                    processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
                    ++restores;
                }
                break;
            }
            case 4:
            {
                // The host closes the window and opens it again.
                mouse.reset();
                processor.editorBeingDeleted (rig.editor.get());
                rig.editor.reset (dynamic_cast<SpindrellaEditor*> (processor.createEditorIfNeeded()));
                rig.editor->addToDesktop (0);
                rig.editor->setVisible (true);
                mouse = std::make_unique<Mouse> (*rig.editor);
                ++windows;
                break;
            }
            default: deliverMessages (5); break; // the window's timer and the attachments' updates
        }
    }
    running = false;
    audio.join();
    automation.join();
    deliverMessages (20);
    processor.setPlayHead (nullptr);

    EXPECT_GT (audioBlocks.load(), 50);
    EXPECT_GT (automationChanges.load(), 100);
    EXPECT_GE (saves, 10);
    EXPECT_GE (strokes, 10);
    EXPECT_GE (windows, 10);
    EXPECT_TRUE (problems.isEmpty()) << problems.joinIntoString ("\n");

    // Consistent once the threads have stopped: a valid preset state that agrees with the
    // parameters and follows the next edits.
    EXPECT_FALSE (processor.isApplyingPreset());
    const int preset = processor.getCurrentPreset();
    EXPECT_TRUE (preset >= SpindrellaProcessor::initPreset && preset < 20) << preset;
    const auto drunk = gyrix::presets()[static_cast<size_t> (gyrix::presetIndex ("DRUNK"))];
    processor.applyPreset (gyrix::presetIndex ("DRUNK"));
    EXPECT_EQ (processor.getCurrentPreset(), gyrix::presetIndex ("DRUNK"));
    for (const auto* definition : processor.parameterDefinitions())
        if (! definition->leftAloneBy (drunk))
            EXPECT_NEAR (processor.apvts.getRawParameterValue (definition->id)->load(), definition->fromPreset (drunk),
                         std::max (definition->interval, 1e-3f))
                << definition->id << " as the preset in force says";
    processor.setParam (ids::width, 33.0f);
    EXPECT_EQ (processor.getCurrentPreset(), SpindrellaProcessor::customPreset);
    juce::MemoryBlock last;
    processor.getStateInformation (last);
    EXPECT_EQ (problemsIn (last), "");
}
