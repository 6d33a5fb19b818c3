#include "PluginProcessor.h"

SpindrellaProcessor::SpindrellaProcessor()
    : SpindrellaProcessor (Edition { "SPINDRELLA", parametersLeftOutBy (ParameterDefinition::Head::model), {} })
{
}

std::unique_ptr<SpindrellaProcessor> SpindrellaProcessor::withEveryParameter()
{
    return std::unique_ptr<SpindrellaProcessor> (new SpindrellaProcessor (Edition { "SPINDRELLA", {}, {} }));
}

SpindrellaProcessor::SpindrellaProcessor (const Edition& e)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, e.stateType, layoutFromTable (e.leftOut)),
      edition (e),
      raw (lookUpRawParameters())
{
    for (auto& entry : drawTable)
        entry.store (0.0f);
    engine.setDrawTable (&drawTable);

    for (const auto& definition : parameterTable())
        if (hasParameter (definition.id))
            apvts.addParameterListener (definition.id, this);
}

SpindrellaProcessor::~SpindrellaProcessor()
{
    for (const auto& definition : parameterTable())
        if (hasParameter (definition.id))
            apvts.removeParameterListener (definition.id, this);
}

//==============================================================================
void SpindrellaProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    engine.prepare (sampleRate, samplesPerBlock);
}

bool SpindrellaProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.getMainOutputChannelSet() != juce::AudioChannelSet::stereo())
        return false;

    const auto input = layouts.getMainInputChannelSet();
    return input == juce::AudioChannelSet::stereo() || input == juce::AudioChannelSet::mono();
}

void SpindrellaProcessor::readTransport (gyrix::Transport& t)
{
    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            if (const auto bpm = position->getBpm())
            {
                t.bpm = *bpm;
                // The editor shows this tempo; a nonsense report keeps the last good one.
                if (std::isfinite (*bpm) && *bpm > 0.0)
                    hostBpm.store (*bpm);
            }
            if (const auto ppq = position->getPpqPosition())
            {
                t.ppqPosition = *ppq;
                t.hasPpqPosition = true;
            }
            if (const auto signature = position->getTimeSignature())
                t.beatsPerBar = signature->numerator * 4.0 / std::max (1, signature->denominator);
            t.isPlaying = position->getIsPlaying();
        }
    }

    hostBeatsPerBar.store (t.beatsPerBar);
    hostPlaying.store (t.isPlaying);
}

void SpindrellaProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    gyrix::Transport transport;
    readTransport (transport);

    const int n = buffer.getNumSamples();
    if (n <= 0 || buffer.getNumChannels() < 2)
        return;

    if (resetPending)
    {
        engine.reset();
        resetPending = false;
    }

    const auto params = readParams();
    const bool stereoInput = getTotalNumInputChannels() >= 2;
    engine.process (buffer.getReadPointer (0), stereoInput ? buffer.getReadPointer (1) : nullptr,
                    buffer.getWritePointer (0), buffer.getWritePointer (1), n, params, transport);
}

void SpindrellaProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    gyrix::Transport unused;
    readTransport (unused); // for the editor's readout only

    if (const int n = buffer.getNumSamples(); n > 0)
        passDry (buffer, n);

    // The engine stands still while bypassed and starts afresh afterwards.
    resetPending = true;
}

void SpindrellaProcessor::passDry (juce::AudioBuffer<float>& buffer, int n) const
{
    if (getTotalNumInputChannels() > 1 || buffer.getNumChannels() < 2)
        return;

    n = std::min (n, buffer.getNumSamples());
    buffer.applyGain (0, 0, n, gyrix::centreGain);
    buffer.copyFrom (1, 0, buffer, 0, 0, n);
}

