// The built bundle seen as a DAW sees it: scan, parameters, state, audio, bypass.

#include "Engine.h"
#include "Shapes.h"

#include "HostedPlugin.h"

#include <gtest/gtest.h>

using namespace hosted;

TEST (HostedPlugin, ScanDescribesThePlugin)
{
    const auto d = scan();
    // scan() gives null for no plug-in and for several alike, so the test has to stop here before
    // the description is read.
    ASSERT_NE (d, nullptr) << "exactly one plug-in in " << bundlePath;
    EXPECT_EQ (d->name, "Spindrella");
    EXPECT_EQ (d->manufacturerName, "Kelvaro");
    EXPECT_EQ (d->version, "1.0.0");
    EXPECT_EQ (d->category, "Fx|Spatial");
    EXPECT_EQ (d->pluginFormatName, "VST3");
    EXPECT_FALSE (d->isInstrument);

    auto p = load();
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getTotalNumInputChannels(), 2);
    EXPECT_EQ (p->getTotalNumOutputChannels(), 2);
    EXPECT_EQ (p->getMainBusNumInputChannels(), 2);
}

TEST (HostedPlugin, ListsSeventeenParametersWithBypassLast)
{
    auto p = load();
    ASSERT_NE (p, nullptr);
    const char* names[] = { "Angle", "Shape", "Sync", "Division", "Rate", "Range", "Reverse", "Phase", "Smooth",
                            "Draw Step", "Width", "Depth", "Rear Tone", "Mix", "Output", "Mono Safe", "Bypass" };
    const auto& params = p->getParameters();
    // A wrong count has to end the test, because the loop and the bypass check below index up to
    // params[16].
    ASSERT_EQ (params.size(), 17);
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ (params[i]->getName (100), names[i]) << i;
    EXPECT_EQ (p->getBypassParameter(), params[16]);
    // The unit travels in the label, not in the value text: "0.0" and the degree sign are joined
    // here with one space.
    EXPECT_EQ (params[0]->getText (params[0]->getValue(), 100) + " " + params[0]->getLabel(), juce::String::fromUTF8 ("0.0 \xc2\xb0"));

    // The program list is checked by the validator's scan: this hosting reads programs
    // only through a program-change parameter, which a single program does not get.
    EXPECT_EQ (p->getLatencySamples(), 0);
    EXPECT_NEAR (p->getTailLengthSeconds(), 0.01, 1e-9);
    EXPECT_FALSE (p->acceptsMidi());
    EXPECT_FALSE (p->producesMidi());
}

TEST (HostedPlugin, StateMovesFromOneInstanceToAnother)
{
    juce::MemoryBlock drawn;
    ASSERT_TRUE (juce::File (SPINDRELLA_FIXTURES_DIR).getChildFile ("1.0.0").getChildFile ("state-hand-drawn.bin").loadFileAsData (drawn));

    auto a = load();
    ASSERT_NE (a, nullptr);
    // The fixture is the plug-in's bare block, so it is first wrapped as the IComponent child of a
    // host state. Both temporaries live until the call returns, and the same input gives the same
    // size twice, so pointer and length agree.
    a->setStateInformation (hostStateFor (drawn).getData(), static_cast<int> (hostStateFor (drawn).getSize()));
    // Width runs linearly from 0 to 180, so 0.25 means 45, the value looked for in the saved XML
    // below. Editing after the fixture is loaded shows that the second instance receives the
    // current state and not just the fixture's.
    parameterNamed (*a, "Width")->setValueNotifyingHost (0.25f);

    juce::MemoryBlock saved;
    a->getStateInformation (saved);

    auto b = load();
    ASSERT_NE (b, nullptr);
    b->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));

    const auto original = juce::AudioProcessor::getXmlFromBinary (drawn.getData(), static_cast<int> (drawn.getSize()));
    juce::MemoryBlock resaved;
    b->getStateInformation (resaved);
    const auto restored = pluginStateIn (resaved);
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (restored->getStringAttribute ("draw"), original->getStringAttribute ("draw")) << "the drawn curve survives";
    EXPECT_EQ (restored->getStringAttribute ("preset"), "-1");
    EXPECT_DOUBLE_EQ (restored->getChildByAttribute ("id", "width")->getDoubleAttribute ("value"), 45.0);

    // Stops short of index 16, the bypass, which is not one of the plug-in's own sixteen.
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ (b->getParameters()[i]->getValue(), a->getParameters()[i]->getValue()) << a->getParameters()[i]->getName (100);
    // The 237.5 degrees that make_state_fixtures stores, on the host's 0..1 scale: about 0.6597.
    // Without it, two instances that both ignored the state would still agree with each other on
    // the angle.
    EXPECT_NEAR (parameterNamed (*b, "Angle")->getValue(), 237.5f / 360.0f, 1e-6);
}

TEST (HostedPlugin, ProcessesLikeTheEngine)
{
    auto p = load();
    ASSERT_NE (p, nullptr);
    parameterNamed (*p, "Shape")->setValueNotifyingHost (1.0f / 6.0f); // SPIN
    parameterNamed (*p, "Mono Safe")->setValueNotifyingHost (0.0f);
    parameterNamed (*p, "Depth")->setValueNotifyingHost (1.0f);

    // Only the three settings changed above are set here, so the plug-in's other defaults have to
    // match those of gyrix::Params or the samples drift apart. Shape index 1 of 0..6 is 1/6 to the
    // host.
    gyrix::Params params;
    params.shape = static_cast<int> (gyrix::Shape::Spin);
    params.monoSafe = false;
    params.depth = 1.0f;
    gyrix::Engine engine;
    engine.prepare (48000.0, 512);

    juce::MidiBuffer midi;
    for (int block = 0; block < 20; ++block)
    {
        auto b = tone (512);
        juce::AudioBuffer<float> expected (2, 512);
        // The engine has to read the tone first, since processBlock below overwrites b in place.
        // The instance has no play head, which the default transport stands for here.
        engine.process (b.getReadPointer (0), b.getReadPointer (1), expected.getWritePointer (0), expected.getWritePointer (1),
                        512, params, gyrix::Transport {});
        p->processBlock (b, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_NEAR (b.getSample (ch, i), expected.getSample (ch, i), 1e-6) << "block " << block << ", channel " << ch << ", sample " << i;
    }
}

TEST (HostedPlugin, HostBypassPassesTheInputDry)
{
    auto p = load();
    ASSERT_NE (p, nullptr);
    parameterNamed (*p, "Angle")->setValueNotifyingHost (0.25f); // hard right
    auto* bypass = p->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    bypass->setValueNotifyingHost (1.0f);

    juce::MidiBuffer midi;
    auto b = tone (512);
    // Copies the samples, so the dry input is still there to compare with once b has been
    // processed.
    const auto in = b;
    p->processBlock (b, midi);
    // Compares exactly, from the first sample on: a fade into bypass or a rounding difference
    // would fail.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (b.getSample (ch, i), in.getSample (ch, i));

    bypass->setValueNotifyingHost (0.0f);
    // b still holds the untouched tone, as the loop above has shown, so the same input goes in
    // again.
    p->processBlock (b, midi);
    float difference = 0.0f;
    // Looks at the left channel only and needs just one sample that differs from the input by more
    // than 0.001.
    for (int i = 0; i < 512; ++i)
        difference = std::max (difference, std::fabs (b.getSample (0, i) - in.getSample (0, i)));
    EXPECT_GT (difference, 1e-3f) << "processing resumes when the bypass is released";
}
