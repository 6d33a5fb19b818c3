#pragma once

#include "DrawTable.h"
#include "Engine.h"
#include "ParameterIds.h"
#include "ParameterTable.h"
#include "Params.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

/** The plug-in: a stereo effect that moves its input around the listener's head. Another
    plug-in may be built on it with another head (see Edition).

    Threads: the audio thread runs processBlock and processBlockBypassed. Hosts call
    prepareToPlay and releaseResources from their message thread while no block is being
    processed. The message thread applies presets and curve edits and runs the editor;
    VST3 hosts call the state functions there too. Across threads this processor shares
    only atomics: the parameters, the draw table, the preset state, the published host
    values and the engine's published direction and position; it takes no lock (a plug-in
    built on it may, off the audio thread). */
class SpindrellaProcessor : public juce::AudioProcessor,
                            private juce::AudioProcessorValueTreeState::Listener
{
public:
    /** The plug-in with its own head model: every parameter but those only a measured head has. */
    SpindrellaProcessor();

    /** The plug-in with every parameter, ELEVATION too, saving its own state: what the
        renderer runs a measured head with. */
    static std::unique_ptr<SpindrellaProcessor> withEveryParameter();
    ~SpindrellaProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return "Spindrella"; }
    /** Sizes the engine for a sample rate: the only allocation of the audio side. */
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override { return 0.01; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    /** The window: defined by the editor, which the plug-in is built with. */
    juce::AudioProcessorEditor* createEditor() override;

    /** The controls of another head, which the window shows in place of DEPTH, REAR TONE
        and MONO SAFE; none for the head model, which has those. Message thread. */
    virtual std::unique_ptr<juce::Component> createHeadControls() { return nullptr; }
    /** The controls of the path the motion runs along, in a panel of their own below the
        others; none for a head that keeps to a circle. */
    virtual std::unique_ptr<juce::Component> createPathControls() { return nullptr; }
    bool hasEditor() const override { return true; }

    bool isBusesLayoutSupported (const BusesLayout&) const override;

    /** One host program; the factory presets live in the editor's preset box. */
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** Restores a saved state as setStateInformation does. False, with nothing changed,
        when the block is not a state of this plug-in. A factory preset's state (see
        factoryPresetState()) is laid over the current one instead, as the window applies
        the preset: what it holds is set, the rest stays. */
    bool restoreState (const void* data, int sizeInBytes);

    /** The state a factory preset gives (index 0..19, or initPreset for INIT), as the
        preset files hosts list carry it: only what applying the preset in the window sets
        (the parameters it sets, as plain values from the table, its curve if it has one,
        its name), marked so that a restore applies it as the window does. Empty for other
        indices. */
    juce::MemoryBlock factoryPresetState (int index) const;

    /** The root's type of a saved state (which plug-in saved it: "SPINDRELLA" or
        "SPINDRELLA_HEADPHONES"), read with the guards a restore reads it with; empty for
        bytes that are not a state. */
    static juce::String stateTypeOf (const void* data, int sizeInBytes);

    /** The root attribute that marks a factory preset's state, holding the preset's name. */
    static constexpr const char* factoryPresetAttribute = "factoryPreset";

    //==============================================================================
    /** Spindrella's sixteen parameters, in host order. */
    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    /** Whether this plug-in has the parameter (a plug-in built on this one may leave some out). */
    bool hasParameter (const juce::String& id) const { return apvts.getParameter (id) != nullptr; }

    /** The table's definitions of the parameters this plug-in has, in host order. */
    std::vector<const ParameterDefinition*> parameterDefinitions() const;

    /** The current parameter values in engine units (any thread; atomic loads only). */
    gyrix::Params readParams() const;

    /** Fills a transport record from the host's play head and publishes the host's
        tempo, bar length and playing state (audio thread). */
    void readTransport (gyrix::Transport& transport);

    /** While bypassed: a mono input is spread over both outputs at -3 dB. */
    void passDry (juce::AudioBuffer<float>& buffer, int numSamples) const;

    /** Applies factory preset index (out-of-range indices are ignored). Message thread. */
    /** How many factory presets this plug-in lists: the twenty, and the path's with a head that places sources on paths. */
    int presetCount() const { return gyrix::presetsListedBy (hasParameter (ids::distance)); }
    void applyPreset (int index);

    /** Returns every parameter to its default and flattens the curve. Message thread. */
    void applyInit();

    /** Sets one parameter to a plain value as one host gesture; unknown IDs are skipped. */
    void setParam (const juce::String& id, float plainValue);

    /** Fills the draw table with curve generator 1..14; other numbers do nothing. */
    void setDrawGenerator (int number);

    /** Reports a user edit of the curve: marks CUSTOM and tells the host. */
    void drawLaneEdited();

    //==============================================================================
    /** The curve of the DRAW shape: entry i is the value (-1..1) at cycle position i/128. */
    gyrix::DrawTable drawTable;
    juce::AudioProcessorValueTreeState apvts;

    /** The motion engine. Its published uiAngle and uiPosition may be read from any
        thread; view() only on the audio thread or while no block is being processed. */
    const gyrix::Engine& getEngine() const noexcept { return engine; }

    /** Renders through another head than the head model (offline tools); null returns to
        the head model. Before prepareToPlay; the head must outlive its use. */
    void setHead (gyrix::Head* head) noexcept { engine.setHead (head); }

    /** currentPreset values other than a factory preset index. */
    static constexpr int customPreset = -1; ///< edited since a preset, INIT or a restore: "CUSTOM"
    static constexpr int initPreset = -2;   ///< a fresh instance or INIT: "PRESETS"

    /** Factory preset in use (0..19), customPreset or initPreset. Any thread. */
    int getCurrentPreset() const noexcept { return currentPreset.load(); }
    /** True while a preset, INIT or a saved state is being applied. Any thread. */
    bool isApplyingPreset() const noexcept { return applyingPreset.load(); }

    std::atomic<double> hostBpm { 0.0 };          ///< last tempo the host reported; 0 until then
    std::atomic<double> hostBeatsPerBar { 4.0 };  ///< quarter notes per bar, every block
    std::atomic<bool> hostPlaying { false };      ///< host transport running, every block

    /** Spindrella's version; the headphone plug-in's. Each is raised only when it changes. */
    static constexpr const char* pluginVersion = SPINDRELLA_PLUGIN_VERSION;
    static constexpr const char* headphonesVersion = SPINDRELLA_HEADPHONES_VERSION;

    /** This plug-in's version, written into every saved state and shown in the window. */
    const char* version() const noexcept { return edition.version; }

protected:
    /** What a plug-in built on this one changes: the type of its saved state's root, which
        it also accepts (besides `alsoRestores`), the parameters its head has no use for, and
        its version. */
    struct Edition
    {
        juce::Identifier stateType;
        juce::StringArray leftOut;
        juce::StringArray alsoRestores;
        const char* version = pluginVersion;
    };
    explicit SpindrellaProcessor (const Edition&);

    /** Adds what the plug-in's head keeps to a state being saved. Whatever thread saves. */
    virtual void saveHeadState (juce::XmlElement&) {}
    /** Restores what saveHeadState() kept, from a state being restored (after its parameters). */
    virtual void restoreHeadState (const juce::XmlElement&) {}

    /** The motion engine, for a plug-in built on this one to give its own head. */
    gyrix::Engine& engineForHead() noexcept { return engine; }

    /** Tells the host that state no parameter carries has changed, so the project is
        marked as changed. */
    void notifyNonParameterStateChanged();

private:
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    std::atomic<int> currentPreset { initPreset }; ///< see getCurrentPreset()
    std::atomic<bool> applyingPreset { false };    ///< see isApplyingPreset()
    void storeCurve (const float* values);

    gyrix::Engine engine;       ///< the audio thread's alone, but for its published values
    bool resetPending = false;  ///< audio thread: the next processed block resets the engine

    const Edition edition;
    /** The defaults of parameters this plug-in leaves out, in table order, for readParams. */
    std::array<std::atomic<float>, numParameters> leftOutValues;
    /** The parameters' atomics in table order, looked up once (a left-out one's default). */
    using RawParameters = std::array<std::atomic<float>*, numParameters>;
    RawParameters lookUpRawParameters();
    const RawParameters raw;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpindrellaProcessor)
};
