#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

/** Blocks handed to a processor as a host's audio thread hands them, in bursts: a buffer
    and MIDI buffer made before the audio thread touches them, a block size that changes
    between bursts, and, when bypassed, two blocks in three through the bypass. */
struct HostBursts
{
    explicit HostBursts (juce::AudioProcessor& p) : processor (p) {}

    /** A tone in each channel, for the next bursts. */
    void fillWithTone()
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, 0.4f * std::sin (0.01f * static_cast<float> (i * (ch + 1))));
    }

    /** Runs `blocks` blocks of blockSize frames. */
    void run (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, 0, blockSize);
            if (bypassed && b % 3 != 2)
                processor.processBlockBypassed (block, midi);
            else
                processor.processBlock (block, midi);
        }
    }

    juce::AudioProcessor& processor;
    juce::AudioBuffer<float> buffer { 2, 4096 };
    juce::MidiBuffer midi;
    int blockSize = 512;
    bool bypassed = false;
};
