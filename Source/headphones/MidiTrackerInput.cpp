#include "MidiTrackerInput.h"

MidiTrackerInput::MidiTrackerInput (const juce::String& deviceName, midiforms::Scheme scheme, TrackerReceiver::Follower& f)
    : juce::Thread ("MIDI head tracker"), name (deviceName), follower (f), reader (scheme)
{
    look(); // open at once where the device is there, before the watching begins
    startThread (juce::Thread::Priority::low);
}

MidiTrackerInput::~MidiTrackerInput()
{
    signalThreadShouldExit();
    notify();
    stopThread (2000);
    // Stopped before it goes: once stop() returns, the device's thread calls this no more.
    if (input != nullptr)
        input->stop();
    input.reset();
}

juce::StringArray MidiTrackerInput::deviceNames()
{
    juce::StringArray names;
    for (const auto& d : juce::MidiInput::getAvailableDevices())
        names.add (d.name);
    return names;
}

juce::String MidiTrackerInput::problem() const
{
    const std::lock_guard<std::mutex> lock (problemLock);
    return why;
}

void MidiTrackerInput::run()
{
    while (! threadShouldExit())
    {
        wait (1000);
        if (! threadShouldExit())
            look();
    }
}

void MidiTrackerInput::look()
{
    const auto setProblem = [this] (const juce::String& text) {
        const std::lock_guard<std::mutex> lock (problemLock);
        why = text;
    };
    if (name.isEmpty())
    {
        setProblem ("no MIDI device chosen");
        return;
    }
    juce::String identifier;
    for (const auto& d : juce::MidiInput::getAvailableDevices())
        if (d.name == name)
            identifier = d.identifier;
    if (input != nullptr && identifier.isEmpty())
    {
        // It has gone: closed, and waited for; the head stays where it was last heard.
        input->stop();
        input.reset();
        open = false;
    }
    if (input == nullptr && identifier.isNotEmpty())
    {
        input = juce::MidiInput::openDevice (identifier, this);
        if (input != nullptr)
        {
            input->start();
            open = true;
        }
    }
    if (input != nullptr)
        setProblem ({});
    else
        setProblem (identifier.isEmpty() ? "MIDI device \"" + name + "\" not connected: waiting for it" : "MIDI device \"" + name + "\" cannot be opened");
}

void MidiTrackerInput::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    ++messages;
    const auto* bytes = message.getRawData();
    for (int i = 0; i < message.getRawDataSize(); ++i)
        if (const auto turn = reader.read (bytes[i]))
            follower.trackerTurned (*turn);
}
