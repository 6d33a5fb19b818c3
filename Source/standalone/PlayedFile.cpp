#include "PlayedFile.h"

#include <algorithm>

std::unique_ptr<PlayedFile> decodeForPlaying (const juce::File& file, double sampleRate, juce::String& problem)
{
    juce::AudioFormatManager formats;
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);
    formats.registerFormat (new juce::FlacAudioFormat(), false);
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
    {
        problem = file.getFileName() + (file.existsAsFile() ? " is not a WAV, AIFF or FLAC file it can read" : " cannot be found");
        return nullptr;
    }
    if (reader->numChannels < 1 || reader->numChannels > 2)
    {
        problem = file.getFileName() + " has " + juce::String (reader->numChannels) + " channels; the app plays mono or stereo";
        return nullptr;
    }
    if (! (reader->sampleRate >= 1000.0 && reader->sampleRate <= 768000.0) || reader->lengthInSamples <= 0)
    {
        problem = file.getFileName() + " holds no audio the app can play";
        return nullptr;
    }

    auto played = std::make_unique<PlayedFile>();
    played->name = file.getFileName();
    played->sampleRate = sampleRate;
    const auto limit = static_cast<juce::int64> (PlayedFile::longestSeconds * reader->sampleRate);
    played->cut = reader->lengthInSamples > limit;
    const auto frames = static_cast<int> (std::min (reader->lengthInSamples, limit));
    const auto channels = static_cast<int> (reader->numChannels);
    juce::AudioBuffer<float> own (channels, frames);
    reader->read (&own, 0, frames, 0, true, channels > 1);

    // At the app's rate: windowed-sinc interpolation, each channel through the same steps.
    const double ratio = reader->sampleRate / sampleRate;
    if (std::abs (ratio - 1.0) < 1e-9)
    {
        played->audio = std::move (own);
        return played;
    }
    const auto length = static_cast<int> (std::floor (frames / ratio));
    played->audio.setSize (channels, std::max (1, length));
    for (int ch = 0; ch < channels; ++ch)
    {
        juce::WindowedSincInterpolator interpolator;
        interpolator.process (ratio, own.getReadPointer (ch), played->audio.getWritePointer (ch), length, frames, 0);
    }
    return played;
}
