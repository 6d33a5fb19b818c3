#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The transport of the host that the renderer stands in for. */
struct HostTransport
{
    double bpm = 120.0;
    int numerator = 4, denominator = 4;
    double startBeats = 0.0; ///< song position at the first sample, in quarter notes
    bool playing = true;
};

/** A play head that runs through a file at the transport's tempo, as a host's would. */
class SimulatedPlayHead final : public juce::AudioPlayHead
{
public:
    SimulatedPlayHead (const HostTransport& t, double sampleRate)
        : transport (t), rate (sampleRate), startSample (std::llround (t.startBeats * 60.0 / t.bpm * sampleRate))
    {
    }

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (transport.bpm);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { transport.numerator, transport.denominator });
        info.setIsPlaying (transport.playing);
        info.setTimeInSamples (startSample + samples);
        info.setTimeInSeconds (static_cast<double> (startSample + samples) / rate);
        info.setPpqPosition (transport.startBeats + static_cast<double> (samples) / rate * transport.bpm / 60.0);
        return info;
    }

    /** Moves on by a block, while playing. */
    void advance (int numSamples)
    {
        if (transport.playing)
            samples += numSamples;
    }

private:
    HostTransport transport;
    double rate;
    juce::int64 startSample; ///< the song position of the first sample, in samples
    juce::int64 samples = 0; ///< played since the first sample
};
