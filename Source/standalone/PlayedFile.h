#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** An audio file as the app plays it on a loop: decoded whole into memory at the rate the
    app runs at, so that the audio thread only reads samples. */
struct PlayedFile
{
    juce::AudioBuffer<float> audio; ///< one or two channels
    juce::String name;              ///< the file's name, for the window
    double sampleRate = 0.0;        ///< the rate it was decoded at
    bool cut = false;               ///< longer than the app plays: its first `longestSeconds`

    static constexpr double longestSeconds = 30.0 * 60.0;
};

/** Decodes a WAV, AIFF or FLAC file (mono or stereo) at a rate, changing its own rate as
    need be. Null, with the reason in one line, for a file it cannot play. Not the audio thread. */
std::unique_ptr<PlayedFile> decodeForPlaying (const juce::File&, double sampleRate, juce::String& problem);
