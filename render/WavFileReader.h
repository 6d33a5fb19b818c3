#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** What a WAV file's header says and where its samples lie, read as other tools read a
    damaged or unusual file: chunks in any order, a data length that is a placeholder (0,
    as a recorder that crashed leaves it, or 0xffffffff, as a program writing to a pipe
    does) taken as reaching the end of the file, an odd-sized chunk found without its pad
    byte. Each repair is noted in one line, for a warning. */
struct WavLayout
{
    int encoding = 0;      ///< the format tag, the sub-format's for WAVE_FORMAT_EXTENSIBLE
    int channels = 0;
    int bytesPerSample = 0; ///< the container's, from the block alignment
    int bitsPerSample = 0;
    double sampleRate = 0.0;
    juce::int64 dataStart = -1;
    juce::int64 dataBytes = -1; ///< -1: the data runs to the end of a stream whose length is unknown
    juce::int64 claimedBytes = -1; ///< what the header claims, when it makes a claim
    juce::StringArray repairs;

    /** The encodings read: PCM of 8 to 32 bits, float of 32 or 64 bits, A-law and mu-law. */
    bool isReadable() const noexcept;
    /** The encoding's name, e.g. "IMA ADPCM (format 0x0011)", for a refusal. */
    juce::String encodingName() const;
};

/** The layout of a RIFF or RF64 WAVE file, from its start; a stream that cannot seek is
    read only up to its data. Without a dataStart when the text is no WAV file at all, or
    holds no fmt chunk before data it can reach. */
WavLayout readWavLayout (juce::InputStream&);

/** Reads a WAV file of any encoding WavLayout reads into the framework's sample values:
    whole numbers at the top of an int, or floats, as its own WAV reader gives them, so
    that a file it reads renders the same. A stream that cannot seek is read once, in
    order; its length is unknown (lengthInSamples is then the largest count), and a read
    past its end gives silence, which framesBeforeEnd() tells apart. */
class WavFileReader final : public juce::AudioFormatReader
{
public:
    /** Takes the stream (positioned anywhere) and the layout read from it. */
    WavFileReader (std::unique_ptr<juce::InputStream>, const WavLayout&);

    bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer, juce::int64 startSampleInFile,
                      int numSamples) override;

    /** Frames read before a streamed input ended; -1 while it has not. */
    juce::int64 framesBeforeEnd() const noexcept { return endedAt; }

private:
    void convert (const unsigned char* bytes, int* const* dest, int numDest, int offset, int frames) const noexcept;

    WavLayout layout;
    juce::int64 endedAt = -1;
    juce::HeapBlock<unsigned char> buffer;
    size_t capacity = 0;
};
