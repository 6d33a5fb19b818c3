#pragma once

// What the audio-path and curve fuzzers share: a processor prepared as a host prepares
// it, a transport the input controls, and the checks every processed block must pass.

#include "FuzzInput.h"

#include "PluginProcessor.h"
#include "TransportPlayHead.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace fuzzing
{
[[noreturn]] inline void fail (const char* why, double detail = 0.0)
{
    std::fprintf (stderr, "processor fuzzer: %s (%g)\n", why, detail);
    std::abort();
}

/** One processor for the whole run, set up afresh for each input. */
struct Rig
{
    Rig()
    {
        processor.setPlayHead (&transport);
    }

    /** A host prepares: layout and rate from the input. */
    void prepare (FuzzInput& in)
    {
        const double rates[] = { 44100.0, 48000.0, 96000.0, 8000.0, 192000.0, 352800.0, 384000.0, 705600.0, 768000.0 };
        rate = rates[in.byte() % std::size (rates)];
        inputs = in.byte() % 2 == 0 ? 2 : 1;
        processor.applyInit();
        processor.setPlayConfigDetails (inputs, 2, rate, 512);
        processor.prepareToPlay (rate, 512);
        transport.hasPosition = true;
        transport.info = {};
        transport.info.setBpm (120.0);
        transport.info.setIsPlaying (true);
        transport.info.setPpqPosition (0.0);
        inputPeak = 0.0f;
    }

    void setTransport (FuzzInput& in)
    {
        transport.hasPosition = in.byte() % 8 != 0;
        transport.info.setBpm (in.byte() % 4 == 0 ? static_cast<double> (in.hostileFloat()) : 20.0 + in.byte());
        transport.info.setPpqPosition (in.hostileDouble());
        transport.info.setIsPlaying (in.byte() % 2 == 0);
        transport.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { in.byte() % 20, in.byte() % 20 });
    }

    /** Fills the input channels: a tone, the input's own bytes, or hostile values. */
    void fill (FuzzInput& in, int n)
    {
        buffer.setSize (2, n, false, false, true);
        const int kind = in.byte() % 4;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
            {
                float v = 0.0f;
                if (kind == 0)
                    v = 0.5f * std::sin (0.03f * static_cast<float> (i + ch));
                else if (kind == 1)
                    v = static_cast<float> (static_cast<int> (in.byte()) - 128) / 128.0f;
                else if (kind == 2)
                    v = in.hostileFloat();
                buffer.setSample (ch, i, v);
            }
        // Only the channels the layout feeds count as input.
        for (int ch = 0; ch < inputs; ++ch)
            for (int i = 0; i < n; ++i)
                if (const float v = std::abs (buffer.getSample (ch, i)); std::isfinite (v))
                    inputPeak = std::max (inputPeak, v);
    }

    /** Every output sample finite, and no louder than the most the head model can make of
        the input so far: two sources summed (x2) at the top output gain (+12 dB, x3.98). */
    void checkOutput (int n) const
    {
        const float bound = 8.5f * inputPeak + 1.0e-30f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const float v = buffer.getSample (ch, i);
                if (! std::isfinite (v))
                    fail ("a non-finite output sample");
                if (std::abs (v) > bound)
                    fail ("an output sample louder than the input allows", static_cast<double> (v));
            }
        const float angle = processor.getEngine().uiAngle.load();
        const float position = processor.getEngine().uiPosition.load();
        if (! (angle >= 0.0f && angle <= 360.0f) || ! (position >= 0.0f && position < 1.0f))
            fail ("a published direction or position out of range", static_cast<double> (angle));
    }

    void processBlock (FuzzInput& in, bool bypassed)
    {
        const int n = static_cast<int> ((in.byte() << 8 | in.byte()) % 4097);
        fill (in, n);
        if (! bypassed)
        {
            processor.processBlock (buffer, midi);
            checkOutput (n);
            return;
        }

        // Bypassed, the host's signal passes as it came: stereo untouched, mono spread at -3 dB.
        const juce::AudioBuffer<float> input (buffer);
        processor.processBlockBypassed (buffer, midi);
        for (int i = 0; i < n; ++i)
        {
            const float l = inputs == 2 ? input.getSample (0, i) : input.getSample (0, i) * 0.70710677f;
            const float r = inputs == 2 ? input.getSample (1, i) : l;
            const auto same = [] (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; };
            if (! same (buffer.getSample (0, i), l) || ! same (buffer.getSample (1, i), r))
                fail ("the bypass changed the signal", static_cast<double> (i));
        }
    }

    /** After whatever came before, a clean tone at sane settings comes through again. */
    void checkRecovers()
    {
        for (int i = 0; i < 16; ++i)
            processor.getParameters()[i]->setValueNotifyingHost (processor.getParameters()[i]->getDefaultValue());
        transport.info.setBpm (120.0);
        transport.info.setPpqPosition (0.0);
        transport.info.setIsPlaying (false);
        const int n = static_cast<int> (rate * 0.01);
        float lastPeak = 0.0f;
        for (int block = 0; block < 10; ++block) // 100 ms: delay lines and filters flush in a few ms
        {
            buffer.setSize (2, n, false, false, true);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (ch, i, 0.5f * std::sin (0.05f * static_cast<float> (i + block * n)));
            processor.processBlock (buffer, midi);
            lastPeak = buffer.getMagnitude (0, n);
        }
        inputPeak = 0.5f;
        checkOutput (n);
        if (! (lastPeak > 1.0e-3f && lastPeak < 4.5f))
            fail ("processing did not recover after the input", static_cast<double> (lastPeak));
    }

    juce::ScopedJuceInitialiser_GUI framework;
    SpindrellaProcessor processor;
    TransportPlayHead transport;
    juce::AudioBuffer<float> buffer { 2, 4096 };
    juce::MidiBuffer midi;
    double rate = 48000.0;
    int inputs = 2;
    float inputPeak = 0.0f;
};

inline Rig*& rigSlot()
{
    static Rig* rig = nullptr;
    return rig;
}

/** The fuzzer's one rig: open for the whole run, as a plug-in in a host. */
inline Rig& sharedRig()
{
    if (rigSlot() == nullptr)
        rigSlot() = new Rig();
    return *rigSlot();
}

/** Closes the rig, and with it the framework's threads. */
inline void closeSharedRig()
{
    delete rigSlot();
    rigSlot() = nullptr;
}
} // namespace fuzzing
