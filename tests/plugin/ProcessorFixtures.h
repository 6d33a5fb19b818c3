#pragma once

#include "Divisions.h"
#include "PluginProcessor.h"
#include "Shapes.h"
#include "TransportPlayHead.h"

#include <gtest/gtest.h>

#include <optional>

/** A prepared processor with a stereo or mono input, as a host would set it up. */
struct ProcessorRig
{
    explicit ProcessorRig (int inputChannels = 2, double sampleRate = 48000.0, int blockSize = 512)
    {
        processor.setPlayConfigDetails (inputChannels, 2, sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    /** Fills a buffer with a test tone on the input channels and silence elsewhere. */
    static juce::AudioBuffer<float> tone (int numSamples, float gain = 0.5f)
    {
        juce::AudioBuffer<float> b (2, numSamples);
        for (int i = 0; i < numSamples; ++i)
        {
            b.setSample (0, i, gain * std::sin (0.05f * static_cast<float> (i)));
            b.setSample (1, i, gain * std::sin (0.031f * static_cast<float> (i)));
        }
        return b;
    }

    void process (juce::AudioBuffer<float>& b)
    {
        juce::MidiBuffer midi;
        processor.processBlock (b, midi);
    }

    void bypass (juce::AudioBuffer<float>& b)
    {
        juce::MidiBuffer midi;
        processor.processBlockBypassed (b, midi);
    }

    float parameter (const juce::String& id) const
    {
        return processor.apvts.getRawParameterValue (id)->load();
    }

    SpindrellaProcessor processor;
};

/** Counts the host notifications of non-parameter state changes. */
struct StateChangeCounter final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& d) override
    {
        if (d.nonParameterStateChanged)
            ++count;
    }
    int count = 0;
};

/** A shape as the SHAPE parameter's plain value. */
inline float shapeValue (gyrix::Shape shape) { return static_cast<float> (shape); }

/** A tempo division, by its name, as the DIVISION parameter's plain value. */
inline float divisionValue (const char* name) { return static_cast<float> (gyrix::divisionIndex (name)); }

inline std::array<float, 128> curveOf (const SpindrellaProcessor& p)
{
    std::array<float, 128> c {};
    for (size_t i = 0; i < c.size(); ++i)
        c[i] = p.drawTable[i].load();
    return c;
}
