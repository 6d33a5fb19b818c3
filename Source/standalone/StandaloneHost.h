#pragma once

#include "PlayedFile.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <mutex>

/** What stands in for a DAW in the app: the sound card (or, where there is none, a clock of
    its own, so that the motion runs and is shown though nothing is heard), an audio file
    played on a loop into the plug-in or the sound card's input, and a transport running at
    a tempo the user sets, so that SYNC follows it.

    Its setters are for the message thread; the audio thread (the sound card's, or the
    clock's) only reads atomics and the file it was handed, and neither waits, allocates nor
    frees: a file is decoded on a thread of its own, handed over through one atomic
    pointer, and the one it replaces handed back to be freed. */
class StandaloneHost final : private juce::AudioIODeviceCallback,
                             private juce::Thread,
                             private juce::Timer
{
public:
    /** Opens the sound card the settings name (or the default one); with none, runs the
        clock. `settings` keeps the sound card's settings between runs. */
    StandaloneHost (juce::AudioProcessor&, juce::PropertiesFile* settings, bool withSoundCard = true);
    ~StandaloneHost() override;

    /** Decodes a file to play (on a thread of its own); it plays from its start once ready,
        if the transport plays. */
    void open (const juce::File&);
    /** The file playing, its problem if it could not be played, whether one is being decoded. */
    juce::String fileName() const;
    juce::String fileProblem() const;
    bool isDecoding() const noexcept { return decoding.load(); }
    juce::File file() const;

    /** The transport: playing (the file, and the song position, move on) or stopped. */
    void setPlaying (bool);
    bool isPlaying() const noexcept { return playing.load(); }
    /** Back to the file's start and the song's. */
    void rewind() noexcept { rewindAsked = true; }

    static constexpr double lowestTempo = 20.0, highestTempo = 300.0;
    void setTempo (double bpm);
    double tempo() const noexcept { return bpm.load(); }

    /** What the plug-in hears: the file, or the sound card's input. */
    enum class Input { file, soundCard };
    void setInput (Input i) noexcept { input = i; }
    Input inputChoice() const noexcept { return input.load(); }

    /** There is a sound card to hear it on; what it is, in words. */
    bool hasSoundCard() const;
    juce::String soundCardDescription() const;
    juce::AudioDeviceManager& devices() noexcept { return deviceManager; }

    /** Frames the plug-in has processed, and where in the file the playing is (tests and the window). */
    juce::int64 framesProcessed() const noexcept { return processed.load(); }
    juce::int64 filePosition() const noexcept { return position.load(); }
    /** The loudest output sample of the last block. */
    float lastPeak() const noexcept { return peak.load(); }

    /** Keeps the sound card's settings in the settings file. */
    void saveDeviceSettings();

private:
    // The sound card's callback.
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override;
    void audioDeviceAboutToStart (juce::AudioIODevice*) override;
    void audioDeviceStopped() override;
    // The clock, while there is no sound card.
    void run() override;
    // Frees the files handed back.
    void timerCallback() override;

    void prepare (double rate, int blockSize);
    void process (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs, int numSamples) noexcept;
    void startClock();
    void stopClock();

    struct Position final : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override { return info; }
        PositionInfo info;
    };

    juce::AudioProcessor& processor;
    juce::PropertiesFile* settings;
    juce::AudioDeviceManager deviceManager;
    juce::ThreadPool decoder { juce::ThreadPoolOptions {}.withThreadName ("File decoder").withNumberOfThreads (1) };

    std::atomic<bool> playing { false }, rewindAsked { false }, decoding { false };
    std::atomic<double> bpm { 120.0 };
    std::atomic<Input> input { Input::file };
    std::atomic<PlayedFile*> offered { nullptr }, retired { nullptr };
    std::atomic<juce::int64> processed { 0 }, position { 0 };
    std::atomic<float> peak { 0.0f };
    std::atomic<double> rate { 48000.0 };

    mutable std::mutex fileLock; ///< what the window shows of the file; never the audio thread
    juce::File path;
    juce::String name, problem;

    std::atomic<bool> clockRunning { false }, redecodeAsked { false };
    juce::AudioBuffer<float> discarded; ///< the clock's output, heard by no one

    // The audio thread's alone.
    std::unique_ptr<PlayedFile> playingFile;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    Position transport;
    double ppq = 0.0;
    juce::int64 songSamples = 0;
    bool prepared = false;
};
