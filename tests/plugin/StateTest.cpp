#include "AllocationCounter.h"
#include "ProcessorFixtures.h"

#include "CurveGenerators.h"
#include "Presets.h"

#include <random>

namespace
{
juce::MemoryBlock stateOf (SpindrellaProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void restore (SpindrellaProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
}

/** A saved state's bytes as text, so that a failed comparison shows where they differ. */
std::string textOf (const juce::MemoryBlock& block)
{
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

juce::MemoryBlock blockOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

/** A "draw" text for the given floats, in the framework's own encoding. */
juce::String drawText (const std::vector<float>& values)
{
    juce::MemoryBlock block (values.data(), values.size() * sizeof (float));
    return block.toBase64Encoding();
}

std::vector<float> allParameterValues (SpindrellaProcessor& p)
{
    std::vector<float> v;
    for (const auto* definition : p.parameterDefinitions())
        v.push_back (p.apvts.getRawParameterValue (definition->id)->load());
    return v;
}

void expectSaneState (SpindrellaProcessor& p)
{
    for (const auto* held : p.parameterDefinitions())
    {
        const auto& definition = *held;
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (p.apvts.getParameter (definition.id));
        const float plain = p.apvts.getRawParameterValue (definition.id)->load();
        ASSERT_TRUE (std::isfinite (plain)) << definition.id;
        ASSERT_GE (plain, param->getNormalisableRange().start) << definition.id;
        ASSERT_LE (plain, param->getNormalisableRange().end) << definition.id;
    }
    for (float v : curveOf (p))
    {
        ASSERT_TRUE (std::isfinite (v));
        ASSERT_GE (v, -1.0f);
        ASSERT_LE (v, 1.0f);
    }
    ASSERT_GE (p.getCurrentPreset(), SpindrellaProcessor::initPreset);
    ASSERT_LT (p.getCurrentPreset(), static_cast<int> (gyrix::presets().size()));
    ASSERT_FALSE (p.isApplyingPreset());
}

/** This version's fixtures. */
juce::File fixture (const char* name)
{
    return juce::File (SPINDRELLA_FIXTURES_DIR).getChildFile (SpindrellaProcessor::pluginVersion).getChildFile (name);
}

/** Every version's fixture folder, oldest first. */
juce::Array<juce::File> fixtureVersions()
{
    auto folders = juce::File (SPINDRELLA_FIXTURES_DIR).findChildFiles (juce::File::findDirectories, false);
    folders.sort();
    return folders;
}
} // namespace

TEST (State, AFreshInstanceSavesItsDefaultsInTheBinaryXmlBlock)
{
    SpindrellaProcessor p;
    const auto block = stateOf (p);
    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (bytes), 4), "VC2!");
    const uint32_t length = juce::ByteOrder::littleEndianInt (bytes + 4);
    EXPECT_EQ (length, block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const std::string text (reinterpret_cast<const char*> (bytes + 8), length);
    EXPECT_EQ (text.find ('\n'), std::string::npos) << "single line";
    EXPECT_EQ (text.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);

    const auto xml = xmlOf (block);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "SPINDRELLA");
    ASSERT_EQ (xml->getNumAttributes(), 3);
    EXPECT_EQ (xml->getAttributeName (0), "draw");
    EXPECT_EQ (xml->getAttributeName (1), "preset");
    EXPECT_EQ (xml->getAttributeName (2), "pluginVersion");
    EXPECT_EQ (xml->getStringAttribute ("draw"), "512." + juce::String::repeatedString (".", 683));
    EXPECT_EQ (xml->getStringAttribute ("preset"), "-2");
    EXPECT_EQ (xml->getStringAttribute ("pluginVersion"), SpindrellaProcessor::pluginVersion);

    EXPECT_EQ (xml->getNumChildElements(), 16);
    for (const auto* held : p.parameterDefinitions())
    {
        const auto& definition = *held;
        const auto* child = xml->getChildByAttribute ("id", definition.id);
        ASSERT_NE (child, nullptr) << definition.id;
        EXPECT_EQ (child->getTagName(), "PARAM");
        auto* param = p.apvts.getParameter (definition.id);
        EXPECT_FLOAT_EQ (static_cast<float> (child->getDoubleAttribute ("value")), param->convertFrom0to1 (param->getDefaultValue())) << definition.id;
    }
}

TEST (State, ThisVersionsFreshStateIsItsFixture)
{
    juce::MemoryBlock fresh;
    ASSERT_TRUE (fixture ("state-fresh.bin").loadFileAsData (fresh)) << "run make_state_fixtures for a new version";
    SpindrellaProcessor untouched;
    EXPECT_EQ (stateOf (untouched), fresh) << "a fresh instance still saves exactly these bytes";
}

TEST (State, StatesSavedByEveryVersionStillLoadTheSameWay)
{
    // Users' projects hold these bytes: a fresh instance, a preset, a hand-drawn curve,
    // as each version saved them. Every version's folder must keep loading.
    const auto versions = fixtureVersions();
    ASSERT_FALSE (versions.isEmpty());
    for (const auto& folder : versions)
    {
        SCOPED_TRACE (folder.getFileName().toStdString());
        juce::MemoryBlock fresh, preset, drawn;
        ASSERT_TRUE (folder.getChildFile ("state-fresh.bin").loadFileAsData (fresh));
        ASSERT_TRUE (folder.getChildFile ("state-preset-walk-past.bin").loadFileAsData (preset));
        ASSERT_TRUE (folder.getChildFile ("state-hand-drawn.bin").loadFileAsData (drawn));

        // The promise: an old project loads to the same values. (How this version then saves
        // them is its own business: a new parameter would add a child.)
        SpindrellaProcessor untouched, opened;
        restore (opened, fresh);
        EXPECT_EQ (allParameterValues (opened), allParameterValues (untouched));
        EXPECT_EQ (curveOf (opened), curveOf (untouched));
        EXPECT_EQ (opened.getCurrentPreset(), SpindrellaProcessor::initPreset);

        SpindrellaProcessor a;
        restore (a, preset);
        EXPECT_EQ (a.getCurrentPreset(), gyrix::presetIndex ("WALK PAST"));
        std::array<float, 128> walkPast {};
        gyrix::generateCurve (gyrix::curveNumber ("WALK PAST"), walkPast.data());
        EXPECT_EQ (curveOf (a), walkPast);
        EXPECT_FLOAT_EQ (a.apvts.getRawParameterValue (ids::shape)->load(), static_cast<float> (gyrix::Shape::Draw));
        EXPECT_FLOAT_EQ (a.apvts.getRawParameterValue (ids::depth)->load(), 80.0f);
        EXPECT_FLOAT_EQ (a.apvts.getRawParameterValue (ids::output)->load(), -3.5f);

        SpindrellaProcessor b;
        restore (b, drawn);
        EXPECT_EQ (b.getCurrentPreset(), SpindrellaProcessor::customPreset);
        for (size_t i = 0; i < 128; ++i)
            EXPECT_FLOAT_EQ (b.drawTable[i].load(), std::sin (static_cast<float> (i) * 0.1f) * 0.9f) << i;
        EXPECT_FLOAT_EQ (b.apvts.getRawParameterValue (ids::angle)->load(), 237.5f);
        EXPECT_FLOAT_EQ (b.apvts.getRawParameterValue (ids::monoSafe)->load(), 0.0f);
        EXPECT_FLOAT_EQ (b.apvts.getRawParameterValue (ids::drawStep)->load(), 1.0f);
    }

    // This version's states round-trip exactly: reopened, each saves the same bytes again.
    for (const char* name : { "state-fresh.bin", "state-preset-walk-past.bin", "state-hand-drawn.bin" })
    {
        juce::MemoryBlock saved;
        ASSERT_TRUE (fixture (name).loadFileAsData (saved));
        SpindrellaProcessor reopened;
        restore (reopened, saved);
        EXPECT_EQ (textOf (stateOf (reopened)), textOf (saved)) << name;
    }
}

TEST (State, RoundTripRestoresParametersCurveAndPreset)
{
    SpindrellaProcessor source;
    source.applyPreset (gyrix::presetIndex ("WHIRLPOOL"));
    source.setParam (ids::output, 4.2f);
    source.setParam (ids::rate, 7.31f);
    source.drawTable[5].store (-0.25f);
    source.drawTable[127].store (1.0f);
    source.drawLaneEdited();

    SpindrellaProcessor target;
    target.applyPreset (gyrix::presetIndex ("HELICOPTER"));
    restore (target, stateOf (source));
    EXPECT_EQ (allParameterValues (target), allParameterValues (source));
    EXPECT_EQ (curveOf (target), curveOf (source));
    EXPECT_EQ (target.getCurrentPreset(), SpindrellaProcessor::customPreset);
    EXPECT_EQ (stateOf (target), stateOf (source)) << "saving a restored state gives the same bytes";

    SpindrellaProcessor walk;
    walk.applyPreset (gyrix::presetIndex ("WALK PAST"));
    SpindrellaProcessor reopened;
    restore (reopened, stateOf (walk));
    EXPECT_EQ (reopened.getCurrentPreset(), gyrix::presetIndex ("WALK PAST"));
    EXPECT_EQ (curveOf (reopened), curveOf (walk));
}

TEST (State, RestoringDoesNotMarkCustom)
{
    struct WatchingListener final : juce::AudioProcessorValueTreeState::Listener
    {
        explicit WatchingListener (SpindrellaProcessor& p) : processor (p) {}
        void parameterChanged (const juce::String&, float) override
        {
            ++calls;
            sawApplying = sawApplying && processor.isApplyingPreset();
        }
        SpindrellaProcessor& processor;
        int calls = 0;
        bool sawApplying = true;
    };

    SpindrellaProcessor source;
    source.applyPreset (gyrix::presetIndex ("PANIC ROOM"));
    const auto saved = stateOf (source);

    SpindrellaProcessor target;
    WatchingListener watcher (target);
    target.apvts.addParameterListener (ids::shape, &watcher);
    restore (target, saved);
    target.apvts.removeParameterListener (ids::shape, &watcher);

    EXPECT_GT (watcher.calls, 0);
    EXPECT_TRUE (watcher.sawApplying) << "parameter changes during a restore happen under applyingPreset";
    EXPECT_EQ (target.getCurrentPreset(), gyrix::presetIndex ("PANIC ROOM"));
    EXPECT_FALSE (target.isApplyingPreset());
}

TEST (State, DrawAttributeRules)
{
    struct Case { const char* what; juce::String draw; bool replaces; std::vector<float> expected; };
    std::vector<float> mixed (128, 0.25f);
    mixed[0] = 3.5f;
    mixed[1] = -7.0f;
    mixed[2] = std::numeric_limits<float>::quiet_NaN();
    mixed[3] = std::numeric_limits<float>::infinity();
    std::vector<float> expectedMixed (128, 0.25f);
    expectedMixed[0] = 1.0f;
    expectedMixed[1] = -1.0f;
    expectedMixed[2] = 0.0f;
    expectedMixed[3] = 0.0f;

    const Case cases[] = {
        { "clamped and cleaned", drawText (mixed), true, expectedMixed },
        { "511 bytes", juce::MemoryBlock (511, true).toBase64Encoding(), false, {} },
        { "513 bytes", juce::MemoryBlock (513, true).toBase64Encoding(), false, {} },
        { "not encoded", "hello", false, {} },
        { "empty", "", false, {} },
        { "forged size", "4000000000." + juce::String::repeatedString ("A", 700), false, {} },
        { "negative size", "-512." + juce::String::repeatedString ("A", 683), false, {} },
    };
    for (const auto& c : cases)
    {
        SpindrellaProcessor source;
        auto xml = xmlOf (stateOf (source));
        xml->setAttribute ("draw", c.draw);
        xml->setAttribute ("preset", gyrix::presetIndex ("BEHIND YOU"));

        SpindrellaProcessor target;
        target.setDrawGenerator (gyrix::curveNumber ("SINE"));
        const auto before = curveOf (target);
        const auto block = blockOf (*xml);
        testing_support::AllocationScope scope;
        restore (target, block);
        // A forged byte count must never size a buffer: nothing much larger than the state itself.
        EXPECT_LT (scope.largest(), 4 * block.getSize() + 65536) << c.what << ": the largest single allocation";

        if (c.replaces)
            for (size_t i = 0; i < 128; ++i)
                EXPECT_EQ (target.drawTable[i].load(), c.expected[i]) << c.what << ", entry " << i;
        else
            EXPECT_EQ (curveOf (target), before) << c.what;
        EXPECT_EQ (target.getCurrentPreset(), gyrix::presetIndex ("BEHIND YOU")) << c.what << ": the rest still restores";
    }

    // No "draw" at all leaves the curve too.
    SpindrellaProcessor source;
    auto xml = xmlOf (stateOf (source));
    xml->removeAttribute ("draw");
    SpindrellaProcessor target;
    target.setDrawGenerator (gyrix::curveNumber ("BOUNCE"));
    const auto before = curveOf (target);
    restore (target, blockOf (*xml));
    EXPECT_EQ (curveOf (target), before);
}

TEST (State, PresetAttributeRules)
{
    struct Case { juce::String value; bool present; int expected; };
    // The attribute holds the preset's index, or the sentinels of INIT (-2) and CUSTOM (-1).
    constexpr int init = SpindrellaProcessor::initPreset, custom = SpindrellaProcessor::customPreset;
    const Case cases[] = { { "-2", true, init }, { "19", true, gyrix::presetIndex ("PANIC ROOM") },
                           { "0", true, gyrix::presetIndex ("SLOW ORBIT") }, { "20", true, custom },
                           { "-3", true, custom }, { "", false, custom }, { "999999999999", true, custom } };
    for (const auto& c : cases)
    {
        SpindrellaProcessor source;
        auto xml = xmlOf (stateOf (source));
        if (c.present)
            xml->setAttribute ("preset", c.value);
        else
            xml->removeAttribute ("preset");
        SpindrellaProcessor target;
        target.applyPreset (gyrix::presetIndex ("OVER SHOULDER"));
        restore (target, blockOf (*xml));
        EXPECT_EQ (target.getCurrentPreset(), c.expected) << "\"" << c.value << "\"";
    }
}

TEST (State, MissingOrBrokenParametersTakeTheirDefaults)
{
    SpindrellaProcessor source;
    source.setParam (ids::angle, 200.0f);
    auto xml = xmlOf (stateOf (source));
    xml->removeChildElement (xml->getChildByAttribute ("id", ids::monoSafe), true);
    xml->removeChildElement (xml->getChildByAttribute ("id", ids::width), true);
    xml->getChildByAttribute ("id", ids::depth)->setAttribute ("value", "nan");
    xml->getChildByAttribute ("id", ids::mix)->setAttribute ("value", "inf");
    xml->getChildByAttribute ("id", ids::rate)->setAttribute ("value", "1e30");
    // Exponents no number type holds: read as infinities, never as a wrapped integer.
    xml->getChildByAttribute ("id", ids::smooth)->setAttribute ("value", "-1e3899952316284");
    xml->getChildByAttribute ("id", ids::phase)->setAttribute ("value", "1e99999999999999999999");
    xml->removeAttribute ("pluginVersion");

    SpindrellaProcessor target;
    target.setParam (ids::monoSafe, 0.0f);
    target.setParam (ids::width, 20.0f);
    target.setParam (ids::depth, 10.0f);
    target.setParam (ids::mix, 10.0f);
    target.setParam (ids::smooth, 100.0f);
    target.setParam (ids::phase, 30.0f);
    restore (target, blockOf (*xml));

    EXPECT_FLOAT_EQ (target.apvts.getRawParameterValue (ids::monoSafe)->load(), 1.0f);
    EXPECT_FLOAT_EQ (target.apvts.getRawParameterValue (ids::width)->load(), 180.0f);
    EXPECT_FLOAT_EQ (target.apvts.getRawParameterValue (ids::depth)->load(), 50.0f);
    EXPECT_FLOAT_EQ (target.apvts.getRawParameterValue (ids::mix)->load(), 100.0f);
    EXPECT_FLOAT_EQ (target.apvts.getRawParameterValue (ids::rate)->load(), 20.0f) << "clamped to the range";
    EXPECT_FLOAT_EQ (target.apvts.getRawParameterValue (ids::smooth)->load(), 8.0f);
    EXPECT_FLOAT_EQ (target.apvts.getRawParameterValue (ids::phase)->load(), 0.0f);
    EXPECT_FLOAT_EQ (target.apvts.getRawParameterValue (ids::angle)->load(), 200.0f);
    expectSaneState (target);
}

TEST (State, ForeignOrBrokenBlocksChangeNothing)
{
    SpindrellaProcessor target;
    target.applyPreset (gyrix::presetIndex ("FIGURE 8"));
    target.setParam (ids::output, -2.0f);
    target.drawTable[9].store (0.75f);
    const int presetBefore = target.getCurrentPreset();
    const auto before = stateOf (target);

    juce::XmlElement other ("SOMETHINGELSE");
    other.setAttribute ("preset", 3);
    const auto otherBlock = blockOf (other);
    const uint8_t eight[8] = { 'V', 'C', '2', '!', 0, 0, 0, 0 };
    const juce::String notXml = "VC2!this is not xml";

    target.setStateInformation (eight, 8);
    target.setStateInformation (otherBlock.getData(), static_cast<int> (otherBlock.getSize()));
    target.setStateInformation (notXml.toRawUTF8(), static_cast<int> (notXml.getNumBytesAsUTF8()));
    target.setStateInformation (nullptr, 0);
    target.setStateInformation (before.getData(), -5);
    target.setStateInformation (before.getData(), 7);
    // Text on which the framework's parser once read past the block or looped forever:
    // a lead byte at the end, lead bytes without continuation bytes, and a processing
    // instruction followed by text inside an element; and elements nested 50 000 deep, on
    // which it ran out of stack.
    using namespace std::string_literals;
    const auto nesting = "<SPINDRELLA preset=\"3\">"s + juce::String::repeatedString ("<PARAM>", 50000).toStdString() + "</SPINDRELLA>";
    const auto nestingSize = static_cast<uint32_t> (nesting.size() + 1);
    for (const auto& trap : { "VC2!\x35\x05\x00\x00<SPINDRELLA preset=\"3\">\xff"s,
                              "VC2!\x35\x05\x00\x00<?\xda\xda\xda\xda\xda\xda\xda\xda\xda\xda\xda\xda\xda\xda\xda\xda\xda?>"s,
                              "VC2!\x40\x00\x00\x00<SPINDRELLA preset=\"3\">x<?p?>y</SPINDRELLA>"s,
                              "VC2!"s + std::string (reinterpret_cast<const char*> (&nestingSize), 4) + nesting + '\0' })
        target.setStateInformation (trap.data(), static_cast<int> (trap.size()));
    EXPECT_EQ (stateOf (target), before);
    EXPECT_EQ (target.getCurrentPreset(), presetBefore);

    // The root tag is compared without regard to case; well-formed UTF-8 of every length passes.
    auto xml = xmlOf (before);
    xml->setTagName ("spindrella");
    xml->setAttribute ("note", juce::String (juce::CharPointer_UTF8 ("\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xa7")));
    xml->setAttribute ("preset", gyrix::presetIndex ("STROBE"));
    restore (target, blockOf (*xml));
    EXPECT_EQ (target.getCurrentPreset(), gyrix::presetIndex ("STROBE"));
    EXPECT_EQ (xmlOf (stateOf (target))->getTagName(), "SPINDRELLA"); // saved in our own spelling
}

TEST (State, SavesOnlyItsOwnRootAttributesWhateverWasRestored)
{
    // A state saved by hand: these values, this curve, CUSTOM.
    SpindrellaProcessor byHand;
    byHand.applyPreset (gyrix::presetIndex ("STAIRCASE"));
    byHand.setParam (ids::angle, 135.0f);
    byHand.setParam (ids::rate, 1.25f);
    byHand.drawTable[3].store (0.5f);
    byHand.drawLaneEdited();
    const auto expected = stateOf (byHand);
    const auto ours = xmlOf (expected);

    /** Our element with its attributes replaced by these, in this order, and its children. */
    const auto withRootAttributes = [&ours] (const std::vector<std::pair<const char*, juce::String>>& attributes) {
        juce::XmlElement root (ours->getTagName());
        for (const auto& [name, value] : attributes)
            root.setAttribute (name, value == "ours" ? ours->getStringAttribute (name) : value);
        for (const auto* child : ours->getChildIterator())
            root.addChildElement (new juce::XmlElement (*child));
        return blockOf (root);
    };

    struct Case { const char* what; juce::MemoryBlock block; };
    const Case cases[] = {
        { "a foreign attribute first", withRootAttributes ({ { "value", " draw=" }, { "draw", "ours" }, { "preset", "ours" }, { "pluginVersion", "ours" } }) },
        { "a foreign attribute last", withRootAttributes ({ { "draw", "ours" }, { "preset", "ours" }, { "pluginVersion", "ours" }, { "note", "x" } }) },
        { "ours in another order", withRootAttributes ({ { "pluginVersion", "ours" }, { "preset", "ours" }, { "draw", "ours" } }) },
        { "a parameter's name and value on the root", withRootAttributes ({ { "id", "angle" }, { "value", "3" }, { "draw", "ours" }, { "preset", "ours" } }) },
    };
    for (const auto& c : cases)
    {
        SpindrellaProcessor target;
        target.applyPreset (gyrix::presetIndex ("HELICOPTER"));
        restore (target, c.block);
        EXPECT_EQ (allParameterValues (target), allParameterValues (byHand)) << c.what;
        EXPECT_EQ (textOf (stateOf (target)), textOf (expected)) << c.what << ": saved as a state set by hand";
    }

    // A state a fuzzer found: one foreign root attribute whose value holds our own
    // attribute's name, then text the parser stops at. It holds no parameters, no curve
    // and no preset, so it restores every default, keeps the flat curve and marks CUSTOM.
    juce::MemoryBlock found;
    ASSERT_TRUE (juce::File (SPINDRELLA_STATE_CORPUS_DIR).getChildFile ("foreign-root-attribute.bin").loadFileAsData (found));
    SpindrellaProcessor reopened;
    restore (reopened, found);
    SpindrellaProcessor sameByHand;
    sameByHand.drawLaneEdited();
    EXPECT_EQ (textOf (stateOf (reopened)), textOf (stateOf (sameByHand)));
}

TEST (State, SurvivesManyHostileBlocks)
{
    SpindrellaProcessor source;
    source.applyPreset (gyrix::presetIndex ("STAIRCASE"));
    const auto valid = stateOf (source);
    const auto validXml = xmlOf (valid);

    std::mt19937 random (20261216);
    auto randomText = [&random] (int maxLength) {
        const char* alphabet = "0123456789.-+eEnaifNAIF ABCxyz<>&\"'=/";
        juce::String s;
        const int n = static_cast<int> (random() % static_cast<unsigned> (maxLength + 1));
        for (int i = 0; i < n; ++i)
            s += juce::String::charToString (alphabet[random() % 37]);
        return s;
    };

    SpindrellaProcessor target;
    for (int round = 0; round < 1500; ++round)
    {
        juce::MemoryBlock block;
        switch (round % 5)
        {
            case 0: // random bytes, sometimes behind a valid header
            {
                block.setSize (random() % 600, true);
                for (size_t i = 0; i < block.getSize(); ++i)
                    block[i] = static_cast<char> (random());
                if (round % 2 == 0 && block.getSize() > 8)
                    std::memcpy (block.getData(), valid.getData(), 8);
                break;
            }
            case 1: // truncated, or whole with a length field that lies
            {
                block = valid;
                if (round % 3 == 0)
                {
                    const uint32_t lie = round % 2 == 0 ? static_cast<uint32_t> (random()) : static_cast<uint32_t> (valid.getSize() - 9 + random() % 64 - 32);
                    const auto littleEndian = juce::ByteOrder::swapIfBigEndian (lie);
                    std::memcpy (static_cast<char*> (block.getData()) + 4, &littleEndian, 4);
                }
                else
                {
                    block.setSize (random() % valid.getSize());
                }
                break;
            }
            case 2: // valid XML with wrong types everywhere
            {
                auto xml = std::make_unique<juce::XmlElement> (*validXml);
                xml->setAttribute ("preset", randomText (12));
                xml->setAttribute ("draw", randomText (900));
                for (auto* child : xml->getChildIterator())
                    if (random() % 3 == 0)
                        child->setAttribute ("value", randomText (10));
                block = blockOf (*xml);
                break;
            }
            case 3: // huge texts
            {
                auto xml = std::make_unique<juce::XmlElement> (*validXml);
                xml->setAttribute ("draw", juce::String (random()) + "." + juce::String::repeatedString ("zZ9+", 20000));
                xml->setAttribute ("preset", juce::String::repeatedString ("9", 5000));
                block = blockOf (*xml);
                break;
            }
            default: // structural damage: children removed, renamed, duplicated, nested
            {
                auto xml = std::make_unique<juce::XmlElement> (*validXml);
                if (auto* child = xml->getChildElement (static_cast<int> (random() % 16)))
                    child->setTagName ("NOTPARAM");
                if (auto* child = xml->getChildElement (static_cast<int> (random() % 16)))
                    child->setAttribute ("id", randomText (8));
                xml->addChildElement (new juce::XmlElement (*xml->getChildElement (0)));
                xml->getChildElement (1)->addChildElement (new juce::XmlElement ("PARAM"));
                block = blockOf (*xml);
                break;
            }
        }
        target.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
        ASSERT_NO_FATAL_FAILURE (expectSaneState (target)) << "round " << round;
    }

    restore (target, valid);
    EXPECT_EQ (allParameterValues (target), allParameterValues (source)) << "still restores properly afterwards";
    EXPECT_EQ (curveOf (target), curveOf (source));
}
