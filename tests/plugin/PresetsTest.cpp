#include "ProcessorFixtures.h"

#include "CurveGenerators.h"
#include "Divisions.h"
#include "Presets.h"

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
    ASSERT_EQ (list.size(), 20u);
    for (size_t i = 0; i < list.size(); ++i)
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
    for (int index = 0; index < 20; ++index)
    {
        const auto& preset = gyrix::presets()[static_cast<size_t> (index)];
        SCOPED_TRACE (preset.name);
        ProcessorRig rig;
        drawSomething (rig.processor);
        const auto drawn = curveOf (rig.processor);
        rig.processor.applyPreset (index);

        const auto e = rig.processor.readParams();
        EXPECT_EQ (e.shape, preset.shape);
        EXPECT_EQ (e.sync, preset.sync);
        EXPECT_EQ (e.division, preset.division);
        EXPECT_NEAR (e.rate, preset.rate, 1e-5);
        EXPECT_FLOAT_EQ (e.range, preset.range);
        EXPECT_EQ (e.ccw, preset.ccw);
        EXPECT_NEAR (e.phase, preset.phase, 1e-6);
        EXPECT_FLOAT_EQ (e.smooth, preset.smooth);
        EXPECT_EQ (e.drawStep, preset.drawStep);
        EXPECT_FLOAT_EQ (e.angle, preset.angle);
        EXPECT_FLOAT_EQ (e.width, preset.width);
        EXPECT_NEAR (e.depth, preset.depth, 1e-6);
        EXPECT_FLOAT_EQ (e.rearTone, preset.rearTone);
        EXPECT_FLOAT_EQ (e.mix, 1.0f);
        EXPECT_EQ (rig.processor.currentPreset.load(), index);

        if (preset.drawGenerator == 0)
            EXPECT_EQ (curveOf (rig.processor), drawn) << "KEEP leaves the drawn curve";
        else
            EXPECT_EQ (curveOf (rig.processor), generated (preset.drawGenerator));
    }
}

TEST (Presets, KnownValuesAfterApplying)
{
    ProcessorRig rig;
    rig.processor.applyPreset (7); // OVER SHOULDER
    EXPECT_FLOAT_EQ (rig.parameter (ids::phase), 25.0f);
    EXPECT_FLOAT_EQ (rig.parameter (ids::depth), 90.0f);
    EXPECT_FLOAT_EQ (rig.parameter (ids::angle), 150.0f);

    rig.processor.applyPreset (2); // WALK PAST
    EXPECT_EQ (curveOf (rig.processor), generated (11));
    EXPECT_FLOAT_EQ (rig.parameter (ids::shape), 6.0f);
}

TEST (Presets, OutOfRangeIndicesChangeNothing)
{
    ProcessorRig rig;
    rig.processor.setParam (ids::angle, 10.0f);
    rig.processor.currentPreset.store (-1);
    for (int index : { 20, -1, 1000, std::numeric_limits<int>::min() })
    {
        rig.processor.applyPreset (index);
        EXPECT_EQ (rig.processor.currentPreset.load(), -1) << index;
        EXPECT_FLOAT_EQ (rig.parameter (ids::angle), 10.0f) << index;
    }
}

TEST (Presets, OutputAndMonoSafeBelongToTheUserNotThePreset)
{
    ProcessorRig rig;
    rig.processor.setParam (ids::output, -9.0f);
    rig.processor.setParam (ids::monoSafe, 0.0f);
    rig.processor.applyPreset (3); // HELICOPTER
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

    rig.processor.applyPreset (5);
    EXPECT_EQ (rig.processor.currentPreset.load(), 5) << "the preset's own parameter changes do not count as edits";
    EXPECT_EQ (counter.count, 0) << "WIDE STAGE keeps the curve, so no state change to announce";
    rig.processor.setParam (ids::width, 100.0f);
    EXPECT_EQ (rig.processor.currentPreset.load(), -1);

    rig.processor.applyPreset (2);
    EXPECT_EQ (counter.count, 1) << "a preset that fills the curve tells the host";
    rig.processor.drawLaneEdited();
    EXPECT_EQ (rig.processor.currentPreset.load(), -1);
    EXPECT_EQ (counter.count, 2);

    rig.processor.applyInit();
    EXPECT_EQ (rig.processor.currentPreset.load(), -2);
    EXPECT_EQ (counter.count, 3);
    for (float v : curveOf (rig.processor))
        ASSERT_EQ (v, 0.0f);
    for (const auto& spec : parameterTable())
    {
        auto* param = rig.processor.apvts.getParameter (spec.id);
        EXPECT_FLOAT_EQ (param->getValue(), param->getDefaultValue()) << spec.id;
    }
    rig.processor.setParam (ids::mix, 50.0f);
    EXPECT_EQ (rig.processor.currentPreset.load(), -1) << "INIT then an edit is CUSTOM";

    // While a preset is being applied, an edit report still reaches the host but does not mark CUSTOM.
    rig.processor.currentPreset.store (4);
    rig.processor.applyingPreset.store (true);
    rig.processor.drawLaneEdited();
    rig.processor.setParam (ids::angle, 3.0f);
    rig.processor.applyingPreset.store (false);
    EXPECT_EQ (rig.processor.currentPreset.load(), 4);
    EXPECT_EQ (counter.count, 4);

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
    rig.processor.setDrawGenerator (4);
    EXPECT_EQ (rig.processor.drawTable[32].load(), 1.0f);
    EXPECT_EQ (curveOf (rig.processor), generated (4));
    EXPECT_EQ (rig.processor.currentPreset.load(), -2) << "the caller marks the edit, not setDrawGenerator";
    EXPECT_EQ (counter.count, 0);
    rig.processor.removeListener (&counter);
}

TEST (Presets, TheHostSeesOneDefaultProgram)
{
    ProcessorRig rig;
    rig.processor.applyPreset (3);
    EXPECT_EQ (rig.processor.getNumPrograms(), 1);
    EXPECT_EQ (rig.processor.getCurrentProgram(), 0);
    EXPECT_EQ (rig.processor.getProgramName (0), "Default");
    rig.processor.setCurrentProgram (0);
    rig.processor.changeProgramName (0, "renamed");
    EXPECT_EQ (rig.processor.getProgramName (0), "Default");
    EXPECT_EQ (rig.processor.currentPreset.load(), 3) << "selecting the program changes nothing";
}
