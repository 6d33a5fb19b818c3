// Head trackers that speak MIDI (MrHeadTracker's schemes, as the IEM scene rotator reads
// them): the 14-bit values and their scaling, each axis's sign, the stream's running
// status and what passes by; the settings in the state; a device that is not there; and,
// where the machine has ALSA's sequencer, a tracker on a virtual device turning the head.

#include "HeadTracking.h"
#include "HeadphoneProcessor.h"
#include "MidiTrackerForms.h"

#include <gtest/gtest.h>

#include <juce_audio_devices/juce_audio_devices.h>

#include <chrono>
#include <thread>
#include <vector>

namespace
{
using midiforms::Scheme;

/** The two controllers of a value, fine first, as the tracker sends them. */
std::vector<std::uint8_t> value (int part, double fraction, int channel = 0)
{
    const int v = std::clamp (static_cast<int> (std::lround (fraction * 16384.0)), 0, 16383);
    const auto status = static_cast<std::uint8_t> (0xb0 | channel);
    return { status, static_cast<std::uint8_t> (48 + part), static_cast<std::uint8_t> (v & 127),
             status, static_cast<std::uint8_t> (16 + part), static_cast<std::uint8_t> (v >> 7) };
}
std::vector<std::uint8_t> angles (double yaw, double pitch, double roll)
{
    std::vector<std::uint8_t> bytes;
    int part = 0;
    for (const double a : { yaw, pitch, roll })
    {
        const auto b = value (part++, (a + 180.0) / 360.0);
        bytes.insert (bytes.end(), b.begin(), b.end());
    }
    return bytes;
}

/** The head as the last turn a stream gives leaves it; straight ahead if it gives none. */
gyrix::HeadAngles headAfter (Scheme scheme, const std::vector<std::uint8_t>& bytes, int* turns = nullptr)
{
    midiforms::Reader reader (scheme);
    gyrix::ListenerTurn last;
    int n = 0;
    for (const auto b : bytes)
        if (const auto t = reader.read (b))
            last = *t, ++n;
    if (turns != nullptr)
        *turns = n;
    return gyrix::anglesOf (last);
}
} // namespace

TEST (MidiTracker, FourteenBitValuesScaleAsTheSceneRotatorScalesThem)
{
    // (128 coarse + fine) / 16384 of the range: -180 to 180 degrees, -1 to 1.
    const struct { int coarse, fine; double degrees, part; } cases[] = {
        { 0, 0, -180.0, -1.0 }, { 64, 0, 0.0, 0.0 }, { 32, 0, -90.0, -0.5 }, { 96, 0, 90.0, 0.5 }, { 127, 127, 180.0 - 360.0 / 16384.0, 1.0 - 2.0 / 16384.0 },
        { 74, 85, -180.0 + 360.0 * 9557.0 / 16384.0, -1.0 + 2.0 * 9557.0 / 16384.0 },
    };
    for (const auto& c : cases)
    {
        EXPECT_DOUBLE_EQ (midiforms::angleOf (c.coarse, c.fine), c.degrees) << c.coarse << " " << c.fine;
        EXPECT_DOUBLE_EQ (midiforms::partOf (c.coarse, c.fine), c.part) << c.coarse << " " << c.fine;
    }
}

TEST (MidiTracker, EachAxisTurnsTheHeadAsTheSchemeSays)
{
    // YPR INVERSE is what the scene rotator undoes the head by (its yaw to the left, pitch
    // up and roll to the left-ear-down side, turned roll first); YPR DIRECT is the tracker's
    // own orientation, the same values the other way; QUATERNIONS the scene rotator's.
    const struct { const char* what; Scheme scheme; double yaw, pitch, roll; gyrix::HeadAngles head; } cases[] = {
        { "inverse yaw", Scheme::yprInverse, 30.0, 0.0, 0.0, { 30.0, 0.0, 0.0 } },
        { "inverse pitch", Scheme::yprInverse, 0.0, 20.0, 0.0, { 0.0, 20.0, 0.0 } },
        { "inverse roll", Scheme::yprInverse, 0.0, 0.0, 10.0, { 0.0, 0.0, -10.0 } },
        { "direct yaw", Scheme::yprDirect, 30.0, 0.0, 0.0, { -30.0, 0.0, 0.0 } },
        { "direct pitch", Scheme::yprDirect, 0.0, 20.0, 0.0, { 0.0, -20.0, 0.0 } },
        { "direct roll", Scheme::yprDirect, 0.0, 0.0, 10.0, { 0.0, 0.0, 10.0 } },
    };
    for (const auto& c : cases)
    {
        const auto head = headAfter (c.scheme, angles (c.yaw, c.pitch, c.roll));
        EXPECT_NEAR (head.yaw, c.head.yaw, 0.05) << c.what;
        EXPECT_NEAR (head.pitch, c.head.pitch, 0.05) << c.what;
        EXPECT_NEAR (head.roll, c.head.roll, 0.05) << c.what;
    }

    // A combined turn: the same as OSC's "/SceneRotator/ypr"'s order the scheme sets, roll
    // first (SPARTA's), and DIRECT its inverse exactly.
    midiforms::Reader inverse (Scheme::yprInverse), direct (Scheme::yprDirect);
    gyrix::ListenerTurn a, b;
    for (const auto byte : angles (40.0, -25.0, 15.0))
    {
        if (const auto t = inverse.read (byte))
            a = *t;
        if (const auto t = direct.read (byte))
            b = *t;
    }
    const auto expected = trackerforms::spartaTurn (-180.0 + 360.0 * std::lround ((40.0 + 180.0) / 360.0 * 16384.0) / 16384.0,
                                                    -180.0 + 360.0 * std::lround ((-25.0 + 180.0) / 360.0 * 16384.0) / 16384.0,
                                                    -180.0 + 360.0 * std::lround ((15.0 + 180.0) / 360.0 * 16384.0) / 16384.0);
    EXPECT_NEAR (a.w, expected.w, 1e-6);
    EXPECT_NEAR (a.x, expected.x, 1e-6);
    EXPECT_NEAR (a.y, expected.y, 1e-6);
    EXPECT_NEAR (a.z, expected.z, 1e-6);
    EXPECT_NEAR (b.w, a.w, 1e-6);
    EXPECT_NEAR (b.x, -a.x, 1e-6);
    EXPECT_NEAR (b.y, -a.y, 1e-6);
    EXPECT_NEAR (b.z, -a.z, 1e-6);

    // The quaternion of a head turned 30 degrees to the right, as the README's OSC table gives it.
    std::vector<std::uint8_t> q;
    int part = 0;
    for (const double v : { 0.9659258, 0.0, 0.0, 0.2588190 })
    {
        const auto bytes = value (part++, (v + 1.0) / 2.0);
        q.insert (q.end(), bytes.begin(), bytes.end());
    }
    const auto head = headAfter (Scheme::quaternions, q);
    EXPECT_NEAR (head.yaw, 30.0, 0.05);
    EXPECT_NEAR (head.pitch, 0.0, 0.05);
    EXPECT_NEAR (head.roll, 0.0, 0.05);
}

TEST (MidiTracker, TheStreamIsReadWhateverElseItCarries)
{
    const auto turned = angles (30.0, 0.0, 0.0);
    // Running status: one status byte, then pairs; a real-time clock byte inside a message;
    // another channel.
    std::vector<std::uint8_t> running { 0xb5 };
    for (std::size_t i = 0; i < turned.size(); i += 3)
    {
        running.push_back (turned[i + 1]);
        running.push_back (0xf8);
        running.push_back (turned[i + 2]);
    }
    // Other messages between: a program change (one data byte), a note, a System Exclusive
    // message, the volume controller, pitch bend.
    std::vector<std::uint8_t> mixed { 0xc0, 5, 0x90, 60, 100, 0xf0, 0x7e, 16, 17, 0xf7, 0xb0, 7, 100, 0xe0, 0, 64 };
    mixed.insert (mixed.end(), turned.begin(), turned.end());
    const struct { const char* what; std::vector<std::uint8_t> bytes; int turns; } cases[] = {
        { "running status, a clock byte within, channel 6", running, 3 },
        { "other messages before", mixed, 3 },
    };
    for (const auto& c : cases)
    {
        int turns = 0;
        const auto head = headAfter (Scheme::yprInverse, c.bytes, &turns);
        EXPECT_EQ (turns, c.turns) << c.what;
        EXPECT_NEAR (head.yaw, 30.0, 0.05) << c.what;
        EXPECT_NEAR (head.pitch, 0.0, 0.05) << c.what;
    }

    // Controllers of other numbers, data bytes with no status, and a lone status byte give
    // nothing; a coarse value heard before any fine one takes it as 0, as the scene rotator
    // does, and the next coarse the fine heard since.
    int turns = 0;
    headAfter (Scheme::yprInverse, { 0xb0, 1, 64, 0xb0, 20, 64, 0xb0, 51, 3, 0xb0, 19, 64, 10, 20, 0x90 }, &turns);
    EXPECT_EQ (turns, 0);
    midiforms::Reader reader (Scheme::yprInverse);
    std::optional<gyrix::ListenerTurn> t;
    for (const std::uint8_t b : { 0xb0, 16, 74 })
        t = reader.read (b);
    ASSERT_TRUE (t.has_value());
    EXPECT_NEAR (gyrix::anglesOf (*t).yaw, -180.0 + 360.0 * 74.0 * 128.0 / 16384.0, 0.05) << "the fine part 0";
    for (const std::uint8_t b : { 0xb0, 48, 85, 0xb0, 16, 74 })
        t = reader.read (b);
    EXPECT_NEAR (gyrix::anglesOf (*t).yaw, -180.0 + 360.0 * 9557.0 / 16384.0, 0.05) << "then the fine part heard";
}

TEST (MidiTracker, TheSettingsAreKeptAndAStateThatFollowsOscStaysAsItWas)
{
    TrackingSettings midi;
    midi.on = true;
    midi.source = TrackingSettings::Source::midi;
    midi.midiDevice = "MrHeadTracker MIDI 1";
    midi.midiScheme = Scheme::quaternions;
    midi.flipRoll = true;
    juce::XmlElement state ("STATE");
    HeadTracking::save (midi, state);
    EXPECT_EQ (HeadTracking::settingsIn (state), midi);

    TrackingSettings osc;
    osc.on = true;
    osc.port = 9123;
    juce::XmlElement oscState ("STATE");
    HeadTracking::save (osc, oscState);
    EXPECT_EQ (oscState.toString().contains ("midi"), false) << "no MIDI attributes in a state that follows OSC: its bytes as before";
    EXPECT_EQ (HeadTracking::settingsIn (oscState), osc);
}

TEST (MidiTracker, ADeviceThatIsNotThereIsWaitedForAndSaidInOneLine)
{
    HeadTracking tracking;
    TrackingSettings s;
    s.on = true;
    s.source = TrackingSettings::Source::midi;
    s.midiDevice = "No Such Tracker 12345";
    tracking.apply (s);
    const auto status = tracking.status();
    EXPECT_FALSE (status.listening);
    EXPECT_EQ (status.problem, "MIDI device \"No Such Tracker 12345\" not connected: waiting for it");
    EXPECT_TRUE (tracking.turn().isStraight()) << "the head stays ahead";
    s.on = false;
    tracking.apply (s); // and it is let go of at once
    EXPECT_FALSE (tracking.status().listening);
}

TEST (MidiTracker, AVirtualDevicesTrackerTurnsTheHeadInAnInstance)
{
    // A tracker on a virtual device of ALSA's sequencer, as MrHeadTracker appears.
    auto device = juce::MidiOutput::createNewDevice ("Spindrella test tracker");
    if (device == nullptr)
        GTEST_SKIP() << "this machine has no ALSA sequencer (/dev/snd/seq) to make a virtual MIDI device on";
    HeadphoneProcessor processor;
    TrackingSettings s;
    s.on = true;
    s.source = TrackingSettings::Source::midi;
    s.midiDevice = device->getName();
    s.midiScheme = Scheme::yprInverse;
    // The device appears to inputs a moment after it is made: the instance waits for it.
    processor.headTracking().apply (s);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    while (! processor.headTracking().status().listening && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    ASSERT_TRUE (processor.headTracking().status().listening) << processor.headTracking().status().problem;

    const auto bytes = angles (30.0, 10.0, 0.0);
    const auto sent = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < bytes.size(); i += 3)
        device->sendMessageNow (juce::MidiMessage (bytes[i], bytes[i + 1], bytes[i + 2]));
    while (processor.headTracking().status().turns < 3 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    const auto heard = std::chrono::steady_clock::now();
    ASSERT_GE (processor.headTracking().status().turns, 3u);
    const auto head = gyrix::anglesOf (processor.headTracking().turn());
    EXPECT_NEAR (head.yaw, 30.0, 0.1);
    EXPECT_NEAR (head.pitch, 10.0, 0.1);
    std::printf ("[ six controllers from the virtual device to the turn the audio thread reads: %.2f ms ]\n",
                 std::chrono::duration<double, std::milli> (heard - sent).count());
}
