#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

/** A host's transport: tempo, time signature, where the song stood at the first sample,
    and whether it plays. */
struct HostTransport
{
    double bpm = 120.0;
    int numerator = 4, denominator = 4;
    double startBeats = 0.0; ///< song position at the first sample, in quarter notes
    bool playing = true;
};

/** A play head for programs that stand in for a host: the renderer, and the tests. It
    reports what `info` holds (or no position at all), and advance() moves a playing
    transport on as a host's does: sample position, seconds and song position together.
    Not thread-safe: set it between blocks. */
class TransportPlayHead final : public juce::AudioPlayHead
{
public:
    TransportPlayHead() = default;

    /** A transport as a host reports it at its first sample, at a sample rate. */
    TransportPlayHead (const HostTransport& t, double rate)
        : sampleRate (rate), startBeats (t.startBeats), startSample (std::llround (t.startBeats * 60.0 / t.bpm * rate))
    {
        info.setBpm (t.bpm);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { t.numerator, t.denominator });
        info.setIsPlaying (t.playing);
        info.setPpqPosition (t.startBeats);
        info.setTimeInSamples (startSample);
        info.setTimeInSeconds (static_cast<double> (startSample) / rate);
    }

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        return info;
    }

    /** Moves on by a block while playing; a stopped transport stays where it is. */
    void advance (int numSamples)
    {
        if (! info.getIsPlaying())
            return;
        played += numSamples;
        info.setTimeInSamples (startSample + played);
        info.setTimeInSeconds (static_cast<double> (startSample + played) / sampleRate);
        info.setPpqPosition (startBeats + static_cast<double> (played) / sampleRate * info.getBpm().orFallback (120.0) / 60.0);
    }

    PositionInfo info;
    bool hasPosition = true;  ///< false: the host reports no position at all

private:
    double sampleRate = 48000.0, startBeats = 0.0;
    juce::int64 startSample = 0, played = 0;
};
