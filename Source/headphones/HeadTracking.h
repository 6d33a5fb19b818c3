#pragma once

#include "MidiTrackerInput.h"
#include "TrackerReceiver.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

/** How an instance follows a head tracker: what a project keeps of it. The orientation
    itself is never kept: a project reopens looking ahead until the tracker speaks. */
struct TrackingSettings
{
    enum class Source
    {
        osc,
        midi
    };

    bool on = false;
    Source source = Source::osc;   ///< what the tracker speaks
    int port = 9000;               ///< the UDP port an OSC tracker sends to
    bool network = false;          ///< every interface, for a tracker on another device; else this computer only
    juce::String midiDevice;       ///< the MIDI input device a MIDI tracker speaks on, by name
    midiforms::Scheme midiScheme = midiforms::Scheme::yprInverse;
    bool flipYaw = false, flipPitch = false, flipRoll = false; ///< for trackers that turn the other way

    bool operator== (const TrackingSettings& o) const noexcept
    {
        return on == o.on && source == o.source && port == o.port && network == o.network && midiDevice == o.midiDevice && midiScheme == o.midiScheme
               && flipYaw == o.flipYaw && flipPitch == o.flipPitch && flipRoll == o.flipRoll;
    }
    bool operator!= (const TrackingSettings& o) const noexcept { return ! (*this == o); }
};

/** An instance's head tracking: it follows a port (TrackerReceiver, shared with every
    instance on the port) or a MIDI device it opens (MidiTrackerInput), and the audio
    thread hears the tracker's latest turn with the flips and the recentring applied.

    Each word has one writer: the tracker's turn is stored by the receiver's thread alone,
    and what is done to it (on or off, the flips, the recentring) by the thread changing the
    settings alone (the message thread, or the one restoring a state); turn() joins the two
    wherever it is read, so a settings change can never put back a turn older than the
    tracker's last. The audio thread reads turn() and nothing else. */
class HeadTracking final : private TrackerReceiver::Follower
{
public:
    HeadTracking() = default;
    ~HeadTracking() override;

    TrackingSettings settings() const;
    /** Follows new settings: opens, moves or closes the port, applies the flips; tells
        onChange when they differ from the last. */
    void apply (const TrackingSettings&);
    /** The way the head faces now becomes the front: its yaw is taken off from now on;
        its pitch and roll, which a tracker measures against gravity, stay. Tells onChange. */
    void recentre();

    /** Called, on the thread that changed them, after the user's settings or recentring
        change what the instance plays (not after restore()): the project is then changed. */
    std::function<void()> onChange;

    struct Status
    {
        bool listening = false;      ///< the port, or the MIDI device, is open
        bool onTheNetwork = false;   ///< on every interface, not this computer only
        juce::String problem;        ///< why it is not listening (or not as asked), one line
        std::uint64_t packets = 0;   ///< packets read on the port (MIDI messages, from the device) so far, whatever they held
        std::uint64_t turns = 0;     ///< messages of the forms read so far
        std::uint64_t ignored = 0;   ///< messages of no form read so far
        juce::String lastIgnored;    ///< the address of the last of them
        gyrix::HeadAngles angles;    ///< the head now, as it is heard: flipped and recentred
    };
    Status status() const;

    /** The head's turn now, as it is heard: the tracker's last, flipped and recentred;
        straight ahead while off. Two atomic loads, and a few sines only while a flip or a
        recentring applies; neither locks nor allocates, for the audio thread. */
    gyrix::ListenerTurn turn() const noexcept;

    /** Kept in and read from a saved state's TRACKING element (off when there is none). */
    void save (juce::XmlElement& state) const { save (settings(), state); }
    void restore (const juce::XmlElement& state);

    /** The settings as a state's TRACKING element keeps them, and read back from one. */
    static void save (const TrackingSettings&, juce::XmlElement& state);
    static TrackingSettings settingsIn (const juce::XmlElement& state);

    /** A turn in one word, each part of the quaternion in 16 bits (a few thousandths of a
        degree), straight ahead exactly. */
    static std::uint64_t pack (const gyrix::ListenerTurn&) noexcept;
    static gyrix::ListenerTurn unpack (std::uint64_t) noexcept;

private:
    void trackerTurned (const gyrix::ListenerTurn&) override;
    void trackerIgnored (const juce::String& address) override;

    /** What is done to the tracker's turn, in one word: on, the flips, the yaw taken off. */
    struct Adjustment
    {
        bool on = false, flipYaw = false, flipPitch = false, flipRoll = false;
        float recentredYaw = 0.0f; ///< degrees
        /** The tracker's turn passes unchanged. */
        bool leavesAlone() const noexcept { return ! flipYaw && ! flipPitch && ! flipRoll && juce::exactlyEqual (recentredYaw, 0.0f); }
    };
    static std::uint64_t packAdjustment (const Adjustment&) noexcept;
    static Adjustment unpackAdjustment (std::uint64_t) noexcept;
    /** A tracker's turn as the head hears it, adjusted. */
    static gyrix::HeadAngles adjusted (const gyrix::ListenerTurn& fromTracker, const Adjustment&) noexcept;
    /** Sets the adjustment from the settings, keeping the recentring. Under settingsLock. */
    void adjust (const TrackingSettings&, float recentredYaw);
    /** apply() but for telling onChange; whether the settings changed. */
    bool follow (const TrackingSettings&);

    mutable std::mutex settingsLock; ///< settings, receiver, problem; never held while a turn arrives
    TrackingSettings current;
    std::shared_ptr<TrackerReceiver> receiver;
    std::unique_ptr<MidiTrackerInput> midi;
    juce::String problem;

    mutable std::mutex ignoredLock;
    juce::String lastIgnored;

    std::atomic<std::uint64_t> fromTracker { pack ({}) }; ///< the receiver's thread's alone, but while no receiver is followed
    std::atomic<std::uint64_t> adjustment { packAdjustment ({}) }; ///< written under settingsLock
    std::atomic<std::uint64_t> turns { 0 }, ignored { 0 };
};
