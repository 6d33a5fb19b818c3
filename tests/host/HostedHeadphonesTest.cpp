// Spindrella Headphones' bundles loaded as hosts load them, VST3 and LV2: a source heard on
// its side, the latency it reports, a saved state that keeps its set for a machine without
// the file, a state whose set cannot be played, which opens with the default set; and head
// trackers over the loopback, turning the sound.

#include "HeadSets.h"
#include "HostedPlugin.h"
#include "MeasuredHead.h"
#include "OscLoopback.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <random>
#include <thread>

using namespace hosted;

namespace
{
// Loads each bundle in both formats and compares what it plays and saves with known answers.
// loadHeadphones returns a prepared instance, set and process drive it, and a block of silence
// goes through before anything is measured so that settings have arrived. For the state test,
// pluginBlockOf takes the plug-in's block out of a host state, withHead swaps the set inside it
// and withPluginBlock puts it back; the restored instance must then match one restored from the
// untouched state.
enum class Format { vst3, lv2 };
const char* nameOf (Format f) { return f == Format::vst3 ? "VST3" : "LV2"; }

std::unique_ptr<juce::AudioPluginInstance> loadHeadphones (Format f, double sampleRate = 48000.0)
{
    if (f == Format::vst3)
        return loadBundle (vst3Format(), SPINDRELLA_HEADPHONES_VST3_BUNDLE, sampleRate);
    return loadBundle (lv2Format(), SPINDRELLA_HEADPHONES_LV2_BUNDLE, sampleRate);
}

// The value is the host's 0 to 1, not the plug-in's unit: an angle of 90 degrees is 90 / 360 =
// 0.25.
void set (juce::AudioPluginInstance& p, const char* name, float normalised)
{
    if (auto* param = parameterNamed (p, name))
        param->setValueNotifyingHost (normalised);
}

/** Left and right of a signal through the instance, in blocks of 512. */
std::pair<std::vector<float>, std::vector<float>> process (juce::AudioPluginInstance& p, const std::vector<float>& left, const std::vector<float>& right)
{
    std::vector<float> outL, outR;
    juce::MidiBuffer midi;
    for (size_t start = 0; start < left.size(); start += 512)
    {
        // The last block may be shorter: 1000 samples go as 512 and 488. The right signal must be
        // at least as long as the left, which sets the count.
        const int n = static_cast<int> (std::min<size_t> (512, left.size() - start));
        juce::AudioBuffer<float> buffer (2, n);
        buffer.copyFrom (0, 0, left.data() + start, n);
        buffer.copyFrom (1, 0, right.data() + start, n);
        p.processBlock (buffer, midi);
        outL.insert (outL.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
        outR.insert (outR.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + n);
    }
    return { outL, outR };
}

// The pitch holds at 48 kHz, the default rate of loadHeadphones.
std::vector<float> sine (double hz, int n)
{
    std::vector<float> s (static_cast<size_t> (n));
    for (int i = 0; i < n; ++i)
        s[static_cast<size_t> (i)] = 0.3f * static_cast<float> (std::sin (2.0 * 3.141592653589793 * hz * i / 48000.0));
    return s;
}

// Energy from one sample onward, leaving out the settling before it. It is a sum, not a mean, so
// compare signals of equal length. The tiny starting value turns silence into -300 dB instead of
// minus infinity.
double energyDb (const std::vector<float>& s, size_t from)
{
    double sum = 1e-30;
    for (size_t i = from; i < s.size(); ++i)
        sum += static_cast<double> (s[i]) * s[i];
    return 10.0 * std::log10 (sum);
}

/** The plug-in's own state block (VC2!) inside a host's saved state, and a host state with another in its place. */
juce::MemoryBlock pluginBlockOf (Format f, const juce::MemoryBlock& saved)
{
    return f == Format::vst3 ? pluginBlockIn (saved) : pluginBlockInLv2State (saved);
}

// A VST3 state is built anew around the block, while an LV2 state keeps all of the saved text
// except the quoted string.
juce::MemoryBlock withPluginBlock (Format f, const juce::MemoryBlock& saved, const juce::MemoryBlock& block)
{
    if (f == Format::vst3)
        return hostStateFor (block);
    const auto text = saved.toString();
    const auto start = text.indexOf ("StateString> \"") + 14;
    // The first part ends with the opening quote and the last begins with the closing one. The
    // encoding is MemoryBlock's own, the counterpart of fromBase64Encoding above, not standard
    // Base64.
    const auto forged = text.substring (0, start) + block.toBase64Encoding() + text.substring (text.indexOfChar (start, '"'));
    return juce::MemoryBlock (forged.toRawUTF8(), forged.getNumBytesAsUTF8());
}

/** A plug-in state block with its HEAD element holding this text under this name. */
juce::MemoryBlock withHead (const juce::MemoryBlock& block, const juce::String& name, const juce::String& text)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
    if (xml == nullptr || xml->getChildByName ("HEAD") == nullptr)
        return {};
    auto* head = xml->getChildByName ("HEAD");
    head->removeAttribute ("default");
    head->setAttribute ("name", name);
    head->deleteAllTextElements();
    head->addTextElement (text);
    juce::MemoryBlock out;
    juce::AudioProcessor::copyXmlToBinary (*xml, out);
    return out;
}
/** A plug-in state block that follows a tracker on a port of this computer. */
juce::MemoryBlock withTracking (const juce::MemoryBlock& block, int port)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
    if (xml == nullptr)
        return {};
    xml->deleteAllChildElementsWithTagName ("TRACKING");
    auto* tracking = xml->createNewChildElement ("TRACKING");
    tracking->setAttribute ("on", 1);
    tracking->setAttribute ("port", port);
    juce::MemoryBlock out;
    juce::AudioProcessor::copyXmlToBinary (*xml, out);
    return out;
}

/** An instance holding a mono source straight ahead, following a tracker on a port if one is given. */
std::unique_ptr<juce::AudioPluginInstance> aheadOf (Format f, int trackerPort = 0, float elevation = 0.0f)
{
    auto p = loadHeadphones (f);
    if (p == nullptr)
        return nullptr;
    set (*p, "Shape", 0.0f);
    set (*p, "Angle", 0.0f);
    set (*p, "Width", 0.0f);
    set (*p, "Elevation", (elevation + 90.0f) / 180.0f);
    if (trackerPort != 0)
    {
        const auto saved = saveState (*p);
        restoreState (*p, withPluginBlock (f, saved, withTracking (pluginBlockOf (f, saved), trackerPort)));
    }
    return p;
}

/** How much louder the right ear is than the left over the second half of a 700 Hz tone. */
double rightLeadDb (juce::AudioPluginInstance& p)
{
    const auto signal = sine (700.0, 24000);
    const auto [left, right] = process (p, signal, signal);
    return energyDb (right, 12000) - energyDb (left, 12000);
}

/** The right ear's lead once a message sent has turned the sound as `heard` says: the audio
    runs until it has, for at most a few seconds (a message crosses the loopback in well
    under a millisecond; the bound is for a loaded machine), and the last lead is returned. */
double rightLeadOnce (juce::AudioPluginInstance& p, const std::function<bool (double lead)>& heard)
{
    double lead = rightLeadDb (p);
    for (int i = 0; i < 200 && ! heard (lead); ++i)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
        lead = rightLeadDb (p);
    }
    return lead;
}
} // namespace

TEST (HostedHeadphones, EachTrackerFormTurnsTheSoundTheDocumentedWay)
{
    // A source straight ahead; the head turned right by each form puts it on the left, and
    // turned left, on the right.
    const float c = std::cos (3.14159265f / 4.0f), s = std::sin (3.14159265f / 4.0f);
    struct Case
    {
        const char* address;
        std::vector<float> args;
        bool headTurnedRight;
    };
    const Case cases[] = {
        { "/SceneRotator/ypr", { 90, 0, 0 }, true },           { "/SceneRotator/ypr", { -90, 0, 0 }, false },
        { "/SceneRotator/quaternions", { c, 0, 0, s }, true }, { "/ypr", { 90, 0, 0 }, true },
        { "/yaw", { -90 }, false },                            { "/quaternion", { c, 0, 0, -s }, false },
        { "/adm/lis/ypr", { -90, 0, 0 }, true },               { "/adm/lis/ypr", { 90, 0, 0 }, false },
    };
    for (const auto format : { Format::vst3, Format::lv2 })
    {
        SCOPED_TRACE (nameOf (format));
        const int port = testing_support::freeUdpPort();
        auto p = aheadOf (format, port);
        ASSERT_NE (p, nullptr);
        EXPECT_NEAR (rightLeadDb (*p), 0.0, 0.5) << "ahead before any message";
        testing_support::LoopbackTracker tracker (port);
        for (const auto& k : cases)
        {
            juce::OSCMessage m { juce::OSCAddressPattern (k.address) };
            for (const float a : k.args)
                m.addFloat32 (a);
            ASSERT_TRUE (tracker.send (m));
            const auto turned = [&k] (double lead) { return (k.headTurnedRight ? -lead : lead) > 4.0; };
            const double lead = rightLeadOnce (*p, turned);
            EXPECT_TRUE (turned (lead)) << k.address << " " << k.args[0] << ": " << lead << " dB";
        }

        // Tilted back 30 degrees, the source ahead is heard as the set's response 30 below.
        const int tiltPort = testing_support::freeUdpPort();
        auto tilted = aheadOf (format, tiltPort);
        auto below = aheadOf (format, 0, -30.0f);
        ASSERT_NE (tilted, nullptr);
        ASSERT_NE (below, nullptr);
        testing_support::LoopbackTracker tiltTracker (tiltPort);
        ASSERT_TRUE (tiltTracker.send (juce::OSCMessage ("/adm/lis/ypr", 0.0f, 30.0f, 0.0f)));
        const auto signal = sine (700.0, 24000);
        double differenceDb = 0.0;
        for (int i = 0; i < 200 && ! (differenceDb < -50.0); ++i)
        {
            // Both rendered afresh each time, until the tilt has been heard.
            const auto [tl, tr] = process (*tilted, signal, signal);
            const auto [bl, br] = process (*below, signal, signal);
            std::vector<float> difference (tl.size() - 12000);
            for (size_t f = 0; f < difference.size(); ++f)
                difference[f] = tl[f + 12000] - bl[f + 12000];
            differenceDb = energyDb (difference, 0) - energyDb (bl, 12000);
            if (! (differenceDb < -50.0))
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        EXPECT_LT (differenceDb, -50.0);
    }
}

TEST (HostedHeadphones, TwoInstancesOnOnePortBothFollowTheTracker)
{
    const int port = testing_support::freeUdpPort();
    auto first = aheadOf (Format::vst3, port), second = aheadOf (Format::vst3, port);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    testing_support::LoopbackTracker tracker (port);
    ASSERT_TRUE (tracker.send (juce::OSCMessage ("/adm/lis/ypr", -90.0f, 0.0f, 0.0f)));
    const auto turnedRight = [] (double lead) { return lead < -4.0; };
    EXPECT_LT (rightLeadOnce (*first, turnedRight), -4.0);
    EXPECT_LT (rightLeadOnce (*second, turnedRight), -4.0);
}

TEST (HostedHeadphones, APortAnotherProgramHoldsLeavesTheAudioUntouched)
{
    const int port = testing_support::freeUdpPort();
    juce::DatagramSocket other (false);
    ASSERT_TRUE (other.bindToPort (port, "127.0.0.1"));
    auto blocked = aheadOf (Format::vst3, port), untracked = aheadOf (Format::vst3);
    ASSERT_NE (blocked, nullptr);
    ASSERT_NE (untracked, nullptr);
    const auto signal = sine (700.0, 24000);
    EXPECT_EQ (process (*blocked, signal, signal), process (*untracked, signal, signal));
}

TEST (HostedHeadphones, GarbageAndFloodsBreakNothingAndTheLastTurnHolds)
{
    // Ten thousand packets a second for a second, half garbage, while the audio runs.
    const int port = testing_support::freeUdpPort();
    auto p = aheadOf (Format::vst3, port);
    ASSERT_NE (p, nullptr);
    std::atomic<bool> done { false };
    std::thread flood ([port, &done] {
        testing_support::LoopbackTracker tracker (port);
        std::mt19937 random (11);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 10000; ++i)
        {
            if (i % 2 == 0)
            {
                juce::MemoryBlock junk (4 + random() % 120);
                for (size_t b = 0; b < junk.getSize(); ++b)
                    junk[b] = static_cast<char> (random());
                if (i % 4 == 0)
                    junk[0] = '/';
                tracker.write (junk);
            }
            else
            {
                tracker.send (juce::OSCMessage ("/SceneRotator/ypr", static_cast<float> (i % 360), 0.0f, 0.0f));
            }
            if (i % 100 == 99)
                std::this_thread::sleep_until (start + std::chrono::microseconds (100 * (i + 1)));
        }
        done = true;
    });
    const auto signal = sine (700.0, 4096);
    bool finite = true;
    while (! done)
    {
        const auto [left, right] = process (*p, signal, signal);
        for (size_t i = 0; i < left.size(); ++i)
            finite = finite && std::isfinite (left[i]) && std::isfinite (right[i]);
    }
    flood.join();
    EXPECT_TRUE (finite);

    testing_support::LoopbackTracker tracker (port);
    ASSERT_TRUE (tracker.send (juce::OSCMessage ("/adm/lis/ypr", 90.0f, 0.0f, 0.0f)));
    EXPECT_GT (rightLeadOnce (*p, [] (double lead) { return lead > 4.0; }), 4.0) << "the head turned left by the last message";
}

TEST (HostedHeadphones, ASourceIsHeardOnItsSideAndAnImpulseAtTheReportedLatency)
{
    std::string problem;
    gyrix::MeasuredHead reference (headsets::defaultSet (problem), true, gyrix::MeasuredHead::Equalisation::diffuseField); // as a new instance plays
    reference.prepare (48000.0);
    const auto& ring = reference.ring();
    const auto [side, ear, first] = gyrix::earliestEar (ring);

    for (const auto format : { Format::vst3, Format::lv2 })
    {
        SCOPED_TRACE (nameOf (format));
        for (const auto& [degrees, rightLouder] : { std::pair (90.0f, true), std::pair (270.0f, false) })
        {
            auto p = loadHeadphones (format);
            ASSERT_NE (p, nullptr);
            EXPECT_EQ (p->getParameters().size() - (p->getBypassParameter() != nullptr ? 1 : 0), 22);
            set (*p, "Shape", 0.0f);            // OFF
            set (*p, "Angle", degrees / 360.0f);
            set (*p, "Width", 0.0f);
            const auto signal = sine (700.0, 24000);
            const auto [left, right] = process (*p, signal, signal);
            const double rightMinusLeft = energyDb (right, 12000) - energyDb (left, 12000);
            EXPECT_GT (rightLouder ? rightMinusLeft : -rightMinusLeft, 6.0) << degrees << " degrees";
        }

        auto p = loadHeadphones (format);
        ASSERT_NE (p, nullptr);
        set (*p, "Shape", 0.0f);
        set (*p, "Angle", ring.degrees[side] / 360.0f);
        set (*p, "Width", 0.0f);
        process (*p, std::vector<float> (2048, 0.0f), std::vector<float> (2048, 0.0f)); // the settings reach it, the glide settles
        std::vector<float> click (12000, 0.0f);
        click[1000] = 0.5f;
        const auto [left, right] = process (*p, click, click);
        const auto& heard = ear == 0 ? left : right;
        const auto sound = gyrix::firstSoundOf (heard.data(), static_cast<int> (heard.size()));
        EXPECT_EQ (p->getLatencySamples(), reference.latency());
        EXPECT_NEAR (static_cast<double> (sound - 1000), p->getLatencySamples(), 1.0) << "the impulse comes out as late as reported";
    }
}

TEST (HostedHeadphones, AStateKeepsItsSetAndOneThatCannotBePlayedOpensWithTheDefault)
{
    // A set kept in a state: the default set's measurements under another file's name, as
    // the plug-in keeps a file the user loaded. The file exists nowhere on this machine.
    std::string problem;
    const auto kept = headsets::encode (*headsets::defaultSet (problem));
    const auto keptText = juce::Base64::toBase64 (kept.getData(), kept.getSize());

    // Different pitches left and right, so swapped or mixed channels would not go unnoticed.
    const auto signalL = sine (440.0, 48000), signalR = sine (620.0, 48000);
    // Free-running motion makes the output depend on how much has been processed, so two instances
    // match only after the same run of calls.
    const auto moving = [] (juce::AudioPluginInstance& p) {
        set (p, "Shape", 1.0f / 6.0f); // SPIN
        set (p, "Sync", 0.0f);
        set (p, "Rate", 0.4f);
        set (p, "Width", 0.5f);
    };
    for (const auto format : { Format::vst3, Format::lv2 })
    {
        SCOPED_TRACE (nameOf (format));
        auto reference = loadHeadphones (format);
        ASSERT_NE (reference, nullptr);
        moving (*reference);
        // One silent block carries the settings into the processor before the state is saved.
        process (*reference, std::vector<float> (512, 0.0f), std::vector<float> (512, 0.0f));
        const auto saved = saveState (*reference);
        const auto block = pluginBlockOf (format, saved);
        ASSERT_GT (block.getSize(), 8u);

        struct Case { const char* what; juce::String text; bool playable; };
        const Case cases[] = { { "a set kept whole", keptText, true },
                               { "a set cut short", keptText.substring (0, keptText.length() / 2), false },
                               { "no set, only a name", "", false } };
        for (const auto& c : cases)
        {
            auto restored = loadHeadphones (format);
            ASSERT_NE (restored, nullptr);
            restoreState (*restored, withPluginBlock (format, saved, withHead (block, "far-away.sofa", c.text)));
            // The same silent block goes through both instances, which keeps their motions in step
            // for the exact comparison below.
            process (*restored, std::vector<float> (512, 0.0f), std::vector<float> (512, 0.0f));
            auto fresh = loadHeadphones (format);
            restoreState (*fresh, saved);
            process (*fresh, std::vector<float> (512, 0.0f), std::vector<float> (512, 0.0f));

            // Either way the same sound as the default set's: the kept set is its measurements.
            const auto [l1, r1] = process (*restored, signalL, signalR);
            const auto [l2, r2] = process (*fresh, signalL, signalR);
            // Compared sample for sample without a tolerance; a small difference in the set or the
            // motion would fail.
            EXPECT_EQ (l1, l2) << c.what;
            EXPECT_EQ (r1, r2) << c.what;

            // The state is saved twice, once for the bytes and once for their count. Nothing runs
            // in between, and the first block lives until the call is over.
            const auto resaved = juce::AudioProcessor::getXmlFromBinary (pluginBlockOf (format, saveState (*restored)).getData(),
                                                                          static_cast<int> (pluginBlockOf (format, saveState (*restored)).getSize()));
            ASSERT_NE (resaved, nullptr) << c.what;
            const auto* head = resaved->getChildByName ("HEAD");
            ASSERT_NE (head, nullptr) << c.what;
            // A playable set keeps its file name in the next save. Otherwise the default's name
            // and mark replace it, so the unusable set is not carried on.
            EXPECT_EQ (head->getStringAttribute ("name"), c.playable ? "far-away.sofa" : headsets::defaultSetName()) << c.what;
            EXPECT_EQ (head->getBoolAttribute ("default"), ! c.playable) << c.what;
        }
    }
}
