#include "ProcessorFixtures.h"

#include "CurveGenerators.h"
#include "Divisions.h"
#include "Presets.h"
#include "ShippedPresets.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace
{
void drawSomething (SpindrellaProcessor& p)
{
    for (size_t i = 0; i < p.drawTable.size(); ++i)
        p.drawTable[i].store (static_cast<float> (i) / 127.0f - 0.5f);
}

std::array<float, 128> generated (int number)
{
    std::array<float, 128> c {};
    gyrix::generateCurve (number, c.data());
    return c;
}
} // namespace

TEST (Presets, TheTwentyFactoryPresets)
{
    struct Expected { const char* name; bool realistic; const char* division; };
    const Expected expected[] = {
        { "SLOW ORBIT", true, "4 BARS" }, { "ROOM SWAY", true, "2 BARS" }, { "WALK PAST", true, "2 BARS" },
        { "HELICOPTER", true, "1/2" }, { "BEHIND YOU", true, "1 BAR" }, { "WIDE STAGE", true, "1 BAR" },
        { "TAPE DRIFT", true, "1 BAR" }, { "OVER SHOULDER", true, "8 BARS" }, { "PASSING CAR", true, "1 BAR" },
        { "STROBE", false, "1/16" }, { "GLITCH SCATTER", false, "1/32" }, { "SPIRAL RUSH", false, "1/8" },
        { "FIGURE 8", false, "2 BARS" }, { "ZIGZAG", false, "1/4D" }, { "DRUNK", false, "1/2" },
        { "WHIRLPOOL", false, "1 BAR" }, { "STAIRCASE", false, "1 BAR" }, { "BOUNCE", false, "1 BAR" },
        { "HEARTBEAT", false, "1/2" }, { "PANIC ROOM", false, "1/16" },
    };
    const auto& list = gyrix::presets();
    ASSERT_EQ (gyrix::firstPresets, 20);
    ASSERT_GT (list.size(), 20u) << "and the path's, after them";
    EXPECT_EQ (SpindrellaProcessor().presetCount(), 20) << "the first plug-in lists the twenty";
    for (size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ (list[i].inSpace, i >= 20) << list[i].name;
    for (size_t i = 0; i < 20; ++i)
    {
        SCOPED_TRACE (expected[i].name);
        EXPECT_STREQ (list[i].name, expected[i].name);
        EXPECT_EQ (list[i].realistic, expected[i].realistic);
        EXPECT_STREQ (gyrix::divisions()[static_cast<size_t> (list[i].division)].name, expected[i].division);
        EXPECT_FALSE (list[i].ccw);
        EXPECT_EQ (list[i].mix, 1.0f);
        EXPECT_GE (list[i].drawGenerator, 0);
        EXPECT_LT (list[i].drawGenerator, gyrix::numCurveGenerators);
    }
    EXPECT_EQ (&gyrix::presets(), &list) << "built once";
}

TEST (Presets, ApplyingSetsFourteenParametersAndTheCurve)
{
    // Users' sounds: every value spelled out, independently of the code's own table.
    struct Expected
    {
        const char* name;
        const char* shape;
        bool sync;
        const char* division;
        float rate, range;
        bool reverse;
        float phase, smooth;
        const char* curve; ///< nullptr: the drawn curve is kept
        bool step;
        float angle, width, depth, rearTone, mix;
    };
    const Expected expected[] = {
        { "SLOW ORBIT", "SPIN", true, "4 BARS", 0.25f, 360, false, 0, 10, nullptr, false, 0, 40, 60, 6, 100 },
        { "ROOM SWAY", "SWING", true, "2 BARS", 0.25f, 50, false, 0, 20, nullptr, false, 0, 90, 40, 4, 100 },
        { "WALK PAST", "DRAW", true, "2 BARS", 0.25f, 360, false, 0, 30, "WALK PAST", false, 0, 30, 80, 6, 100 },
        { "HELICOPTER", "SPIN", true, "1/2", 2, 360, false, 0, 5, nullptr, false, 0, 20, 100, 12, 100 },
        { "BEHIND YOU", "OFF", true, "1 BAR", 0.5f, 360, false, 0, 8, nullptr, false, 180, 60, 100, 9, 100 },
        { "WIDE STAGE", "OFF", true, "1 BAR", 0.5f, 360, false, 0, 8, nullptr, false, 0, 150, 30, 0, 100 },
        { "TAPE DRIFT", "RANDOM", true, "1 BAR", 0.5f, 30, false, 0, 400, nullptr, false, 0, 60, 30, 3, 100 },
        { "OVER SHOULDER", "SWING", true, "8 BARS", 0.1f, 120, false, 25, 40, nullptr, false, 150, 40, 90, 9, 100 },
        { "PASSING CAR", "DRAW", false, "1 BAR", 0.2f, 360, false, 0, 30, "RAMP UP", false, 180, 20, 100, 12, 100 },
        { "STROBE", "PING-PONG", true, "1/16", 8, 180, false, 0, 0, nullptr, false, 0, 0, 0, 0, 100 },
        { "GLITCH SCATTER", "RANDOM", true, "1/32", 12, 360, false, 0, 0, nullptr, false, 0, 0, 50, 6, 100 },
        { "SPIRAL RUSH", "SPIN", true, "1/8", 4, 360, false, 0, 2, nullptr, false, 0, 0, 100, 9, 100 },
        { "FIGURE 8", "DRAW", true, "2 BARS", 0.25f, 360, false, 0, 10, "FIGURE 8", false, 0, 30, 80, 9, 100 },
        { "ZIGZAG", "TRIANGLE", true, "1/4D", 3, 360, false, 0, 0, nullptr, false, 0, 0, 40, 6, 100 },
        { "DRUNK", "RANDOM", true, "1/2", 1, 360, false, 0, 250, nullptr, false, 0, 30, 80, 9, 100 },
        { "WHIRLPOOL", "DRAW", true, "1 BAR", 0.5f, 360, false, 0, 3, "WHIRLPOOL", false, 0, 0, 100, 12, 100 },
        { "STAIRCASE", "DRAW", true, "1 BAR", 0.5f, 360, false, 0, 5, "STAIRS x8", true, 0, 0, 50, 6, 100 },
        { "BOUNCE", "DRAW", true, "1 BAR", 0.5f, 360, false, 0, 5, "BOUNCE", false, 0, 20, 70, 6, 100 },
        { "HEARTBEAT", "DRAW", true, "1/2", 1, 360, false, 0, 4, "HEARTBEAT", true, 0, 0, 60, 6, 100 },
        { "PANIC ROOM", "RANDOM", true, "1/16", 8, 360, false, 0, 10, nullptr, false, 0, 120, 100, 12, 100 },
    };
    ASSERT_EQ (static_cast<size_t> (gyrix::firstPresets), std::size (expected));

    for (const auto& x : expected)
    {
        SCOPED_TRACE (x.name);
        ProcessorRig rig;
        drawSomething (rig.processor);
        const auto drawn = curveOf (rig.processor);
        rig.processor.setParam (ids::output, -7.0f);
        rig.processor.setParam (ids::monoSafe, 0.0f);
        const int index = gyrix::presetIndex (x.name);
        ASSERT_GE (index, 0);
        rig.processor.applyPreset (index);

        auto text = [&rig] (const juce::String& id) { return rig.processor.apvts.getParameter (id)->getCurrentValueAsText(); };
        EXPECT_EQ (text (ids::shape), x.shape);
        EXPECT_EQ (rig.parameter (ids::sync) > 0.5f, x.sync);
        EXPECT_EQ (text (ids::division), x.division);
        EXPECT_NEAR (rig.parameter (ids::rate), x.rate, 1e-5);
        EXPECT_FLOAT_EQ (rig.parameter (ids::range), x.range);
        EXPECT_EQ (rig.parameter (ids::ccw) > 0.5f, x.reverse);
        EXPECT_FLOAT_EQ (rig.parameter (ids::phase), x.phase);
        EXPECT_FLOAT_EQ (rig.parameter (ids::smooth), x.smooth);
        EXPECT_EQ (rig.parameter (ids::drawStep) > 0.5f, x.step);
        EXPECT_FLOAT_EQ (rig.parameter (ids::angle), x.angle);
        EXPECT_FLOAT_EQ (rig.parameter (ids::width), x.width);
        EXPECT_FLOAT_EQ (rig.parameter (ids::depth), x.depth);
        EXPECT_FLOAT_EQ (rig.parameter (ids::rearTone), x.rearTone);
        EXPECT_FLOAT_EQ (rig.parameter (ids::mix), x.mix);
        EXPECT_FLOAT_EQ (rig.parameter (ids::output), -7.0f) << "not part of a preset";
        EXPECT_FLOAT_EQ (rig.parameter (ids::monoSafe), 0.0f) << "not part of a preset";
        EXPECT_EQ (rig.processor.getCurrentPreset(), index);

        if (x.curve == nullptr)
            EXPECT_EQ (curveOf (rig.processor), drawn) << "KEEP leaves the drawn curve";
        else
            EXPECT_EQ (curveOf (rig.processor), generated (gyrix::curveNumber (x.curve)));
    }
}

TEST (Presets, KnownValuesAfterApplying)
{
    ProcessorRig rig;
    rig.processor.applyPreset (gyrix::presetIndex ("OVER SHOULDER"));
    EXPECT_FLOAT_EQ (rig.parameter (ids::phase), 25.0f);
    EXPECT_FLOAT_EQ (rig.parameter (ids::depth), 90.0f);
    EXPECT_FLOAT_EQ (rig.parameter (ids::angle), 150.0f);

    rig.processor.applyPreset (gyrix::presetIndex ("WALK PAST"));
    EXPECT_EQ (curveOf (rig.processor), generated (gyrix::curveNumber ("WALK PAST")));
    EXPECT_FLOAT_EQ (rig.parameter (ids::shape), static_cast<float> (gyrix::Shape::Draw));
}

TEST (Presets, OutOfRangeIndicesChangeNothing)
{
    ProcessorRig rig;
    rig.processor.setParam (ids::angle, 10.0f); // an edit: CUSTOM
    for (int index : { 20, -1, 1000, std::numeric_limits<int>::min() })
    {
        rig.processor.applyPreset (index);
        EXPECT_EQ (rig.processor.getCurrentPreset(), SpindrellaProcessor::customPreset) << index;
        EXPECT_FLOAT_EQ (rig.parameter (ids::angle), 10.0f) << index;
    }
}

TEST (Presets, OutputAndMonoSafeBelongToTheUserNotThePreset)
{
    ProcessorRig rig;
    rig.processor.setParam (ids::output, -9.0f);
    rig.processor.setParam (ids::monoSafe, 0.0f);
    rig.processor.applyPreset (gyrix::presetIndex ("HELICOPTER"));
    EXPECT_FLOAT_EQ (rig.parameter (ids::output), -9.0f);
    EXPECT_FLOAT_EQ (rig.parameter (ids::monoSafe), 0.0f);

    rig.processor.applyInit();
    EXPECT_FLOAT_EQ (rig.parameter (ids::output), 0.0f);
    EXPECT_FLOAT_EQ (rig.parameter (ids::monoSafe), 1.0f);
}

TEST (Presets, PresetStateFollowsTheEdits)
{
    ProcessorRig rig;
    StateChangeCounter counter;
    rig.processor.addListener (&counter);

    rig.processor.applyPreset (gyrix::presetIndex ("WIDE STAGE"));
    EXPECT_EQ (rig.processor.getCurrentPreset(), gyrix::presetIndex ("WIDE STAGE")) << "the preset's own parameter changes do not count as edits";
    EXPECT_EQ (counter.count, 0) << "WIDE STAGE keeps the curve, so no state change to announce";
    rig.processor.setParam (ids::width, 100.0f);
    EXPECT_EQ (rig.processor.getCurrentPreset(), SpindrellaProcessor::customPreset);

    rig.processor.applyPreset (gyrix::presetIndex ("WALK PAST"));
    EXPECT_EQ (counter.count, 1) << "a preset that fills the curve tells the host";
    rig.processor.drawLaneEdited();
    EXPECT_EQ (rig.processor.getCurrentPreset(), SpindrellaProcessor::customPreset);
    EXPECT_EQ (counter.count, 2);

    rig.processor.applyInit();
    EXPECT_EQ (rig.processor.getCurrentPreset(), SpindrellaProcessor::initPreset);
    EXPECT_EQ (counter.count, 3);
    for (float v : curveOf (rig.processor))
        ASSERT_EQ (v, 0.0f);
    for (const auto* definition : rig.processor.parameterDefinitions())
    {
        auto* param = rig.processor.apvts.getParameter (definition->id);
        EXPECT_FLOAT_EQ (param->getValue(), param->getDefaultValue()) << definition->id;
    }
    rig.processor.setParam (ids::mix, 50.0f);
    EXPECT_EQ (rig.processor.getCurrentPreset(), SpindrellaProcessor::customPreset) << "INIT then an edit is CUSTOM";

    // While a preset is being applied, an edit report (here from a listener that reacts to
    // the preset's own changes) still reaches the host but does not mark CUSTOM.
    struct EditingListener final : juce::AudioProcessorValueTreeState::Listener
    {
        explicit EditingListener (SpindrellaProcessor& p) : processor (p) {}
        void parameterChanged (const juce::String&, float) override
        {
            if (! processor.isApplyingPreset())
                return;
            processor.drawLaneEdited();
            presetsSeen.push_back (processor.getCurrentPreset());
        }
        SpindrellaProcessor& processor;
        std::vector<int> presetsSeen;
    } listener (rig.processor);
    rig.processor.applyInit();
    const int reportsBefore = counter.count;
    rig.processor.apvts.addParameterListener (ids::width, &listener);
    rig.processor.applyPreset (gyrix::presetIndex ("WIDE STAGE")); // width 150 after INIT's 180
    rig.processor.apvts.removeParameterListener (ids::width, &listener);
    ASSERT_EQ (listener.presetsSeen.size(), 1u);
    EXPECT_EQ (listener.presetsSeen.front(), SpindrellaProcessor::initPreset) << "not CUSTOM while applying";
    EXPECT_EQ (counter.count, reportsBefore + 1) << "the report reached the host";
    EXPECT_EQ (rig.processor.getCurrentPreset(), gyrix::presetIndex ("WIDE STAGE"));

    rig.processor.removeListener (&counter);
}

TEST (Presets, DrawGeneratorFillsOnlyForRealCurves)
{
    ProcessorRig rig;
    StateChangeCounter counter;
    rig.processor.addListener (&counter);
    drawSomething (rig.processor);
    const auto drawn = curveOf (rig.processor);

    for (int number : { 0, 15, -3 })
    {
        rig.processor.setDrawGenerator (number);
        EXPECT_EQ (curveOf (rig.processor), drawn) << number;
    }
    rig.processor.setDrawGenerator (gyrix::curveNumber ("SINE"));
    EXPECT_EQ (rig.processor.drawTable[32].load(), 1.0f);
    EXPECT_EQ (curveOf (rig.processor), generated (gyrix::curveNumber ("SINE")));
    EXPECT_EQ (rig.processor.getCurrentPreset(), SpindrellaProcessor::initPreset) << "the caller marks the edit, not setDrawGenerator";
    EXPECT_EQ (counter.count, 0);
    rig.processor.removeListener (&counter);
}

TEST (Presets, TheHostSeesOneDefaultProgram)
{
    ProcessorRig rig;
    rig.processor.applyPreset (gyrix::presetIndex ("HELICOPTER"));
    EXPECT_EQ (rig.processor.getNumPrograms(), 1);
    EXPECT_EQ (rig.processor.getCurrentProgram(), 0);
    EXPECT_EQ (rig.processor.getProgramName (0), "Default");
    rig.processor.setCurrentProgram (0);
    rig.processor.changeProgramName (0, "renamed");
    EXPECT_EQ (rig.processor.getProgramName (0), "Default");
    EXPECT_EQ (rig.processor.getCurrentPreset(), gyrix::presetIndex ("HELICOPTER")) << "selecting the program changes nothing";
}

TEST (Presets, APresetFilesStateLaidOverAnyStateGivesWhatTheWindowGives)
{
    // What hosts list (LV2 presets, VST3 preset files) carries factoryPresetState(): laid
    // over a state, it must leave exactly what the window's preset box leaves there, byte
    // for byte, from a fresh state and from one edited everywhere, a drawn curve included.
    const auto stateOf = [] (SpindrellaProcessor& p) {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, static_cast<int> (block.getSize()) - 9); // the XML, so that a difference reads as one
    };
    const std::function<void (SpindrellaProcessor&)> priors[] = {
        [] (SpindrellaProcessor&) {},
        [] (SpindrellaProcessor& p) {
            p.applyPreset (gyrix::presetIndex ("PANIC ROOM"));
            p.setParam (ids::output, -7.5f);
            p.setParam (ids::monoSafe, 0.0f);
            p.setParam (ids::angle, 123.0f);
            p.setParam (ids::smooth, 333.0f);
            drawSomething (p);
            p.drawLaneEdited();
        },
    };
    std::vector<int> indices { SpindrellaProcessor::initPreset };
    for (int i = 0; i < gyrix::firstPresets; ++i)
        indices.push_back (i);
    for (const int index : indices)
    {
        SpindrellaProcessor maker;
        const auto file = maker.factoryPresetState (index);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (file.getData(), static_cast<int> (file.getSize()));
        ASSERT_NE (xml, nullptr) << index;
        const bool keepsCurve = index >= 0 && gyrix::presets()[static_cast<size_t> (index)].drawGenerator == gyrix::keepCurve;
        EXPECT_EQ (xml->hasAttribute ("draw"), ! keepsCurve) << index;
        EXPECT_EQ (xml->getNumChildElements(), index == SpindrellaProcessor::initPreset ? 16 : 14) << index;
        EXPECT_EQ (xml->getStringAttribute ("factoryPreset"), index >= 0 ? gyrix::presets()[static_cast<size_t> (index)].name : "INIT");

        for (const auto& prior : priors)
        {
            SpindrellaProcessor byWindow, byFile;
            prior (byWindow);
            prior (byFile);
            chooseInTheWindow (byWindow, index);
            byFile.setStateInformation (file.getData(), static_cast<int> (file.getSize()));
            EXPECT_EQ (stateOf (byFile), stateOf (byWindow)) << index;
            EXPECT_EQ (byFile.getCurrentPreset(), byWindow.getCurrentPreset()) << index;
        }
    }
}

#ifdef SPINDRELLA_PRESETS_DIR // the builds that ship presets (not the sanitizer builds, whose plug-ins are VST3 alone)
TEST (Presets, TheFilesTheBuildShipsHoldThesePresetStates)
{
    expectTheShippedPresetsHoldTheirStates (SpindrellaProcessor(), juce::File (SPINDRELLA_PRESETS_DIR "/Spindrella"));
}
#endif
