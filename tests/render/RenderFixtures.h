#pragma once

#include "RenderJob.h"
#include "TestSignal.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

/** A scratch folder for one test, removed afterwards. */
struct ScratchFolder
{
    ScratchFolder() { folder.createDirectory(); }
    ~ScratchFolder() { folder.deleteRecursively(); }
    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    /** Files in the folder, hidden ones included: a failed render must leave none. */
    juce::StringArray names() const
    {
        juce::StringArray out;
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false))
            out.add (f.getFileName());
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, ".*"))
            out.addIfNotAlreadyThere (f.getFileName());
        out.sort (false);
        return out;
    }

    const juce::File folder = juce::File::createTempFile ("spindrella-render-test");
};

/** Writes audio in a format the renderer reads (by file extension), at a bit depth. */
inline bool writeAudio (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, int bits = 24)
{
    std::unique_ptr<juce::AudioFormat> format;
    if (file.hasFileExtension ("flac"))
        format = std::make_unique<juce::FlacAudioFormat>();
    else if (file.hasFileExtension ("aif;aiff"))
        format = std::make_unique<juce::AiffAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), rate, static_cast<unsigned> (audio.getNumChannels()), bits, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

/** The test signal, as many channels and seconds as asked. */
inline juce::AudioBuffer<float> testSignal (double rate, double seconds, int channels = 2)
{
    const auto s = makeTestSignal (rate, seconds);
    juce::AudioBuffer<float> audio (channels, static_cast<int> (s.size()));
    for (int ch = 0; ch < channels; ++ch)
        audio.copyFrom (ch, 0, s.data(), audio.getNumSamples(), ch == 1 ? 0.7f : 1.0f);
    return audio;
}

/** Reads a whole audio file as floats, with its rate; an empty buffer if it cannot. */
inline juce::AudioBuffer<float> readAudio (const juce::File& file, double* rate = nullptr, int* bits = nullptr)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> audio (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    if (rate != nullptr)
        *rate = reader->sampleRate;
    if (bits != nullptr)
        *bits = static_cast<int> (reader->bitsPerSample);
    return audio;
}

/** Whether two files hold the same bytes. */
inline bool sameBytes (const juce::File& a, const juce::File& b)
{
    juce::MemoryBlock x, y;
    return a.loadFileAsData (x) && b.loadFileAsData (y) && x == y;
}

inline float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return INFINITY;
    float largest = 0.0f;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    return largest;
}
