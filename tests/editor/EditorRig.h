#pragma once

#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "TransportPlayHead.h"

#include "MessageLoop.h"

#include <gtest/gtest.h>

#include <map>

using testing_support::deliverMessages;

/** A processor prepared as a host prepares it, with its editor open. With onDesktop the
    editor gets a window of its own on the (virtual) display, so mouse input can go
    through the framework's whole event path as a user's would. */
template <typename ProcessorType>
struct EditorRigFor
{
    explicit EditorRigFor (int inputChannels = 2, bool onDesktop = false)
    {
        processor.setPlayConfigDetails (inputChannels, 2, sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        editor.reset (dynamic_cast<SpindrellaEditor*> (processor.createEditorIfNeeded()));
        if (onDesktop && editor != nullptr)
        {
            editor->addToDesktop (0);
            editor->setVisible (true);
        }
    }

    ~EditorRigFor() { closeEditor(); }

    /** Closes the window as a host does. */
    void closeEditor()
    {
        if (editor != nullptr)
            processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    /** The child control with this component ID, as the given type (null if absent). */
    template <typename ComponentType>
    ComponentType* find (const juce::String& id) const
    {
        return dynamic_cast<ComponentType*> (editor->findChildWithID (id));
    }

    /** Processes this many samples of a test tone in host-sized blocks. */
    void process (int numSamples)
    {
        juce::MidiBuffer midi;
        for (int done = 0; done < numSamples; done += blockSize)
        {
            const int n = std::min (blockSize, numSamples - done);
            juce::AudioBuffer<float> buffer (2, n);
            for (int i = 0; i < n; ++i)
            {
                const float t = static_cast<float> (done + i);
                buffer.setSample (0, i, 0.3f * std::sin (0.05f * t));
                buffer.setSample (1, i, 0.3f * std::sin (0.031f * t));
            }
            processor.processBlock (buffer, midi);
            if (head != nullptr)
                head->advance (n);
        }
    }

    /** Runs the audio and the editor's timer side by side, as in a host, for some seconds. */
    void run (double seconds)
    {
        const int ticks = static_cast<int> (seconds * 30.0);
        for (int i = 0; i < ticks; ++i)
        {
            process (static_cast<int> (sampleRate / 30.0));
            editor->timerCallback();
        }
    }

    float parameter (const juce::String& id) const { return processor.apvts.getRawParameterValue (id)->load(); }

    /** Sets a parameter as the host would, outside any preset. */
    void setParameter (const juce::String& id, float plainValue)
    {
        auto* p = processor.apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    }

    /** Gives the processor a host transport from now on. */
    void useTransport (double bpm, bool playing)
    {
        head = std::make_unique<TransportPlayHead> (HostTransport { bpm, 4, 4, 0.0, playing }, sampleRate);
        processor.setPlayHead (head.get());
    }

    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 400;
    std::unique_ptr<TransportPlayHead> head;
    ProcessorType processor;
    std::unique_ptr<SpindrellaEditor> editor;
};

using EditorRig = EditorRigFor<SpindrellaProcessor>;


/** Mouse input through the window's peer, as the windowing system delivers a user's:
    the framework's whole dispatch (hit testing, drags, double clicks) runs on it. */
class Mouse
{
public:
    explicit Mouse (juce::Component& window) : window (window) {}

    /** A point in a child's own coordinates, in the window's. */
    juce::Point<float> at (juce::Component& child, float x, float y) const
    {
        return window.getLocalPoint (&child, juce::Point<float> (x, y));
    }

    void press (juce::Point<float> p) { send (p, juce::ModifierKeys::leftButtonModifier); }
    void drag (juce::Point<float> p) { send (p, juce::ModifierKeys::leftButtonModifier); }
    void release (juce::Point<float> p) { send (p, {}); }
    void click (juce::Point<float> p) { press (p); release (p); }
    void doubleClick (juce::Point<float> p) { click (p); click (p); }

    /** Lets the next press count as a new click, not part of a double click. */
    void pause() { time += 2000; }

private:
    void send (juce::Point<float> p, juce::ModifierKeys buttons)
    {
        time += 15;
        if (auto* peer = window.getPeer())
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p, buttons,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
    }

    juce::Component& window;
    juce::int64 time = juce::Time::currentTimeMillis();
};

/** Counts what the host hears from the processor: gestures, value changes and
    announcements that state outside the parameters changed. */
struct HostObserver final : juce::AudioProcessorListener
{
    explicit HostObserver (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostObserver() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        ++changes[index];
        if (gestureOpen[index] == 0)
            ++changesOutsideGestures;
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        ++gestures[index];
        ++gestureOpen[index];
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { --gestureOpen[index]; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.nonParameterStateChanged)
            ++stateAnnouncements;
    }

    int indexOf (const juce::String& id) const
    {
        for (auto* p : processor.getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p); withId != nullptr && withId->paramID == id)
                return p->getParameterIndex();
        return -1;
    }
    int gesturesOf (const juce::String& id) const { return gestures.count (indexOf (id)) ? gestures.at (indexOf (id)) : 0; }
    int changesOf (const juce::String& id) const { return changes.count (indexOf (id)) ? changes.at (indexOf (id)) : 0; }
    bool anyGestureOpen() const
    {
        for (const auto& [index, open] : gestureOpen)
            if (open != 0)
                return true;
        return false;
    }

    juce::AudioProcessor& processor;
    std::map<int, int> gestures, gestureOpen, changes;
    int changesOutsideGestures = 0;
    int stateAnnouncements = 0;
};
