#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** A play head that reports whatever the test sets. */
class TestPlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        return info;
    }

    /** A running transport at a tempo, song position and time signature. */
    static std::unique_ptr<TestPlayHead> playing (double bpm, double ppq, int numerator, int denominator)
    {
        auto head = std::make_unique<TestPlayHead>();
        head->info.setBpm (bpm);
        head->info.setPpqPosition (ppq);
        head->info.setTimeSignature (juce::AudioPlayHead::TimeSignature { numerator, denominator });
        head->info.setIsPlaying (true);
        return head;
    }

    bool hasPosition = true;
    PositionInfo info;
};
