#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** Reads the samples of a plain PCM WAV file (16 or 24 bits, one or two channels) into
    floats: the very floats the framework's reader gives, with a fraction of its work per
    sample. Memory stays the same however long the file. */
class PcmWavReader
{
public:
    /** A reader for the first `frames` frames of a file the framework's reader has opened,
        or null when the file is not such a WAV, when its layout disagrees with what the
        framework read, or when its data is shorter. */
    static std::unique_ptr<PcmWavReader> open (const juce::File&, juce::AudioFormatReader& framework, juce::int64 frames);

    /** Frames [start, start + n) into one float array per channel, first channels first.
        False outside the frames it was opened for, or when the file cannot be read. */
    bool read (float* const* channels, int numChannels, juce::int64 start, int n);

private:
    PcmWavReader (std::unique_ptr<juce::FileInputStream>, juce::int64 dataStart, int channels, int bytesPerSample, juce::int64 frames);

    std::unique_ptr<juce::FileInputStream> in;
    const juce::int64 dataStart;
    const int numChannels, bytesPerSample;
    const juce::int64 numFrames;
    juce::HeapBlock<unsigned char> bytes; ///< the stretch last read, from a few bytes before it
    size_t capacity = 0;
};
