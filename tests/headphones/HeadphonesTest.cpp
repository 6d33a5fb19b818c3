// Spindrella Headphones as a host drives it: the first plug-in's parameters but the
// head model's, sources heard on their side, the latency it reports, its set kept in its
// saved state for a machine without the file, states whose set cannot be played, and a
// new set that takes over without a click or a gap.

#include "FirstReleaseRenders.h"
#include "HeadSets.h"
#include "HeadphoneProcessor.h"
#include "MeasuredHead.h"
#include "Presets.h"
#include "ShippedPresets.h"
#include "Shapes.h"
#include "SofaFile.h"
#include "Spectrum.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

/** Processes a stereo signal through a prepared processor in host blocks; returns left and right. */
std::pair<std::vector<float>, std::vector<float>> processInBlocks (juce::AudioProcessor& processor, const std::vector<float>& left,
                                                                   const std::vector<float>& right)
{
    std::vector<float> outL (left.size()), outR (right.size());
    juce::MidiBuffer midi;
    for (size_t start = 0; start < left.size(); start += block)
    {
        const int n = static_cast<int> (std::min<size_t> (block, left.size() - start));
        juce::AudioBuffer<float> buffer (2, n);
        buffer.copyFrom (0, 0, left.data() + start, n);
        buffer.copyFrom (1, 0, right.data() + start, n);
        processor.processBlock (buffer, midi);
        std::copy_n (buffer.getReadPointer (0), n, outL.begin() + static_cast<std::ptrdiff_t> (start));
        std::copy_n (buffer.getReadPointer (1), n, outR.begin() + static_cast<std::ptrdiff_t> (start));
    }
    return { outL, outR };
}

/** A processor prepared as a host prepares it, and what it gives back. */
template <typename Processor>
struct Rig
{
    explicit Rig (double sampleRate = rate) : sampleRate (sampleRate)
    {
        processor.setPlayConfigDetails (2, 2, sampleRate, block);
        processor.prepareToPlay (sampleRate, block);
    }

    /** Processes a stereo signal in host blocks; returns left and right. */
    std::pair<std::vector<float>, std::vector<float>> process (const std::vector<float>& left, const std::vector<float>& right)
    {
        return processInBlocks (processor, left, right);
    }

    double sampleRate;
    Processor processor;
};

std::vector<float> tone (double hz, double seconds, double sampleRate = rate)
{
    std::vector<float> s (static_cast<size_t> (seconds * sampleRate));
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = 0.3f * static_cast<float> (std::sin (2.0 * 3.141592653589793 * hz * static_cast<double> (i) / sampleRate));
    return s;
}

double energyDb (const std::vector<float>& s, size_t from = 0, size_t to = SIZE_MAX)
{
    double sum = 1e-30;
    for (size_t i = from; i < std::min (to, s.size()); ++i)
        sum += static_cast<double> (s[i]) * s[i];
    return 10.0 * std::log10 (sum);
}

/** Holds the source still at a direction, the motion off. */
template <typename Processor>
void holdAt (Processor& p, float degrees)
{
    p.setParam (ids::shape, static_cast<float> (gyrix::Shape::Off));
    p.setParam (ids::angle, degrees);
    p.setParam (ids::width, 0.0f);
}

juce::MemoryBlock stateOf (juce::AudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

/** A copy of the default set under another name: a set the plug-in reads from a file. */
struct CopiedSet
{
    CopiedSet()
    {
        folder.createDirectory();
        EXPECT_TRUE (juce::File (gyrix::defaultSofaFile).copyFileTo (file));
    }
    ~CopiedSet() { folder.deleteRecursively(); }
    const juce::File folder = juce::File::createTempFile ("headphones-test");
    const juce::File file = folder.getChildFile ("my-head.sofa");
};
} // namespace

TEST (Headphones, HaveTheFirstPlugInsParametersButTheHeadModelsThenElevation)
{
    SpindrellaProcessor speakers;
    HeadphoneProcessor headphones;
    juce::StringArray expected;
    for (auto* p : speakers.getParameters())
        if (auto* withId = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (! juce::StringArray { ids::depth, ids::rearTone, ids::monoSafe }.contains (withId->paramID))
                expected.add (withId->paramID);
    expected.addArray ({ "elevation", "eq", "distance", "path", "reach", "tilt", "doppler", "room", "roomMix" }); // appended: every earlier index and automation lane stays
    juce::StringArray got;
    for (auto* p : headphones.getParameters())
    {
        auto* ours = dynamic_cast<juce::RangedAudioParameter*> (p);
        ASSERT_NE (ours, nullptr);
        got.add (ours->paramID);
        if (ours->paramID == "elevation")
        {
            EXPECT_EQ (ours->getName (64), "Elevation");
            EXPECT_EQ (ours->getNormalisableRange().start, -90.0f);
            EXPECT_EQ (ours->getNormalisableRange().end, 90.0f);
            EXPECT_EQ (ours->convertFrom0to1 (ours->getDefaultValue()), 0.0f);
            continue;
        }
        // The path's, each with its name, range and default: a source at the default set's
        // own distance on a circle, as before they existed.
        const struct { const char* id; const char* name; float start, end, plainDefault; } pathParameters[] = {
            { "distance", "Distance", 0.2f, 20.0f, 1.4f }, { "path", "Path", 0.0f, 2.0f, 0.0f },  { "reach", "Reach", 1.0f, 10.0f, 3.0f },
            { "tilt", "Tilt", -90.0f, 90.0f, 0.0f },       { "doppler", "Doppler", 0.0f, 1.0f, 0.0f },
            { "room", "Room", 0.0f, 5.0f, 0.0f },          { "roomMix", "Room Mix", 0.0f, 200.0f, 100.0f },
        };
        if (const auto row = std::find_if (std::begin (pathParameters), std::end (pathParameters), [&] (const auto& r) { return ours->paramID == r.id; });
            row != std::end (pathParameters))
        {
            EXPECT_EQ (ours->getName (64), row->name);
            EXPECT_EQ (ours->getNormalisableRange().start, row->start) << row->id;
            EXPECT_EQ (ours->getNormalisableRange().end, row->end) << row->id;
            EXPECT_NEAR (ours->convertFrom0to1 (ours->getDefaultValue()), row->plainDefault, 1e-6) << row->id;
            continue;
        }
        if (ours->paramID == "eq")
        {
            auto* eq = dynamic_cast<juce::AudioParameterChoice*> (ours);
            ASSERT_NE (eq, nullptr);
            EXPECT_EQ (eq->getName (64), "EQ");
            EXPECT_EQ (eq->choices, juce::StringArray ({ "DIFFUSE FIELD", "AS MEASURED" }));
            EXPECT_EQ (eq->getIndex(), 0) << "new instances start equalised";
            continue;
        }
        // The same name, range and default as in the first plug-in: automation carries over.
        auto* theirs = speakers.apvts.getParameter (ours->paramID);
        ASSERT_NE (theirs, nullptr) << ours->paramID;
        EXPECT_EQ (ours->getName (64), theirs->getName (64)) << ours->paramID;
        EXPECT_EQ (ours->getNormalisableRange().start, theirs->getNormalisableRange().start) << ours->paramID;
        EXPECT_EQ (ours->getNormalisableRange().end, theirs->getNormalisableRange().end) << ours->paramID;
        EXPECT_EQ (ours->getDefaultValue(), theirs->getDefaultValue()) << ours->paramID;
    }
    EXPECT_EQ (got.size(), 22);
    EXPECT_EQ (got.joinIntoString (" "), expected.joinIntoString (" ")) << "the same IDs, in the same order, then ELEVATION, EQ, the path's and the room's";
    EXPECT_EQ (speakers.getParameters().size(), 16) << "the first plug-in has no ELEVATION";

    // Every factory preset sets what applies as it does in the first plug-in, and leaves
    // ELEVATION and EQ where they are.
    headphones.setParam (ids::elevation, 35.0f);
    headphones.setParam (ids::eq, 1.0f);
    for (int preset = 0; preset < gyrix::firstPresets; ++preset)
    {
        speakers.applyPreset (preset);
        headphones.applyPreset (preset);
        for (const auto& id : got)
            if (speakers.hasParameter (id))
                EXPECT_EQ (headphones.apvts.getRawParameterValue (id)->load(), speakers.apvts.getRawParameterValue (id)->load())
                    << gyrix::presets()[static_cast<size_t> (preset)].name << ", " << id;
        EXPECT_EQ (headphones.apvts.getRawParameterValue (ids::elevation)->load(), 35.0f);
        EXPECT_EQ (headphones.apvts.getRawParameterValue (ids::eq)->load(), 1.0f);
        EXPECT_EQ (headphones.getCurrentPreset(), preset);
    }

    // Then the path's own, which the first plug-in does not list: each sets the path, and
    // ELEVATION; EQ stays the user's.
    EXPECT_EQ (headphones.presetCount(), static_cast<int> (gyrix::presets().size()));
    speakers.applyPreset (gyrix::presetIndex ("SLOW ORBIT"));
    speakers.applyPreset (gyrix::presetIndex ("OVERHEAD LOOP"));
    EXPECT_EQ (speakers.getCurrentPreset(), gyrix::presetIndex ("SLOW ORBIT")) << "the first plug-in has no such preset";
    const struct { const char* name; float path, distance, tilt, doppler; } inSpace[] = {
        { "OVERHEAD LOOP", 0.0f, 2.0f, 90.0f, 0.0f }, { "FLY-BY", 2.0f, 1.5f, 0.0f, 1.0f }, { "CLOSE ON THE BEAT", 1.0f, 0.4f, 0.0f, 0.0f },
    };
    for (const auto& p : inSpace)
    {
        headphones.applyPreset (gyrix::presetIndex (p.name));
        EXPECT_EQ (headphones.getCurrentPreset(), gyrix::presetIndex (p.name));
        EXPECT_EQ (headphones.apvts.getRawParameterValue (ids::path)->load(), p.path) << p.name;
        EXPECT_NEAR (headphones.apvts.getRawParameterValue (ids::distance)->load(), p.distance, 0.01f) << p.name;
        EXPECT_EQ (headphones.apvts.getRawParameterValue (ids::tilt)->load(), p.tilt) << p.name;
        EXPECT_EQ (headphones.apvts.getRawParameterValue (ids::doppler)->load(), p.doppler) << p.name;
        EXPECT_EQ (headphones.apvts.getRawParameterValue (ids::eq)->load(), 1.0f) << p.name;
    }
}

TEST (Headphones, SourcesAreHeardOnTheirSideAndAnImpulseComesOutAtTheReportedLatency)
{
    for (const double sampleRate : { 48000.0, 96000.0, 352800.0, 384000.0, 705600.0, 768000.0 })
    {
        Rig<HeadphoneProcessor> rig (sampleRate);
        const auto signal = tone (700.0, 0.5, sampleRate);
        for (const auto& [degrees, rightLouder] : { std::pair (90.0f, true), std::pair (270.0f, false) })
        {
            holdAt (rig.processor, degrees);
            const auto [left, right] = rig.process (signal, signal);
            const double rightMinusLeft = energyDb (right, left.size() / 2) - energyDb (left, left.size() / 2);
            EXPECT_GT (rightLouder ? rightMinusLeft : -rightMinusLeft, 6.0) << sampleRate << " Hz, " << degrees << " degrees";
        }

        // From where the set's sound arrives first, an impulse's first sound (its first sample
        // within 20 dB of its peak) comes out as late as the latency the host is told.
        std::string problem;
        gyrix::MeasuredHead reference (headsets::defaultSet (problem), true, gyrix::MeasuredHead::Equalisation::diffuseField); // as a new instance plays
        reference.prepare (sampleRate);
        const auto& ring = reference.ring();
        const auto [side, ear, first] = gyrix::earliestEar (ring);
        Rig<HeadphoneProcessor> fresh (sampleRate);
        holdAt (fresh.processor, ring.degrees[side]);
        std::vector<float> click (static_cast<size_t> (sampleRate / 4), 0.0f);
        click[1000] = 0.5f;
        const auto [left, right] = fresh.process (click, click);
        const auto& heard = ear == 0 ? left : right;
        const auto sound = gyrix::firstSoundOf (heard.data(), static_cast<int> (heard.size()));
        EXPECT_EQ (rig.processor.getLatencySamples(), reference.latency()) << sampleRate << " Hz";
        EXPECT_NEAR (static_cast<double> (sound - 1000), rig.processor.getLatencySamples(), 1.0) << sampleRate << " Hz";
        EXPECT_GE (rig.processor.getTailLengthSeconds(), ring.taps / sampleRate) << "the tail covers the response";

        // Bypassed, the dry signal keeps the latency.
        juce::AudioBuffer<float> bypassed (2, 4096);
        bypassed.clear();
        bypassed.setSample (0, 100, 1.0f);
        juce::MidiBuffer midi;
        rig.processor.processBlockBypassed (bypassed, midi);
        EXPECT_EQ (bypassed.getSample (0, 100 + rig.processor.getLatencySamples()), 1.0f) << sampleRate << " Hz, bypassed";
    }
}

TEST (Headphones, AStateKeepsItsSetForAMachineWithoutTheFile)
{
    CopiedSet copy;
    const auto moving = [] (juce::AudioProcessor& p) {
        auto& s = dynamic_cast<SpindrellaProcessor&> (p);
        s.setParam (ids::shape, static_cast<float> (gyrix::Shape::Spin));
        s.setParam (ids::sync, 0.0f);
        s.setParam (ids::rate, 1.3f);
        s.setParam (ids::width, 70.0f);
    };
    const auto signalL = tone (440.0, 1.0), signalR = tone (620.0, 1.0);

    Rig<HeadphoneProcessor> a;
    a.processor.loadSofaFile (copy.file);
    a.processor.waitForLoading();
    ASSERT_EQ (a.processor.headInfo().name, "my-head.sofa");
    ASSERT_FALSE (a.processor.headInfo().isDefault);
    moving (a.processor);
    a.processor.reset();
    const auto state = stateOf (a.processor);
    const auto heardThere = a.process (signalL, signalR);
    EXPECT_GT (state.getSize(), 100000u) << "the set travels in the state";

    // Another machine: no file, the state restored before the host prepares, then after.
    ASSERT_TRUE (copy.file.deleteFile());
    for (const bool preparedFirst : { false, true })
    {
        HeadphoneProcessor b;
        b.setPlayConfigDetails (2, 2, rate, block);
        if (preparedFirst)
            b.prepareToPlay (rate, block);
        b.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        if (! preparedFirst)
            b.prepareToPlay (rate, block);
        b.reset();
        EXPECT_EQ (b.headInfo().name, "my-head.sofa");
        EXPECT_FALSE (b.headInfo().isDefault);
        EXPECT_EQ (b.headInfo().problem, "");
        EXPECT_EQ (stateOf (b), state) << "saved again as it came";

        const auto [outL, outR] = processInBlocks (b, signalL, signalR);
        EXPECT_EQ (outL, heardThere.first) << (preparedFirst ? "prepared first" : "restored first") << ": the same sound";
        EXPECT_EQ (outR, heardThere.second);
    }

    // The first plug-in's state opens here too, with the default set.
    SpindrellaProcessor speakers;
    speakers.applyPreset (gyrix::presetIndex ("WALK PAST"));
    const auto theirs = stateOf (speakers);
    HeadphoneProcessor c;
    c.setStateInformation (theirs.getData(), static_cast<int> (theirs.getSize()));
    EXPECT_EQ (c.getCurrentPreset(), gyrix::presetIndex ("WALK PAST"));
    EXPECT_TRUE (c.headInfo().isDefault);
}

TEST (Headphones, AStateOfTheFirstReleaseOpensAtElevationZeroAndIsSavedAgainWithItsKeptSetByteForByte)
{
    juce::MemoryBlock saved;
    ASSERT_TRUE (juce::File (SPINDRELLA_HEADPHONE_STATE_CORPUS_DIR "/small-kept-set.bin").loadFileAsData (saved));
    HeadphoneProcessor p;
    p.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    EXPECT_FALSE (p.headInfo().isDefault);
    EXPECT_EQ (p.headInfo().problem, "");
    EXPECT_EQ (p.apvts.getRawParameterValue (ids::elevation)->load(), 0.0f);

    // Saved again: what it held as it was, its kept set byte for byte, with this version's
    // number, its ELEVATION, its EQ (as measured) and its tracking (off) added.
    const auto before = p.getXmlFromBinary (saved.getData(), static_cast<int> (saved.getSize()));
    const auto again = stateOf (p);
    const auto after = p.getXmlFromBinary (again.getData(), static_cast<int> (again.getSize()));
    ASSERT_NE (before, nullptr);
    ASSERT_NE (after, nullptr);
    EXPECT_EQ (before->getStringAttribute ("pluginVersion"), "1.0.0");
    EXPECT_EQ (after->getStringAttribute ("pluginVersion"), "1.2.0");
    auto* elevation = after->getChildByAttribute ("id", "elevation");
    ASSERT_NE (elevation, nullptr);
    EXPECT_EQ (elevation->getDoubleAttribute ("value", -1.0), 0.0);
    after->removeChildElement (elevation, true);
    auto* eq = after->getChildByAttribute ("id", "eq");
    ASSERT_NE (eq, nullptr);
    EXPECT_EQ (eq->getDoubleAttribute ("value", -1.0), 1.0) << "AS MEASURED: as that release played it";
    after->removeChildElement (eq, true);
    for (const auto& [id, value] : { std::pair ("distance", 1.4), std::pair ("path", 0.0), std::pair ("reach", 3.0), std::pair ("tilt", 0.0),
                                     std::pair ("doppler", 0.0), std::pair ("room", 0.0), std::pair ("roomMix", 100.0) })
    {
        auto* added = after->getChildByAttribute ("id", id);
        ASSERT_NE (added, nullptr) << id;
        EXPECT_NEAR (added->getDoubleAttribute ("value", -1.0), value, 1e-6) << id << ": at the set's distance, on a circle, in no room, as that release played";
        after->removeChildElement (added, true);
    }
    auto* tracking = after->getChildByName ("TRACKING");
    ASSERT_NE (tracking, nullptr);
    EXPECT_FALSE (tracking->getBoolAttribute ("on", true));
    after->removeChildElement (tracking, true);
    after->setAttribute ("pluginVersion", "1.0.0");
    EXPECT_EQ (after->toString(), before->toString());
}

TEST (Headphones, AStateWhoseSetCannotBePlayedOpensWithTheDefaultAndSaysSo)
{
    CopiedSet copy;
    HeadphoneProcessor source;
    source.loadSofaFile (copy.file);
    source.waitForLoading();
    const auto good = source.getXmlFromBinary (stateOf (source).getData(), static_cast<int> (stateOf (source).getSize()));
    ASSERT_NE (good, nullptr);
    juce::MemoryOutputStream kept;
    ASSERT_TRUE (juce::Base64::convertFromBase64 (kept, good->getChildByName ("HEAD")->getAllSubText()));
    const auto bytes = kept.getMemoryBlock();

    const auto changed = [&bytes] (auto change) {
        auto b = bytes;
        change (b);
        return juce::Base64::toBase64 (b.getData(), b.getSize());
    };
    const auto setFloat = [] (juce::MemoryBlock& b, size_t at, float v) { b.copyFrom (&v, static_cast<int> (at), 4); };
    const auto setDouble = [] (juce::MemoryBlock& b, size_t at, double v) { b.copyFrom (&v, static_cast<int> (at), 8); };
    struct Case { const char* what; juce::String text; };
    const Case cases[] = {
        { "not base64", "*** not base64 ***" },
        { "no set at all", "" },
        { "bytes of something else", juce::Base64::toBase64 ("GARBAGE GARBAGE GARBAGE GARBAGE", 31) },
        { "cut short", changed ([] (juce::MemoryBlock& b) { b.setSize (b.getSize() / 2); }) },
        { "a rate of 1 Hz", changed ([&] (juce::MemoryBlock& b) { setDouble (b, 8, 1.0); }) },
        { "a NaN in a response", changed ([&] (juce::MemoryBlock& b) { setFloat (b, 24 + 16 + 40, std::nanf ("")); }) },
        { "a direction that is no number", changed ([&] (juce::MemoryBlock& b) { setFloat (b, 24, INFINITY); }) },
        { "a count beyond its bytes", changed ([] (juce::MemoryBlock& b) { b[20] = 0x7f; }) },
    };
    for (const auto& c : cases)
    {
        auto xml = std::make_unique<juce::XmlElement> (*good);
        auto* head = xml->getChildByName ("HEAD");
        head->deleteAllTextElements();
        head->addTextElement (c.text);
        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary (*xml, state);

        HeadphoneProcessor target;
        target.applyPreset (3);
        EXPECT_TRUE (target.restoreState (state.getData(), static_cast<int> (state.getSize()))) << c.what << ": never refused for its set";
        EXPECT_EQ (target.getCurrentPreset(), good->getIntAttribute ("preset")) << c.what << ": the rest of the state restored";
        const auto info = target.headInfo();
        EXPECT_TRUE (info.isDefault) << c.what;
        EXPECT_TRUE (info.problem.contains ("my-head.sofa") && info.problem.contains ("playing the default set")) << c.what << ": " << info.problem;
        EXPECT_EQ (info.problem.indexOfChar ('\n'), -1) << c.what;
    }
}

TEST (Headphones, ANewSetTakesOverWithoutAClickOrAGap)
{
    CopiedSet copy;
    Rig<HeadphoneProcessor> rig;
    holdAt (rig.processor, 30.0f);
    const auto signal = tone (1000.0, 2.0);
    std::vector<float> outL;
    juce::MidiBuffer midi;
    for (size_t start = 0; start < signal.size(); start += block)
    {
        if (start == 48000 - 48000 % block)
        {
            rig.processor.loadSofaFile (copy.file); // read and prepared on the processor's thread
            rig.processor.waitForLoading();
        }
        const int n = static_cast<int> (std::min<size_t> (block, signal.size() - start));
        juce::AudioBuffer<float> buffer (2, n);
        buffer.copyFrom (0, 0, signal.data() + start, n);
        buffer.copyFrom (1, 0, signal.data() + start, n);
        rig.processor.processBlock (buffer, midi);
        outL.insert (outL.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
    }
    EXPECT_EQ (rig.processor.headInfo().name, "my-head.sofa");

    // Around the swap, every stretch of 2 ms is as loud as the steady tone, within 1.5 dB.
    const double steady = energyDb (outL, 24000, 24096) - 10.0 * std::log10 (96.0);
    double quietest = 0.0;
    for (size_t at = 44000; at + 96 < 60000; at += 96)
        quietest = std::min (quietest, energyDb (outL, at, at + 96) - 10.0 * std::log10 (96.0) - steady);
    EXPECT_GT (quietest, -1.5) << "no gap";
    EXPECT_LT (testing_support::energyAboveDb (outL, 40000, 64000, rate, 6000.0), -80.0) << "no click";
}

TEST (Headphones, AFileThatCannotBePlayedSaysWhyAndKeepsTheSet)
{
    CopiedSet folder;
    const auto text = folder.folder.getChildFile ("notes.sofa");
    ASSERT_TRUE (text.replaceWithText ("this is not SOFA"));
    HeadphoneProcessor p;
    p.loadSofaFile (text);
    p.waitForLoading();
    const auto info = p.headInfo();
    EXPECT_TRUE (info.isDefault);
    EXPECT_EQ (info.name, headsets::defaultSetName());
    EXPECT_TRUE (info.problem.contains ("not a SOFA file")) << info.problem;
    EXPECT_FALSE (info.loading);
}

TEST (Headphones, StatesOfEarlierReleasesPlayAsTheyDidBitForBit)
{
    // 1.0.0's on the plane, 1.1.0's raised to a measured direction of a loaded set or
    // spinning on the plane, tracking on: as they played, with no EQ, path or room.
    for (const auto& kept : first_release_renders::keptStates)
    {
        const auto reference = first_release_renders::read (first_release_renders::referenceFor (kept));
        ASSERT_GT (reference.getNumSamples(), 0) << kept.name;
        const auto now = first_release_renders::render (kept);
        ASSERT_EQ (now.getNumSamples(), reference.getNumSamples()) << kept.name;
        float largest = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < now.getNumSamples(); ++i)
                largest = std::max (largest, std::abs (now.getSample (ch, i) - reference.getSample (ch, i)));
        // The renders were made by the release build (g++). The sanitizers' builds (clang)
        // round a few of the expressions differently, in the last bit of a float (1.1.0's
        // spinning state, 1.5e-8): there, a difference below -120 dB is the compiler's,
        // not the plug-in's. The release build is held to every bit.
#if defined(__clang__)
        EXPECT_LT (largest, 1.0e-6f) << kept.name << ": the largest difference from its release's render";
#else
        EXPECT_EQ (largest, 0.0f) << kept.name << ": the largest difference from its release's render";
#endif
        EXPECT_GT (now.getRMSLevel (0, 0, now.getNumSamples()), 0.01f) << kept.name << ": it sounds";
    }
}

TEST (Headphones, EqChangedWhilePlayingEndsWhereAnInstanceOpenedWithItPlays)
{
    // Played on through each change, an instance sounds, once the crossfade is over, as one
    // restored from its state does, bit for bit; and the two EQs sound apart (the set as
    // measured is 7 to 9 dB down from 125 Hz to 500 Hz).
    juce::Random random (41);
    std::vector<float> noise (static_cast<size_t> (rate * 0.5));
    for (auto& v : noise)
        v = 0.2f * (random.nextFloat() * 2.0f - 1.0f);
    const auto lowBand = [] (const std::vector<float>& s) {
        // 250 Hz and below, one pole: enough to tell a bass 10 dB down.
        std::vector<float> low (s.size());
        float y = 0.0f;
        for (size_t i = 0; i < s.size(); ++i)
            low[i] = y += 0.032f * (s[i] - y);
        return energyDb (low, low.size() / 2);
    };
    Rig<HeadphoneProcessor> playing;
    holdAt (playing.processor, 60.0f);
    playing.process (noise, noise);
    double lastLow = 0.0;
    for (const float eq : { 1.0f, 0.0f })
    {
        SCOPED_TRACE (eq > 0.5f ? "AS MEASURED" : "DIFFUSE FIELD");
        playing.processor.setParam (ids::eq, eq);
        playing.processor.waitForLoading();
        playing.process (noise, noise); // the crossfade, and the old head's tail, gone
        Rig<HeadphoneProcessor> opened;
        const auto state = stateOf (playing.processor);
        opened.processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        opened.processor.waitForLoading();
        opened.process (noise, noise);
        const auto a = playing.process (noise, noise), b = opened.process (noise, noise);
        EXPECT_EQ (a.first, b.first);
        EXPECT_EQ (a.second, b.second);
        const double low = lowBand (a.first);
        if (eq < 0.5f)
            EXPECT_GT (low - lastLow, 3.0) << "equalised, the bass is back";
        lastLow = low;
    }
}

TEST (Headphones, APresetFilesStateLaidOverAProjectGivesWhatTheWindowGivesAndKeepsItsHead)
{
    // A factory preset as hosts list it, laid over a project that plays a set of its own,
    // follows a tracker and has ELEVATION up: what the window's preset box leaves, byte for
    // byte, the set, the tracking and ELEVATION untouched; INIT too.
    CopiedSet copy;
    const auto prepareProject = [&copy] (HeadphoneProcessor& p) {
        p.loadSofaFile (copy.file);
        p.waitForLoading();
        TrackingSettings tracking;
        tracking.port = 9000;
        tracking.flipRoll = true; // kept but not listening: the test opens no port
        p.headTracking().apply (tracking);
        p.setParam (ids::elevation, 25.0f);
        p.setParam (ids::output, -4.0f);
        p.applyPreset (gyrix::presetIndex ("WHIRLPOOL"));
    };
    for (const int index : { SpindrellaProcessor::initPreset, gyrix::presetIndex ("SLOW ORBIT"), gyrix::presetIndex ("STAIRCASE"),
                             gyrix::presetIndex ("TAPE DRIFT") })
    {
        HeadphoneProcessor maker;
        const auto file = maker.factoryPresetState (index);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (file.getData(), static_cast<int> (file.getSize()));
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getChildByName ("HEAD"), nullptr);
        EXPECT_EQ (xml->getChildByName ("TRACKING"), nullptr);
        EXPECT_EQ (xml->getChildByAttribute ("id", "elevation") != nullptr, index == SpindrellaProcessor::initPreset);

        HeadphoneProcessor byWindow, byFile;
        prepareProject (byWindow);
        prepareProject (byFile);
        chooseInTheWindow (byWindow, index);
        byFile.setStateInformation (file.getData(), static_cast<int> (file.getSize()));
        EXPECT_EQ (stateOf (byFile), stateOf (byWindow)) << index;
        EXPECT_EQ (byFile.headInfo().name, "my-head.sofa");
        EXPECT_TRUE (byFile.headTracking().settings().flipRoll);
    }
}

#ifdef SPINDRELLA_PRESETS_DIR
TEST (Headphones, TheFilesTheBuildShipsHoldThesePresetStates)
{
    expectTheShippedPresetsHoldTheirStates (HeadphoneProcessor(), juce::File (SPINDRELLA_PRESETS_DIR "/SpindrellaHeadphones"));
}
#endif
