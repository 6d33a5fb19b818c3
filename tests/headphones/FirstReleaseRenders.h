#pragma once

#include "HeadphoneProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

/** States saved by earlier releases of Spindrella Headphones (and of Spindrella, which
    opens in it), each rendered as a host renders it: half a second of a stereo signal at
    48 kHz in 512-frame blocks. Their renders were kept, as float WAV files, by the release
    that saved them; every later release must render them bit for bit. The first release's
    (1.0.0), then 1.1.0's (b7b68da) with ELEVATION, head tracking on (a port no tracker
    sends to, YAW flipped) and, in one, a loaded set kept in the state (the default set
    every 30 degrees on its rings 20 degrees apart, held at one of its measured directions). */
namespace first_release_renders
{
struct KeptState
{
    const char* name;  ///< the reference render's name
    const char* state; ///< the saved state, under the source folder
};

inline const KeptState keptStates[] = {
    { "default-set", "tests/fuzz/corpus/headphone_state/default-set.bin" },
    { "small-kept-set", "tests/fuzz/corpus/headphone_state/small-kept-set.bin" },
    { "walk-past", "tests/fixtures/1.0.0/state-preset-walk-past.bin" },
    { "hand-drawn", "tests/fixtures/1.0.0/state-hand-drawn.bin" },
    { "1.1.0-raised-tracked-loaded-set", "tests/headphones/states/1.1.0-raised-tracked-loaded-set.bin" },
    { "1.1.0-spin-tracked-default-set", "tests/headphones/states/1.1.0-spin-tracked-default-set.bin" },
};

inline juce::File sourceFolder() { return juce::File (SPINDRELLA_SOURCE_DIR); }
inline juce::File referenceFor (const KeptState& s)
{
    return sourceFolder().getChildFile ("tests/headphones/references").getChildFile (juce::String (s.name) + ".wav");
}

/** The render of a kept state: null-length when the state cannot be read. */
inline juce::AudioBuffer<float> render (const KeptState& s)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512, frames = 24000;
    juce::MemoryBlock state;
    if (! sourceFolder().getChildFile (s.state).loadFileAsData (state))
        return {};
    HeadphoneProcessor processor;
    processor.setPlayConfigDetails (2, 2, rate, block);
    processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    processor.prepareToPlay (rate, block);
    processor.reset();

    juce::AudioBuffer<float> out (2, frames);
    for (int i = 0; i < frames; ++i)
    {
        const double t = i / rate;
        out.setSample (0, i, static_cast<float> (0.3 * std::sin (2.0 * 3.141592653589793 * 440.0 * t)));
        out.setSample (1, i, static_cast<float> (0.2 * std::sin (2.0 * 3.141592653589793 * 1250.0 * t + 0.4)));
    }
    juce::MidiBuffer midi;
    for (int start = 0; start < frames; start += block)
    {
        juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), 2, start, std::min (block, frames - start));
        processor.processBlock (view, midi);
    }
    return out;
}

/** Writes a render as a 32-bit float WAV file, which keeps every bit. */
inline bool write (const juce::AudioBuffer<float>& audio, const juce::File& file)
{
    file.deleteFile();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        juce::WavAudioFormat().createWriterFor (file.createOutputStream().release(), 48000.0, 2, 32, {}, 0));
    return writer != nullptr && writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

inline juce::AudioBuffer<float> read (const juce::File& file)
{
    std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (file.createInputStream().release(), true));
    juce::AudioBuffer<float> audio;
    if (reader != nullptr)
    {
        audio.setSize (2, static_cast<int> (reader->lengthInSamples));
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    }
    return audio;
}
} // namespace first_release_renders
