#pragma once

#include "MidiTrackerForms.h"
#include "TrackerReceiver.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <memory>
#include <mutex>

/** A MIDI input device a head tracker speaks on (MrHeadTracker's schemes, MidiTrackerForms),
    opened by the plug-in itself, so no host has to route MIDI to an effect. Messages are
    read on the device's own thread and handed, as turns, to the one instance that opened
    it; the audio thread is never involved. A device that is not there, or goes, is waited
    for: looked for again every second, on a thread of its own (the one restoring a state
    may make or destroy it, where a timer of the message thread's would race), and opened
    when it comes back. */
class MidiTrackerInput final : private juce::MidiInputCallback,
                               private juce::Thread
{
public:
    MidiTrackerInput (const juce::String& deviceName, midiforms::Scheme, TrackerReceiver::Follower&);
    ~MidiTrackerInput() override;

    /** The device is open. */
    bool isOpen() const noexcept { return open.load(); }
    /** Why it is not open, one line; empty while it is. */
    juce::String problem() const;
    /** MIDI messages read so far, whatever they held (tests wait on it). */
    std::uint64_t messagesRead() const noexcept { return messages.load(); }

    /** The MIDI input devices there now, by name. */
    static juce::StringArray deviceNames();

private:
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override;
    void run() override;
    /** Opens the device if it is there and closed; closes it if it has gone. The watching
        thread's alone once it runs. */
    void look();

    const juce::String name;
    TrackerReceiver::Follower& follower;
    midiforms::Reader reader; ///< the device's thread's alone while it is open
    std::unique_ptr<juce::MidiInput> input;
    std::atomic<bool> open { false };
    std::atomic<std::uint64_t> messages { 0 };
    mutable std::mutex problemLock;
    juce::String why;
};
