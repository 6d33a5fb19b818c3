#include "HeadTracking.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr double partScale = 32767.0;
constexpr int longestAddress = 64; ///< characters of an ignored address the window is given

std::uint64_t part (float v) noexcept
{
    const auto q = static_cast<std::int16_t> (std::lround (std::clamp (static_cast<double> (v), -1.0, 1.0) * partScale));
    return static_cast<std::uint16_t> (q);
}
float unpart (std::uint64_t word, int shift) noexcept
{
    return static_cast<float> (static_cast<std::int16_t> (static_cast<std::uint16_t> (word >> shift)) / partScale);
}
} // namespace

std::uint64_t HeadTracking::pack (const gyrix::ListenerTurn& t) noexcept
{
    return part (t.w) | part (t.x) << 16 | part (t.y) << 32 | part (t.z) << 48;
}

gyrix::ListenerTurn HeadTracking::unpack (std::uint64_t word) noexcept
{
    return gyrix::unitTurn (unpart (word, 0), unpart (word, 16), unpart (word, 32), unpart (word, 48));
}

HeadTracking::~HeadTracking()
{
    const std::lock_guard<std::mutex> lock (settingsLock);
    if (receiver != nullptr)
        receiver->leave (*this);
    midi.reset();
}

std::uint64_t HeadTracking::packAdjustment (const Adjustment& a) noexcept
{
    std::uint32_t yawBits;
    std::memcpy (&yawBits, &a.recentredYaw, sizeof yawBits);
    return (a.on ? 1u : 0u) | (a.flipYaw ? 2u : 0u) | (a.flipPitch ? 4u : 0u) | (a.flipRoll ? 8u : 0u) | std::uint64_t { yawBits } << 32;
}

HeadTracking::Adjustment HeadTracking::unpackAdjustment (std::uint64_t word) noexcept
{
    Adjustment a;
    a.on = (word & 1u) != 0;
    a.flipYaw = (word & 2u) != 0;
    a.flipPitch = (word & 4u) != 0;
    a.flipRoll = (word & 8u) != 0;
    const auto yawBits = static_cast<std::uint32_t> (word >> 32);
    std::memcpy (&a.recentredYaw, &yawBits, sizeof yawBits);
    return a;
}

gyrix::HeadAngles HeadTracking::adjusted (const gyrix::ListenerTurn& t, const Adjustment& a) noexcept
{
    auto angles = gyrix::anglesOf (t);
    if (a.flipYaw)
        angles.yaw = -angles.yaw;
    if (a.flipPitch)
        angles.pitch = -angles.pitch;
    if (a.flipRoll)
        angles.roll = -angles.roll;
    angles.yaw -= a.recentredYaw;
    return angles;
}

gyrix::ListenerTurn HeadTracking::turn() const noexcept
{
    const auto a = unpackAdjustment (adjustment.load (std::memory_order_acquire));
    if (! a.on)
        return {};
    const auto t = unpack (fromTracker.load (std::memory_order_acquire));
    return a.leavesAlone() ? t : gyrix::turnOf (adjusted (t, a));
}

TrackingSettings HeadTracking::settings() const
{
    const std::lock_guard<std::mutex> lock (settingsLock);
    return current;
}

void HeadTracking::adjust (const TrackingSettings& s, float recentredYaw)
{
    Adjustment a;
    a.on = s.on;
    a.flipYaw = s.flipYaw;
    a.flipPitch = s.flipPitch;
    a.flipRoll = s.flipRoll;
    a.recentredYaw = s.on ? recentredYaw : 0.0f;
    adjustment.store (packAdjustment (a), std::memory_order_release);
}

void HeadTracking::apply (const TrackingSettings& next)
{
    if (follow (next) && onChange)
        onChange();
}

bool HeadTracking::follow (const TrackingSettings& next)
{
    const std::lock_guard<std::mutex> lock (settingsLock);
    const auto before = current;
    current = next;

    const bool moved = next.on != before.on || next.source != before.source || next.port != before.port || next.network != before.network
                       || next.midiDevice != before.midiDevice || next.midiScheme != before.midiScheme;
    const bool midiNext = next.source == TrackingSettings::Source::midi;
    if (moved || (next.on && ! midiNext && receiver == nullptr) || (next.on && midiNext && midi == nullptr))
    {
        if (receiver != nullptr)
            receiver->leave (*this); // once it returns, the receiver's thread calls this no more
        receiver.reset();
        midi.reset(); // stopped: its device's thread calls this no more
        problem = {};
        {
            // What the last port heard and did not read is no longer this port's.
            const std::lock_guard<std::mutex> ignoredGuard (ignoredLock);
            lastIgnored = {};
            ignored = 0;
        }
        if (! next.on)
        {
            // Off, the head faces ahead (the audio glides there), and a tracker followed
            // again later is heard from its own first message.
            fromTracker.store (pack ({}), std::memory_order_release);
        }
    }
    adjust (next, next.on ? unpackAdjustment (adjustment.load()).recentredYaw : 0.0f);
    if (next.on && midiNext && midi == nullptr)
        midi = std::make_unique<MidiTrackerInput> (next.midiDevice, next.midiScheme, static_cast<TrackerReceiver::Follower&> (*this));
    else if (next.on && ! midiNext && receiver == nullptr)
        receiver = TrackerReceiver::follow (next.port, next.network, *this, problem);
    return next != before;
}

void HeadTracking::recentre()
{
    {
        const std::lock_guard<std::mutex> lock (settingsLock);
        const auto a = unpackAdjustment (adjustment.load());
        if (! a.on)
            return;
        const auto now = unpack (fromTracker.load (std::memory_order_acquire));
        const auto yaw = static_cast<float> (a.recentredYaw + adjusted (now, a).yaw);
        adjust (current, std::remainder (yaw, 360.0f));
    }
    if (onChange)
        onChange();
}

void HeadTracking::trackerTurned (const gyrix::ListenerTurn& t)
{
    fromTracker.store (pack (t), std::memory_order_release);
    ++turns; // after: whoever sees the count sees the turn
}

void HeadTracking::trackerIgnored (const juce::String& address)
{
    ++ignored;
    const std::lock_guard<std::mutex> lock (ignoredLock);
    lastIgnored = address.substring (0, longestAddress);
}

HeadTracking::Status HeadTracking::status() const
{
    Status s;
    {
        const std::lock_guard<std::mutex> lock (settingsLock);
        s.listening = receiver != nullptr || (midi != nullptr && midi->isOpen());
        s.onTheNetwork = receiver != nullptr && receiver->onTheNetwork();
        s.packets = receiver != nullptr ? receiver->packetsRead() : midi != nullptr ? midi->messagesRead() : 0;
        s.problem = midi != nullptr ? midi->problem() : problem;
    }
    {
        const std::lock_guard<std::mutex> lock (ignoredLock);
        s.lastIgnored = lastIgnored;
    }
    s.turns = turns.load();
    s.ignored = ignored.load();
    s.angles = gyrix::anglesOf (turn());
    return s;
}

void HeadTracking::save (const TrackingSettings& s, juce::XmlElement& state)
{
    auto* t = state.createNewChildElement ("TRACKING");
    t->setAttribute ("on", s.on ? 1 : 0);
    t->setAttribute ("port", s.port);
    t->setAttribute ("network", s.network ? 1 : 0);
    t->setAttribute ("flipYaw", s.flipYaw ? 1 : 0);
    t->setAttribute ("flipPitch", s.flipPitch ? 1 : 0);
    t->setAttribute ("flipRoll", s.flipRoll ? 1 : 0);
    // Only where a MIDI tracker was chosen: a state that follows OSC stays as it was.
    if (s.source == TrackingSettings::Source::midi || s.midiDevice.isNotEmpty())
    {
        t->setAttribute ("source", s.source == TrackingSettings::Source::midi ? "midi" : "osc");
        t->setAttribute ("midiDevice", s.midiDevice);
        t->setAttribute ("midiScheme", midiforms::schemeNames()[static_cast<int> (s.midiScheme)]);
    }
}

TrackingSettings HeadTracking::settingsIn (const juce::XmlElement& state)
{
    TrackingSettings s;
    if (const auto* t = state.getChildByName ("TRACKING"))
    {
        s.on = t->getBoolAttribute ("on");
        s.port = t->getIntAttribute ("port", s.port);
        s.network = t->getBoolAttribute ("network");
        s.flipYaw = t->getBoolAttribute ("flipYaw");
        s.flipPitch = t->getBoolAttribute ("flipPitch");
        s.flipRoll = t->getBoolAttribute ("flipRoll");
        s.source = t->getStringAttribute ("source") == "midi" ? TrackingSettings::Source::midi : TrackingSettings::Source::osc;
        s.midiDevice = t->getStringAttribute ("midiDevice").substring (0, 256);
        const int scheme = midiforms::schemeNames().indexOf (t->getStringAttribute ("midiScheme"));
        s.midiScheme = scheme >= 0 ? static_cast<midiforms::Scheme> (scheme) : midiforms::Scheme::yprInverse;
    }
    return s;
}

void HeadTracking::restore (const juce::XmlElement& state)
{
    follow (settingsIn (state));
}
