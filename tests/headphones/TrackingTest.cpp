// Head tracking: each form trackers send read as its receiver reads it, messages of no form
// passed by, a port followed over the loopback with its flips and recentring, shared by the
// instances on it, ports that cannot be opened said in one line, garbage and floods, the
// settings kept in the state, and the sound turning within a block and a glide, smoothly.

#include "HeadphoneProcessor.h"
#include "OscLoopback.h"
#include "Spectrum.h"
#include "TrackerForms.h"
#include "TrackingPanel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using testing_support::LoopbackTracker;
using testing_support::waitFor;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

juce::OSCMessage message (const char* address, std::initializer_list<float> args)
{
    juce::OSCMessage m { juce::OSCAddressPattern (address) };
    for (const float a : args)
        m.addFloat32 (a);
    return m;
}

void expectAngles (const std::optional<gyrix::ListenerTurn>& turn, const gyrix::HeadAngles& expected, const std::string& what)
{
    ASSERT_TRUE (turn.has_value()) << what;
    const auto a = gyrix::anglesOf (*turn);
    EXPECT_NEAR (a.yaw, expected.yaw, 0.01) << what;
    EXPECT_NEAR (a.pitch, expected.pitch, 0.01) << what;
    EXPECT_NEAR (a.roll, expected.roll, 0.01) << what;
}

bool sameTurn (const gyrix::ListenerTurn& a, const gyrix::ListenerTurn& b, double degrees = 0.01)
{
    // Each axis of the head where the other puts it, to within `degrees`.
    for (const auto& axis : { gyrix::Vec3 { 1, 0, 0 }, gyrix::Vec3 { 0, 1, 0 }, gyrix::Vec3 { 0, 0, 1 } })
        if (gyrix::degreesBetween (gyrix::heardFrom (a, axis), gyrix::heardFrom (b, axis)) > degrees)
            return false;
    return true;
}

TrackingSettings listeningOn (int port)
{
    TrackingSettings s;
    s.on = true;
    s.port = port;
    return s;
}
} // namespace

TEST (TrackerForms, EachFormTurnsTheHeadAsItsReceiverDoes)
{
    // The head's yaw to the right, pitch up, roll right ear down, from each form.
    const float c = std::cos (3.14159265f / 4.0f), s = std::sin (3.14159265f / 4.0f);
    const float c15 = std::cos (3.14159265f / 12.0f), s15 = std::sin (3.14159265f / 12.0f);
    struct Case
    {
        juce::OSCMessage m;
        gyrix::HeadAngles head;
    };
    const Case cases[] = {
        // The scene rotator turns the scene the other way: yaw to the left, pitch down,
        // roll the left side up, in a frame whose y is to the left.
        { message ("/SceneRotator/ypr", { 90, 0, 0 }), { 90, 0, 0 } },
        { message ("/SceneRotator/ypr", { 0, 30, 0 }), { 0, 30, 0 } },
        { message ("/SceneRotator/ypr", { 0, 0, 20 }), { 0, 0, -20 } },
        { message ("/SceneRotator/quaternions", { c, 0, 0, s }), { 90, 0, 0 } },
        { message ("/SceneRotator/quaternions", { c15, 0, s15, 0 }), { 0, 30, 0 } },
        // SPARTA's binauraliser, each axis alone, the same way.
        { message ("/ypr", { 90, 0, 0 }), { 90, 0, 0 } },
        { message ("/ypr", { 0, 30, 0 }), { 0, 30, 0 } },
        { message ("/ypr", { 0, 0, 20 }), { 0, 0, -20 } },
        { message ("/quaternion", { c, 0, 0, -s }), { -90, 0, 0 } },
        // ADM-OSC's listener: its own orientation, yaw to the left.
        { message ("/adm/lis/ypr", { -90, 0, 0 }), { 90, 0, 0 } },
        { message ("/adm/lis/ypr", { 0, 30, 0 }), { 0, 30, 0 } },
        { message ("/adm/lis/ypr", { 0, 0, 20 }), { 0, 0, 20 } },
    };
    for (const auto& k : cases)
    {
        trackerforms::SeparateAngles separate;
        juce::String args;
        for (const auto& a : k.m)
            args << " " << a.getFloat32();
        expectAngles (trackerforms::turnOf (k.m, separate), k.head, (k.m.getAddressPattern().toString() + args).toStdString());
    }

    // Integers are numbers too; and the one-angle messages keep each other.
    juce::OSCMessage integers { juce::OSCAddressPattern ("/SceneRotator/ypr") };
    integers.addInt32 (45);
    integers.addInt32 (0);
    integers.addInt32 (0);
    trackerforms::SeparateAngles separate;
    expectAngles (trackerforms::turnOf (integers, separate), { 45, 0, 0 }, "integers");
    EXPECT_TRUE (trackerforms::turnOf (message ("/yaw", { 40 }), separate));
    const auto both = trackerforms::turnOf (message ("/pitch", { 10 }), separate);
    ASSERT_TRUE (both.has_value());
    EXPECT_EQ (*both, trackerforms::spartaTurn (40, 10, 0)) << "/yaw then /pitch";
}

TEST (TrackerForms, TurnsOnSeveralAxesComposeInEachReceiversOrder)
{
    const double y = 40, p = -20, r = 15;
    // The scene rotator's own conversion to its quaternion (yaw, then pitch, then roll).
    const double wa = std::cos (y * M_PI / 360), za = std::sin (y * M_PI / 360), wb = std::cos (p * M_PI / 360), yb = std::sin (p * M_PI / 360),
                 wc = std::cos (r * M_PI / 360), xc = std::sin (r * M_PI / 360);
    const auto sceneQuaternion = trackerforms::sceneQuaternionTurn (wc * wb * wa - xc * yb * za, wc * yb * za + xc * wb * wa,
                                                                    wc * yb * wa - xc * wb * za, wc * wb * za + xc * yb * wa);
    EXPECT_TRUE (sameTurn (trackerforms::sceneRotatorTurn (y, p, r), sceneQuaternion));

    // ADM-OSC's listener is the scene rotator's with yaw and roll the other way round.
    EXPECT_TRUE (sameTurn (trackerforms::admListenerTurn (y, p, r), trackerforms::sceneRotatorTurn (-y, p, -r)));
    EXPECT_TRUE (sameTurn (trackerforms::admListenerTurn (y, p, r), gyrix::turnOf ({ -y, p, r })));

    // SPARTA rolls first, then pitches, then turns: its quaternion is the product that way.
    const auto q = [] (double deg, int axis) {
        const double h = deg * M_PI / 360;
        return gyrix::ListenerTurn { static_cast<float> (std::cos (h)), axis == 0 ? static_cast<float> (std::sin (h)) : 0.0f,
                                     axis == 1 ? static_cast<float> (std::sin (h)) : 0.0f, axis == 2 ? static_cast<float> (std::sin (h)) : 0.0f };
    };
    const auto zyx = gyrix::compose (gyrix::compose (q (y, 2), q (p, 1)), q (r, 0));
    EXPECT_TRUE (sameTurn (trackerforms::spartaTurn (y, p, r), trackerforms::sceneQuaternionTurn (zyx.w, zyx.x, zyx.y, zyx.z)));
    EXPECT_FALSE (sameTurn (trackerforms::spartaTurn (y, p, r), trackerforms::sceneRotatorTurn (y, p, r), 1.0));
}

TEST (TrackerForms, MessagesOfNoFormAreNotRead)
{
    juce::OSCMessage text { juce::OSCAddressPattern ("/ypr") };
    text.addString ("90");
    text.addFloat32 (0);
    text.addFloat32 (0);
    const juce::OSCMessage cases[] = {
        message ("/rotationvector", { 1, 0, 0, 0 }),
        message ("/SceneRotator/ypr", { 90, 0 }),
        message ("/ypr", {}),
        text,
        message ("/adm/lis/ypr", { std::nanf (""), 0, 0 }),
        message ("/adm/lis/ypr", { INFINITY, 0, 0 }),
        message ("/SceneRotator/ypr", { 1.0e9f, 0, 0 }),
        message ("/quaternion", { 0, 0, 0, 0 }),
        message ("/SceneRotator/YPR", { 90, 0, 0 }),
    };
    for (const auto& m : cases)
    {
        trackerforms::SeparateAngles separate;
        EXPECT_FALSE (trackerforms::turnOf (m, separate).has_value()) << m.getAddressPattern().toString();
    }
}

TEST (HeadTracking, FollowsATrackerOverTheLoopbackWithItsFlipsAndRecentring)
{
    const int port = testing_support::freeUdpPort();
    HeadTracking tracking;
    tracking.apply (listeningOn (port));
    ASSERT_TRUE (tracking.status().listening) << tracking.status().problem;
    EXPECT_FALSE (tracking.status().onTheNetwork);
    EXPECT_TRUE (tracking.turn().isStraight());

    LoopbackTracker tracker (port);
    ASSERT_TRUE (tracker.send (message ("/adm/lis/ypr", { -30, 10, 5 })));
    ASSERT_TRUE (waitFor ([&] { return tracking.status().turns == 1; }));
    const auto heard = [&] { return tracking.status().angles; };
    EXPECT_NEAR (heard().yaw, 30.0, 0.05);
    EXPECT_NEAR (heard().pitch, 10.0, 0.05);
    EXPECT_NEAR (heard().roll, 5.0, 0.05);

    auto flipped = listeningOn (port);
    flipped.flipYaw = flipped.flipRoll = true;
    tracking.apply (flipped);
    EXPECT_NEAR (heard().yaw, -30.0, 0.05);
    EXPECT_NEAR (heard().pitch, 10.0, 0.05);
    EXPECT_NEAR (heard().roll, -5.0, 0.05);

    // Recentred, the way the head faces is the front; pitch and roll stay; later turns
    // are heard from there.
    tracking.recentre();
    EXPECT_NEAR (heard().yaw, 0.0, 0.05);
    EXPECT_NEAR (heard().pitch, 10.0, 0.05);
    ASSERT_TRUE (tracker.send (message ("/adm/lis/ypr", { -50, 10, 5 })));
    ASSERT_TRUE (waitFor ([&] { return tracking.status().turns == 2; }));
    EXPECT_NEAR (heard().yaw, -20.0, 0.05);

    // Messages of no form are counted and named, and change nothing.
    ASSERT_TRUE (tracker.send (message ("/rotationvector", { 0, 0, 0, 1 })));
    ASSERT_TRUE (waitFor ([&] { return tracking.status().ignored == 1; }));
    EXPECT_EQ (tracking.status().lastIgnored, "/rotationvector");
    EXPECT_NEAR (heard().yaw, -20.0, 0.05);

    // Another port: what the last one heard and did not read is not shown for it.
    {
        TrackingPanel panel (tracking);
        EXPECT_TRUE (panel.ignoredLine().contains ("/rotationvector"));
        auto elsewhere = listeningOn (testing_support::freeUdpPort());
        tracking.apply (elsewhere);
        panel.refresh();
        EXPECT_EQ (panel.ignoredLine(), "") << "the old port's unread address";
        EXPECT_EQ (tracking.status().ignored, 0u);
    }

    // Off, the head faces ahead again, and the port closes.
    tracking.apply ({});
    EXPECT_TRUE (tracking.turn().isStraight());
    EXPECT_FALSE (tracking.status().listening);
    juce::DatagramSocket again (false);
    EXPECT_TRUE (again.bindToPort (port, "127.0.0.1"));
}

TEST (HeadTracking, ASettingsChangeNeverPutsBackAnOlderTurnThanTheTrackersLast)
{
    // A tracker that sends only when the head moves: each message is its last for a while.
    // While one is on its way, the window flips FLIP ROLL on and off as fast as it can,
    // stopping the moment the message has been read; the head must then be where that
    // message put it, with the flip in force, not where the one before it did.
    const int port = testing_support::freeUdpPort();
    HeadTracking tracking;
    auto settings = listeningOn (port);
    tracking.apply (settings);
    ASSERT_TRUE (tracking.status().listening) << tracking.status().problem;
    LoopbackTracker tracker (port);
    int stale = 0;
    constexpr int rounds = 400;
    for (int r = 1; r <= rounds; ++r)
    {
        const float yaw = static_cast<float> ((r * 37) % 170 - 85), roll = 10.0f; // heard right ear down
        ASSERT_TRUE (tracker.send (message ("/adm/lis/ypr", { -yaw, 0, roll })));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);
        while (tracking.status().turns < static_cast<std::uint64_t> (r) && std::chrono::steady_clock::now() < deadline)
        {
            settings.flipRoll = ! settings.flipRoll;
            tracking.apply (settings);
        }
        ASSERT_EQ (tracking.status().turns, static_cast<std::uint64_t> (r)) << "the message was not read";
        const auto heard = gyrix::anglesOf (tracking.turn());
        if (std::abs (heard.yaw - yaw) > 0.05 || std::abs (heard.roll - (settings.flipRoll ? -roll : roll)) > 0.05)
            ++stale;
    }
    EXPECT_EQ (stale, 0) << "of " << rounds << " messages, this many were heard as an older turn or without the flip in force";
}

TEST (HeadTracking, EveryInstanceOnAPortFollowsIt)
{
    const int port = testing_support::freeUdpPort();
    HeadTracking first, second, third;
    first.apply (listeningOn (port));
    second.apply (listeningOn (port));
    auto everywhere = listeningOn (port);
    everywhere.network = true;
    third.apply (everywhere);
    for (auto* t : { &first, &second, &third })
        ASSERT_TRUE (t->status().listening) << t->status().problem;
    // One asked for the network: the port listens there for all of them.
    EXPECT_TRUE (first.status().onTheNetwork);

    LoopbackTracker tracker (port);
    ASSERT_TRUE (tracker.send (message ("/SceneRotator/ypr", { 60, 0, 0 })));
    for (auto* t : { &first, &second, &third })
    {
        ASSERT_TRUE (waitFor ([t] { return t->status().turns == 1; }));
        EXPECT_NEAR (t->status().angles.yaw, 60.0, 0.05);
    }

    // One leaving leaves the others listening.
    second.apply ({});
    ASSERT_TRUE (tracker.send (message ("/SceneRotator/ypr", { 70, 0, 0 })));
    ASSERT_TRUE (waitFor ([&] { return first.status().turns == 2 && third.status().turns == 2; }));
    EXPECT_EQ (second.status().turns, 1u);
}

TEST (HeadTracking, APortItCannotOpenIsSaidInOneLineAndTheHeadStaysAhead)
{
    // A port another program holds: refused, though that program asked to share addresses
    // (as the framework's own sockets do).
    const int held = testing_support::freeUdpPort();
    const int other = ::socket (AF_INET, SOCK_DGRAM, 0);
    const int on = 1;
    ::setsockopt (other, SOL_SOCKET, SO_REUSEADDR, &on, sizeof (on));
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons (static_cast<uint16_t> (held));
    address.sin_addr.s_addr = htonl (INADDR_ANY);
    ASSERT_EQ (::bind (other, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);

    struct Case
    {
        int port;
        const char* says;
    };
    std::vector<Case> cases = { { held, "is in use by another program" }, { 0, "is not a UDP port" }, { 70000, "is not a UDP port" } };
    if (::geteuid() != 0)
        cases.push_back ({ 80, "Permission denied" });
    for (const auto& c : cases)
    {
        HeadTracking tracking;
        tracking.apply (listeningOn (c.port));
        const auto s = tracking.status();
        EXPECT_FALSE (s.listening) << c.port;
        EXPECT_TRUE (s.problem.contains (c.says)) << c.port << ": " << s.problem;
        EXPECT_FALSE (s.problem.containsChar ('\n'));
        EXPECT_TRUE (tracking.turn().isStraight());

        TrackingPanel panel (tracking);
        EXPECT_EQ (panel.statusLine(), s.problem);
    }
    ::close (other);
}

TEST (HeadTracking, GarbageAndFloodsAreReadWithoutHarm)
{
    // Ten thousand packets in about a second: bytes at random, valid messages cut short or
    // with bytes changed, bundles within bundles, and valid messages; then one last message,
    // which is where the head ends up.
    const int port = testing_support::freeUdpPort();
    HeadTracking tracking;
    tracking.apply (listeningOn (port));
    ASSERT_TRUE (tracking.status().listening);
    LoopbackTracker tracker (port);

    juce::OSCBundle inner;
    inner.addElement (message ("/ypr", { 10, 20, 30 }));
    juce::OSCBundle outer;
    outer.addElement (inner);
    outer.addElement (message ("/SceneRotator/quaternions", { 1, 0, 0, 0 }));
    const auto valid = LoopbackTracker::bytesOf (message ("/adm/lis/ypr", { 12, 3, 4 }));
    const auto bundle = LoopbackTracker::bytesOf (outer);
    ASSERT_GT (valid.getSize(), 0u);
    ASSERT_GT (bundle.getSize(), 0u);

    std::mt19937 random (7);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 10000; ++i)
    {
        juce::MemoryBlock packet;
        switch (i % 5)
        {
            case 0:
                packet.setSize (4 + random() % 200);
                for (size_t b = 0; b < packet.getSize(); ++b)
                    packet[b] = static_cast<char> (random());
                break;
            case 1:
                packet = valid;
                packet.setSize (4 + random() % (valid.getSize() - 4));
                break;
            case 2:
                packet = bundle;
                packet[random() % packet.getSize()] = static_cast<char> (random());
                break;
            case 3: packet = bundle; break;
            default: packet = valid; break;
        }
        tracker.write (packet);
        if (i % 100 == 99)
            std::this_thread::sleep_until (start + std::chrono::microseconds (100 * (i + 1)));
    }
    ASSERT_TRUE (tracker.send (message ("/adm/lis/ypr", { -33, 0, 0 })));
    ASSERT_TRUE (waitFor ([&] { return std::abs (tracking.status().angles.yaw - 33.0) < 0.05; }));
    const auto s = tracking.status();
    std::printf ("[ %llu of 10001 packets read, %llu turns, %llu passed by ]\n", static_cast<unsigned long long> (s.packets),
                 static_cast<unsigned long long> (s.turns), static_cast<unsigned long long> (s.ignored));
    // However many datagrams a loaded kernel delivers, the head ends where the last message
    // put it (above), the port still listens, and every packet read was counted once.
    EXPECT_GT (s.turns, 0u);
    EXPECT_LE (s.turns + s.ignored, 2 * s.packets) << "a bundle holds at most two messages";
    EXPECT_TRUE (s.listening);
}

TEST (HeadTracking, TheSettingsAreKeptInTheStateAndTheOrientationIsNot)
{
    const int port = testing_support::freeUdpPort();
    juce::MemoryBlock saved;
    {
        HeadphoneProcessor p;
        auto s = listeningOn (port);
        s.network = true;
        s.flipPitch = true;
        p.headTracking().apply (s);
        LoopbackTracker tracker (port);
        ASSERT_TRUE (tracker.send (message ("/ypr", { 50, 0, 0 })));
        ASSERT_TRUE (waitFor ([&] { return p.headTracking().status().turns == 1; }));
        p.getStateInformation (saved);
        const auto xml = p.getXmlFromBinary (saved.getData(), static_cast<int> (saved.getSize()));
        ASSERT_NE (xml, nullptr);
        const auto* t = xml->getChildByName ("TRACKING");
        ASSERT_NE (t, nullptr);
        EXPECT_EQ (t->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
                   "<TRACKING on=\"1\" port=\"" + juce::String (port) + "\" network=\"1\" flipYaw=\"0\" flipPitch=\"1\" flipRoll=\"0\"/>");
    }
    HeadphoneProcessor restored;
    restored.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    auto expected = listeningOn (port);
    expected.network = true;
    expected.flipPitch = true;
    EXPECT_EQ (restored.headTracking().settings(), expected);
    EXPECT_TRUE (restored.headTracking().status().listening);
    EXPECT_TRUE (restored.headTracking().turn().isStraight());

    // A state without them (the first release's) follows no tracker.
    HeadphoneProcessor fresh;
    fresh.headTracking().apply (listeningOn (port));
    juce::XmlElement old ("SPINDRELLA_HEADPHONES");
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (old, block);
    fresh.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_EQ (fresh.headTracking().settings(), TrackingSettings {});
}

namespace
{
/** A processor holding a source straight ahead, its tone and what came out of it. */
struct TrackedRig
{
    TrackedRig()
    {
        processor.setPlayConfigDetails (2, 2, rate, block);
        processor.prepareToPlay (rate, block);
        for (auto* param : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            {
                if (ranged->paramID == "shape")
                    ranged->setValueNotifyingHost (ranged->convertTo0to1 (0.0f)); // OFF
                else if (ranged->paramID == "angle")
                    ranged->setValueNotifyingHost (ranged->convertTo0to1 (0.0f));
                else if (ranged->paramID == "width")
                    ranged->setValueNotifyingHost (ranged->convertTo0to1 (0.0f));
            }
    }

    /** One host block of a 1 kHz tone, from frame `at` of it. */
    void processBlock()
    {
        juce::AudioBuffer<float> buffer (2, block);
        for (int i = 0; i < block; ++i)
        {
            const float x = 0.25f * static_cast<float> (std::sin (2.0 * M_PI * 1000.0 * static_cast<double> (frames + i) / rate));
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        processor.processBlock (buffer, midi);
        left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
        right.insert (right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + block);
        frames += block;
    }

    HeadphoneProcessor processor;
    juce::MidiBuffer midi;
    std::vector<float> left, right;
    long frames = 0;
};

double levelDb (const std::vector<float>& s, size_t from, size_t to)
{
    double sum = 1e-30;
    for (size_t i = from; i < to; ++i)
        sum += static_cast<double> (s[i]) * s[i];
    return 10.0 * std::log10 (sum / static_cast<double> (to - from));
}
} // namespace

TEST (HeadTracking, APacketTurnsTheSoundWithinABlockAndAGlide)
{
    // A source ahead; the head turns right at once: from the first block after the packet
    // arrives, the sound goes to the left within the glide, less the head's own latency.
    const int port = testing_support::freeUdpPort();
    TrackedRig rig;
    rig.processor.headTracking().apply (listeningOn (port));
    const int latency = rig.processor.getLatencySamples();
    for (int b = 0; b < 40; ++b)
        rig.processBlock();
    LoopbackTracker tracker (port);
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE (tracker.send (message ("/adm/lis/ypr", { -90, 0, 0 })));
    ASSERT_TRUE (waitFor ([&] { return rig.processor.headTracking().status().turns == 1; }));
    const double arrivalMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - sent).count();
    const long turnedAt = rig.frames; // the first frame of the first block that reads it
    for (int b = 0; b < 20; ++b)
        rig.processBlock();

    // The left ear leads from here on: its lead within half a decibel of where it settles,
    // measured over 2 ms.
    const auto glide = static_cast<long> (TrackedHead::glideSeconds * rate);
    const auto leadAt = [&] (long at) {
        return levelDb (rig.left, static_cast<size_t> (at), static_cast<size_t> (at + 96)) - levelDb (rig.right, static_cast<size_t> (at), static_cast<size_t> (at + 96));
    };
    const double settled = leadAt (rig.frames - 200);
    EXPECT_GT (settled, 4.0);
    EXPECT_NEAR (leadAt (turnedAt - 200), 0.0, 0.5);
    long leftFrom = -1;
    for (long at = turnedAt; at + 96 < rig.frames; at += 24)
        if (std::abs (leadAt (at) - settled) < 0.5)
        {
            leftFrom = at + 96;
            break;
        }
    ASSERT_GE (leftFrom, 0);
    std::printf ("[ packet to the receiver %.2f ms; then the sound turned %.1f ms into the first block that read it, "
                 "%.1f ms of it the head's latency, with a glide of %.0f ms ]\n",
                 arrivalMs, 1000.0 * static_cast<double> (leftFrom - turnedAt) / rate, 1000.0 * latency / rate, 1000.0 * TrackedHead::glideSeconds);
    EXPECT_LE (leftFrom - turnedAt, latency + glide + 96);
    EXPECT_LT (arrivalMs, 1000.0);
}

TEST (HeadTracking, ATrackerTurningHalfATurnASecondInStepsDoesNotClick)
{
    // Fifty messages a second, the head turning 180 degrees a second and nodding: each sent
    // when the audio reaches its time, and read before the audio goes on.
    const int port = testing_support::freeUdpPort();
    TrackedRig rig;
    rig.processor.headTracking().apply (listeningOn (port));
    LoopbackTracker tracker (port);
    std::uint64_t sent = 0;
    while (rig.frames < static_cast<long> (4.0 * rate))
    {
        const double seconds = static_cast<double> (rig.frames) / rate;
        if (seconds >= static_cast<double> (sent) * 0.02)
        {
            const auto yaw = static_cast<float> (std::fmod (180.0 * seconds + 180.0, 360.0) - 180.0);
            const auto pitch = static_cast<float> (20.0 * std::sin (2.0 * seconds));
            ASSERT_TRUE (tracker.send (message ("/SceneRotator/ypr", { yaw, pitch, 0 })));
            ++sent;
            ASSERT_TRUE (waitFor ([&] { return rig.processor.headTracking().status().turns == sent; }));
        }
        rig.processBlock();
    }
    const auto from = static_cast<size_t> (0.5 * rate), to = rig.left.size() - 2000;
    const double clicks = std::max (testing_support::energyAboveDb (rig.left, from, to, rate, 6000.0),
                                    testing_support::energyAboveDb (rig.right, from, to, rate, 6000.0));
    std::printf ("[ a tracker turning 180 degrees a second at 50 messages a second: %.1f dB above 6 kHz ]\n", clicks);
    EXPECT_LT (clicks, -80.0);
}
