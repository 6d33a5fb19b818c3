#include "StandaloneHost.h"

#include <algorithm>
#include <chrono>

namespace
{
constexpr int clockBlock = 512;          ///< frames a tick of the clock processes
constexpr double clockRate = 48000.0;
} // namespace

StandaloneHost::StandaloneHost (juce::AudioProcessor& p, juce::PropertiesFile* s, bool withSoundCard)
    : juce::Thread ("Clock without a sound card"), processor (p), settings (s)
{
    transport.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
    if (withSoundCard)
    {
        const auto saved = settings != nullptr ? settings->getXmlValue ("audioSetup") : nullptr;
        deviceManager.initialise (2, 2, saved.get(), true);
        deviceManager.addAudioCallback (this);
    }
    if (! hasSoundCard())
        startClock();
    startTimerHz (10);
}

StandaloneHost::~StandaloneHost()
{
    stopTimer();
    deviceManager.removeAudioCallback (this);
    stopClock();
    decoder.removeAllJobs (false, -1); // a decoding job writes to this host
    processor.setPlayHead (nullptr);
    delete offered.exchange (nullptr);
    delete retired.exchange (nullptr);
}

bool StandaloneHost::hasSoundCard() const
{
    return deviceManager.getCurrentAudioDevice() != nullptr;
}

juce::String StandaloneHost::soundCardDescription() const
{
    if (auto* device = deviceManager.getCurrentAudioDevice())
        return device->getName() + ", " + juce::String (juce::roundToInt (device->getCurrentSampleRate())) + " Hz";
    return "no sound card";
}

void StandaloneHost::saveDeviceSettings()
{
    if (settings == nullptr)
        return;
    if (const auto xml = deviceManager.createStateXml())
        settings->setValue ("audioSetup", xml.get());
}

//==============================================================================
void StandaloneHost::open (const juce::File& file)
{
    {
        const std::lock_guard<std::mutex> lock (fileLock);
        path = file;
        problem = {};
    }
    decoding = true;
    const double at = rate.load();
    decoder.addJob ([this, file, at] {
        juce::String why;
        auto decoded = decodeForPlaying (file, at, why);
        {
            const std::lock_guard<std::mutex> lock (fileLock);
            if (decoded != nullptr)
                name = decoded->name + (decoded->cut ? " (its first 30 minutes)" : "");
            problem = why;
        }
        if (decoded != nullptr)
            delete offered.exchange (decoded.release()); // one offered before and not taken is dropped
        decoding = false;
    });
}

juce::String StandaloneHost::fileName() const
{
    const std::lock_guard<std::mutex> lock (fileLock);
    return name;
}

juce::String StandaloneHost::fileProblem() const
{
    const std::lock_guard<std::mutex> lock (fileLock);
    return problem;
}

juce::File StandaloneHost::file() const
{
    const std::lock_guard<std::mutex> lock (fileLock);
    return path;
}

void StandaloneHost::setPlaying (bool shouldPlay)
{
    playing = shouldPlay;
}

void StandaloneHost::setTempo (double newBpm)
{
    bpm = std::clamp (std::isfinite (newBpm) ? newBpm : 120.0, lowestTempo, highestTempo);
}

void StandaloneHost::timerCallback()
{
    delete retired.exchange (nullptr);
    // A sound card at another rate than the file was decoded at: decoded again.
    if (redecodeAsked.exchange (false) && file() != juce::File())
        open (file());
}

//==============================================================================
void StandaloneHost::prepare (double sampleRate, int blockSize)
{
    processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    processor.setPlayHead (&transport);
    buffer.setSize (2, blockSize);
    rate = sampleRate;
    prepared = true;
}

void StandaloneHost::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    stopClock();
    prepare (device->getCurrentSampleRate(), std::max (device->getCurrentBufferSizeSamples(), 16));
    if (playingFile != nullptr && playingFile->sampleRate != rate.load())
        redecodeAsked = true;
}

void StandaloneHost::audioDeviceStopped()
{
    processor.releaseResources();
    prepared = false;
    startClock();
}

void StandaloneHost::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs, int n,
                                                       const juce::AudioIODeviceCallbackContext&)
{
    process (inputs, numInputs, outputs, numOutputs, n);
}

void StandaloneHost::startClock()
{
    if (clockRunning.exchange (true))
        return;
    prepare (clockRate, clockBlock);
    discarded.setSize (2, clockBlock);
    if (playingFile != nullptr && playingFile->sampleRate != clockRate)
        redecodeAsked = true;
    startThread();
}

void StandaloneHost::stopClock()
{
    if (! clockRunning.exchange (false))
        return;
    stopThread (-1);
}

void StandaloneHost::run()
{
    // Real time, a block at a time, however long a block takes to process.
    auto next = std::chrono::steady_clock::now();
    const auto step = std::chrono::duration_cast<std::chrono::steady_clock::duration> (std::chrono::duration<double> (clockBlock / clockRate));
    while (! threadShouldExit())
    {
        process (nullptr, 0, discarded.getArrayOfWritePointers(), 2, clockBlock);
        next += step;
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds> (next - std::chrono::steady_clock::now()).count();
        if (wait > 0)
            juce::Thread::wait (static_cast<int> (wait));
    }
}

void StandaloneHost::process (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs, int n) noexcept
{
    if (! prepared)
    {
        for (int ch = 0; ch < numOutputs; ++ch)
            if (outputs[ch] != nullptr)
                juce::FloatVectorOperations::clear (outputs[ch], n);
        return;
    }
    // A file decoded since: it replaces the one playing, which goes back to be freed.
    if (offered.load() != nullptr && retired.load() == nullptr)
    {
        retired.store (playingFile.release());
        playingFile.reset (offered.exchange (nullptr));
        position = 0;
    }
    if (rewindAsked.exchange (false))
    {
        position = 0;
        ppq = 0.0;
        songSamples = 0;
    }

    float loudest = 0.0f;
    for (int done = 0; done < n;)
    {
        const int m = std::min (n - done, buffer.getNumSamples());
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, m);
        block.clear();
        const bool isPlaying = playing.load();
        if (input.load() == Input::soundCard && numInputs > 0 && inputs != nullptr && inputs[0] != nullptr)
        {
            block.copyFrom (0, 0, inputs[0] + done, m);
            block.copyFrom (1, 0, numInputs > 1 && inputs[1] != nullptr ? inputs[1] + done : inputs[0] + done, m);
        }
        else if (input.load() == Input::file && isPlaying && playingFile != nullptr)
        {
            // On a loop: from where it stands, round to its start as often as the block needs.
            const auto& audio = playingFile->audio;
            const int length = audio.getNumSamples();
            auto at = static_cast<int> (position.load() % length);
            for (int filled = 0; filled < m;)
            {
                const int k = std::min (m - filled, length - at);
                for (int ch = 0; ch < 2; ++ch)
                    block.copyFrom (ch, filled, audio, std::min (ch, audio.getNumChannels() - 1), at, k);
                filled += k;
                at = (at + k) % length;
            }
            position = at;
        }

        transport.info.setBpm (bpm.load());
        transport.info.setIsPlaying (isPlaying);
        transport.info.setPpqPosition (ppq);
        transport.info.setTimeInSamples (songSamples);
        transport.info.setTimeInSeconds (static_cast<double> (songSamples) / rate.load());
        {
            const juce::ScopedLock lock (processor.getCallbackLock());
            if (processor.isSuspended())
                block.clear();
            else
                processor.processBlock (block, midi);
        }
        midi.clear();
        if (isPlaying)
        {
            ppq += m / rate.load() * bpm.load() / 60.0;
            songSamples += m;
        }
        for (int ch = 0; ch < numOutputs; ++ch)
            if (outputs[ch] != nullptr)
                juce::FloatVectorOperations::copy (outputs[ch] + done, block.getReadPointer (std::min (ch, 1)), m);
        loudest = std::max (loudest, block.getMagnitude (0, m));
        processed += m;
        done += m;
    }
    peak = loudest;
}
