// What a confused or broken host can hand the built bundle: corrupted project data,
// hostile saved values, NaN automation and absurd song positions. None of it may crash
// the host, stick in the plug-in or come back out in the next saved project.

#include "HostedPlugin.h"
#include "TransportPlayHead.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

using namespace hosted;

namespace
{
// The tests hand the hosted plug-in bad input and then judge it by what it saves or plays next.
// State tests take a saved host state apart with componentStateIn or pluginBlockIn, forge part of
// it, wrap it with hostStateFor and restore it, then compare the saved text before and after. The
// automation test starts from loadEdited and sends its values either through the hosting's
// parameters or, with vstIdOf, ParameterChangeList and flushParameterChanges, straight to the VST3
// component. The song position test listens to the audio instead, since a stuck motion shows up
// there.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

/** A host's parameter changes for one process call: one point per parameter. */
class ParameterChangeList final : public Steinberg::Vst::IParameterChanges
{
public:
    // Fill the list before the process call: growing the vector can move the queues that
    // getParameterData has handed out. A repeated id makes a second queue, not a second point.
    void add (Steinberg::Vst::ParamID id, double value) { queues.push_back ({ id, value }); }

    Steinberg::int32 PLUGIN_API getParameterCount() override { return static_cast<Steinberg::int32> (queues.size()); }

    // The pointer stays owned by the list, and an index outside it gives null.
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override
    {
        return index >= 0 && index < getParameterCount() ? &queues[static_cast<size_t> (index)] : nullptr;
    }

    // The list is input for the plug-in, so it takes no new queues from it; null says none was
    // made.
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID&, Steinberg::int32&) override
    {
        return nullptr;
    }

    // Offers no interface, not even its own. The pointer is cleared first because the COM
    // convention wants null on failure.
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; } // lives on the test's stack
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    // One parameter's change. The value is kept as given, unclamped, so NaN and infinity reach the
    // plug-in unaltered.
    struct Queue final : Steinberg::Vst::IParamValueQueue
    {
        Queue (Steinberg::Vst::ParamID i, double v) : id (i), value (v) {}

        Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        Steinberg::int32 PLUGIN_API getPointCount() override { return 1; }
        // The single point sits at offset 0, which suits a call with no samples. For another index
        // the outputs stay untouched.
        Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& offset, Steinberg::Vst::ParamValue& v) override
        {
            if (index != 0)
                return Steinberg::kInvalidArgument;
            offset = 0;
            v = value;
            return Steinberg::kResultTrue;
        }
        Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32, Steinberg::Vst::ParamValue, Steinberg::int32&) override
        {
            return Steinberg::kResultFalse;
        }
        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override
        {
            *obj = nullptr;
            return Steinberg::kNoInterface;
        }
        // The vector owns the queues, so a release must not delete one; the constant count keeps
        // callers from ending its life.
        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }

        Steinberg::Vst::ParamID id;
        double value;
    };
    std::vector<Queue> queues;
};

// Asks the hosted instance for its VST3 component through JUCE's visitor. An instance of another
// format does not call visitVST3Client, so the result stays null. The pointer is borrowed: no
// reference is added here and none is released by the caller.
Steinberg::Vst::IComponent* componentOf (juce::AudioPluginInstance& p)
{
    struct Visitor final : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;
    p.getExtensions (visitor);
    return visitor.component;
}

/** A process call that only delivers parameter changes, as hosts flush automation. */
bool flushParameterChanges (juce::AudioPluginInstance& p, ParameterChangeList& changes)
{
    auto* component = componentOf (p);
    if (component == nullptr)
        return false;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    // Success adds a reference to the processor, which the release after the call gives back.
    if (component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor)) != Steinberg::kResultOk)
        return false;

    // The structure starts out with no buses and null pointers, so only the fields for a flush
    // need setting.
    Steinberg::Vst::ProcessData data;
    data.processMode = Steinberg::Vst::kRealtime;
    data.symbolicSampleSize = Steinberg::Vst::kSample32;
    // Zero samples makes this a flush: the plug-in takes the parameter changes and has no audio to
    // read or write.
    data.numSamples = 0;
    data.inputParameterChanges = &changes;
    const auto result = processor->process (data);
    processor->release();
    return result == Steinberg::kResultOk;
}

// The hosting gives the id as decimal text. It is read as a 64-bit number because VST3 ids are
// unsigned 32-bit: 3000000000 would not fit an int. A parameter that is not a hosted one gives 0.
Steinberg::Vst::ParamID vstIdOf (juce::AudioProcessorParameter& param)
{
    auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (&param);
    return hosted != nullptr ? static_cast<Steinberg::Vst::ParamID> (hosted->getParameterID().getLargeIntValue()) : 0;
}

/** An instance with every one of its sixteen parameters away from its default. */
std::unique_ptr<juce::AudioPluginInstance> loadEdited()
{
    auto p = load();
    // Even indices go to 0.75 and odd ones to 0.25, so a restore that fell back to the defaults
    // would change the saved text. A failed load is passed on as null for the test to assert.
    if (p != nullptr)
        for (int i = 0; i < 16; ++i)
            p->getParameters()[i]->setValueNotifyingHost (i % 2 == 0 ? 0.75f : 0.25f);
    return p;
}

// The louder of the two channels, so that sound moved fully to one side does not count as silence.
// The buffer needs two channels.
float rms (const juce::AudioBuffer<float>& b)
{
    return std::max (b.getRMSLevel (0, 0, b.getNumSamples()), b.getRMSLevel (1, 0, b.getNumSamples()));
}
} // namespace

TEST (HostTriggeredFaults, CorruptedTrailerSizeIsRejectedWithoutChangingAnything)
{
    auto p = loadEdited();
    ASSERT_NE (p, nullptr);
    const auto saved = saveState (*p);
    const auto component = componentStateIn (saved);
    const size_t trailer = 8 + 15; // the private data's size, then "JUCEPrivateData"
    // Keeps the eight-byte write below inside the block.
    ASSERT_GT (component.getSize(), trailer + 8);
    // Without the tag at the very end, the forged size would land on other bytes and the test
    // would prove nothing.
    ASSERT_EQ (juce::String (static_cast<const char*> (component.getData()) + component.getSize() - 15, 15), "JUCEPrivateData");

    // Sizes from absurd to one byte more than the block can hold.
    const uint64_t total = component.getSize();
    // Read as signed 64-bit numbers, the first is -1 and the second the most negative value, so a
    // check against the upper limit alone would let both pass. The fourth claims the whole block,
    // trailer included.
    const uint64_t forgedSizes[] = { ~uint64_t {}, uint64_t { 1 } << 63, 0xFFFFFFFFu, total, total - 38 };
    for (const auto forged : forgedSizes)
    {
        // Each round starts from the intact copy, so the size is the one thing wrong in it.
        auto corrupt = component;
        const auto littleEndian = juce::ByteOrder::swapIfBigEndian (forged);
        // The size field begins 23 bytes before the end, just ahead of the tag: in a 500-byte
        // block it fills bytes 477 to 484.
        std::memcpy (static_cast<char*> (corrupt.getData()) + component.getSize() - trailer, &littleEndian, 8);
        restoreState (*p, hostStateFor (corrupt));
        EXPECT_EQ (pluginStateText (saveState (*p)), pluginStateText (saved)) << "forged size " << forged;
    }

    // A block that is nothing but a trailer too short to hold its own frame.
    juce::MemoryBlock stub (8, true);
    // Together 23 bytes: a size of zero and the tag, with no component data before them.
    stub.append ("JUCEPrivateData", 15);
    restoreState (*p, hostStateFor (stub));
    EXPECT_EQ (pluginStateText (saveState (*p)), pluginStateText (saved));

    // The intact block still restores, into a fresh instance.
    auto fresh = load();
    // A fresh instance stands at its defaults, so the edited values can come from the restore
    // alone.
    ASSERT_NE (fresh, nullptr);
    restoreState (*fresh, saved);
    EXPECT_EQ (pluginStateText (saveState (*fresh)), pluginStateText (saved));
}

TEST (HostTriggeredFaults, ForgedPrivateDataCannotExhaustMemoryOrStack)
{
    auto p = loadEdited();
    ASSERT_NE (p, nullptr);
    const auto saved = saveState (*p);
    const auto pluginBlock = pluginBlockIn (saved);
    // The block's frame takes nine bytes: a four-byte tag, a four-byte length and a closing zero.
    // Anything above that is content.
    ASSERT_GT (pluginBlock.getSize(), 9u);

    // The private data is a binary value tree: a type, properties, then children.
    const auto forge = [] (auto&& write) {
        juce::MemoryOutputStream out;
        write (out);
        return out.getMemoryBlock();
    };
    // Writes the tree's type, a count of one property and its name, then stops. The caller goes on
    // with the value, so its forgery breaks off inside a property the reader has already begun.
    const auto bypassProperty = [] (juce::MemoryOutputStream& out) {
        out.writeString ("JUCEPrivateData");
        out.writeCompressedInt (1);
        out.writeString ("Bypass");
    };
    // The first three promise up to 0x7fffffff items, about two billion, with next to nothing
    // behind them; memory reserved from the count before reading would be huge. In the array
    // count, the value's length of 6 is honest: one type byte and five for the packed number.
    const juce::MemoryBlock forgeries[] = {
        forge ([] (auto& out) { out.writeString ("X"); out.writeCompressedInt (0); out.writeCompressedInt (0x73737374); }),
        forge ([&] (auto& out) { bypassProperty (out); out.writeCompressedInt (6); out.writeByte (7); out.writeCompressedInt (0x7fffffff); }),
        forge ([&] (auto& out) { bypassProperty (out); out.writeCompressedInt (0x7fffffff); out.writeByte (8); }),
        forge ([] (auto& out) {
            // Every level claims one child and the next level is that child, so a reader that
            // calls itself per child goes 200 000 calls deep.
            for (int i = 0; i < 200000; ++i) { out.writeString ("X"); out.writeCompressedInt (0); out.writeCompressedInt (1); }
        }),
        forge ([&] (auto& out) {
            bypassProperty (out);
            for (int i = 0; i < 200000; ++i) { out.writeCompressedInt (6); out.writeByte (7); out.writeCompressedInt (1); }
        }),
    };
    // Labels for the failure messages, in the order of the forgeries.
    const char* what[] = { "child count", "array count", "binary size", "nested trees", "nested arrays" };

    for (size_t i = 0; i < std::size (forgeries); ++i)
    {
        juce::MemoryOutputStream component;
        // The plug-in's part is the intact saved one, so the values come out the same whether the
        // forged part is refused or skipped. What is tested is that the restore returns at all.
        component << pluginBlock;
        component.writeInt64 (0);
        component << forgeries[i];
        // This size is true, unlike in the test above, so the forged data is not turned away for
        // its length before it is read.
        component.writeInt64 (static_cast<juce::int64> (forgeries[i].getSize()));
        component.write ("JUCEPrivateData", 15);
        restoreState (*p, hostStateFor (component.getMemoryBlock()));
        EXPECT_EQ (pluginStateText (saveState (*p)), pluginStateText (saved)) << what[i];
    }

    // The plug-in's own block forged too: XML nested 50 000 deep (351 kB), which the
    // framework's parser would follow until the stack ran out.
    const auto nesting = "<SPINDRELLA>" + juce::String::repeatedString ("<a>", 50000) + juce::String::repeatedString ("</a>", 50000) + "</SPINDRELLA>";
    juce::MemoryOutputStream nested;
    nested.write ("VC2!", 4);
    // The length counts the closing zero byte as well. The text is plain ASCII, so characters and
    // bytes agree.
    nested.writeInt (static_cast<int> (nesting.length() + 1));
    nested << nesting;
    nested.writeByte (0);
    restoreState (*p, hostStateFor (nested.getMemoryBlock()));
    EXPECT_EQ (pluginStateText (saveState (*p)), pluginStateText (saved)) << "nested elements";
}

TEST (HostTriggeredFaults, HostileStateIsNotSavedBack)
{
    auto reference = load();
    ASSERT_NE (reference, nullptr);
    const auto defaults = pluginStateIn (saveState (*reference));
    ASSERT_NE (defaults, nullptr);

    // A deep copy, so the defaults stay intact as the list of expected ids.
    juce::XmlElement hostile (*defaults);
    hostile.getChildByAttribute ("id", "angle")->setAttribute ("value", "-887.5");
    hostile.getChildByAttribute ("id", "sync")->setAttribute ("value", "6e17");
    hostile.getChildByAttribute ("id", "rate")->setAttribute ("value", "2.3456789");     // between two steps
    hostile.getChildByAttribute ("id", "width")->setAttribute ("smuggled", "payload");
    // A known id one level too deep: it must neither count as the mix value nor survive inside
    // width.
    hostile.getChildByAttribute ("id", "width")->createNewChildElement ("PARAM")->setAttribute ("id", "mix");
    // An unknown id, two more depths after the genuine one, and an empty id: four extra elements
    // that have to be gone or merged after the restore.
    for (const auto& [id, value] : { std::pair { "evil", "3" }, { "depth", "10" }, { "depth", "20" }, { "", "1" } })
    {
        auto* extra = hostile.createNewChildElement ("PARAM");
        extra->setAttribute ("id", id);
        extra->setAttribute ("value", value);
    }
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (hostile, block);

    auto p = load();
    ASSERT_NE (p, nullptr);
    restoreState (*p, hostStateFor (block));
    const auto resaved = saveState (*p);
    const auto state = pluginStateIn (resaved);
    ASSERT_NE (state, nullptr);

    ASSERT_EQ (state->getNumChildElements(), 16);
    for (const auto* expected : defaults->getChildIterator())
    {
        const auto id = expected->getStringAttribute ("id");
        // Counted by hand because getChildByAttribute returns the first match and would hide a
        // duplicate.
        int found = 0;
        for (const auto* child : state->getChildIterator())
            found += child->getStringAttribute ("id") == id ? 1 : 0;
        EXPECT_EQ (found, 1) << id;

        const auto* child = state->getChildByAttribute ("id", id);
        ASSERT_NE (child, nullptr) << id;
        EXPECT_EQ (child->getTagName(), "PARAM");
        // The two are id and value; a third would be the smuggled attribute kept.
        EXPECT_EQ (child->getNumAttributes(), 2) << id;
        EXPECT_EQ (child->getNumChildElements(), 0) << id;
    }

    // Each value is the one in force: clamped, snapped, or the last of duplicates.
    const std::pair<const char*, double> inForce[] = { { "angle", 0.0 }, { "sync", 1.0 }, { "rate", 2.35 }, { "depth", 20.0 }, { "width", 180.0 } };
    for (const auto& [id, value] : inForce)
        EXPECT_NEAR (state->getChildByAttribute ("id", id)->getDoubleAttribute ("value"), value, 1e-6) << id;

    // Saving what was restored is stable.
    auto again = load();
    ASSERT_NE (again, nullptr);
    restoreState (*again, resaved);
    EXPECT_EQ (pluginStateText (saveState (*again)), pluginStateText (resaved));
}

TEST (HostTriggeredFaults, NonFiniteAutomationLeavesEveryValueAlone)
{
    struct Route { const char* what; bool throughProcessCall; double value; };
    const Route routes[] = { { "controller, NaN", false, notANumber }, { "controller, infinity", false, INFINITY },
                             { "process call, NaN", true, notANumber }, { "process call, -infinity", true, -INFINITY } };
    for (const auto& route : routes)
    {
        // A new instance for each route, so a value stuck by one cannot blur the next.
        auto p = loadEdited();
        ASSERT_NE (p, nullptr);
        const auto before = pluginStateText (saveState (*p));

        if (route.throughProcessCall)
        {
            ParameterChangeList changes;
            for (int i = 0; i < 16; ++i)
                changes.add (vstIdOf (*p->getParameters()[i]), route.value);
            // Had the call failed, an unchanged state would say nothing about the values.
            ASSERT_TRUE (flushParameterChanges (*p, changes)) << route.what;
        }
        else
        {
            // The hosting hands these to the controller's setParamNormalized when it saves.
            for (int i = 0; i < 16; ++i)
                p->getParameters()[i]->setValue (static_cast<float> (route.value));
        }

        // Saving comes after the delivery on both routes. Ignoring is what counts: an infinity
        // clamped to the end of a range would move a continuous parameter off its 0.75 or 0.25 and
        // show here.
        EXPECT_EQ (pluginStateText (saveState (*p)), before) << route.what;
    }
}

TEST (HostTriggeredFaults, EnormousSongPositionDoesNotStopTheMotion)
{
    auto p = load();
    ASSERT_NE (p, nullptr);
    parameterNamed (*p, "Shape")->setValueNotifyingHost (1.0f / 6.0f);  // SPIN
    parameterNamed (*p, "Division")->setValueNotifyingHost (1.0f);       // "1/32", shorter than a beat

    TransportPlayHead head;
    head.info.setBpm (120.0);
    head.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
    // Finite, but close to the largest double, about 1.8e308. Counted in divisions of an eighth of
    // a beat it becomes 8e308, which overflows to infinity.
    head.info.setPpqPosition (1e308);
    head.info.setIsPlaying (true);
    p->setPlayHead (&head);

    juce::MidiBuffer midi;
    for (int block = 0; block < 4; ++block)
    {
        auto b = tone (512);
        p->processBlock (b, midi);
    }

    head.info.setIsPlaying (false); // the host stops; the motion free-runs from where it was
    for (int block = 0; block < 20; ++block)
    {
        auto b = tone (512);
        // Measured before the call, because processBlock writes its output over the input.
        const float in = rms (b);
        p->processBlock (b, midi);
        // Checked sample by sample, since an infinite output would pass the level check below.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_TRUE (std::isfinite (b.getSample (ch, i)));
        // A tenth of the input level is 20 dB down, which leaves room for the motion's own changes
        // in loudness.
        EXPECT_GT (rms (b), 0.1f * in) << "block " << block << " is silent";
    }
    // The play head is destroyed before the instance, being declared later, so the instance must
    // let go of it first.
    p->setPlayHead (nullptr);
}
