#pragma once

#include "HeadTracking.h"
#include "PluginProcessor.h"
#include "SphereTriangulation.h"
#include "SwappingHead.h"
#include "TrackedHead.h"

#include <atomic>
#include <mutex>
#include <vector>

/** Spindrella Headphones: the same instrument, its motion heard through a measured head.
    It has the plug-in's parameters but DEPTH, REAR TONE and MONO SAFE, which a measured
    head has no use for; its saved state also keeps the set it plays (a set read from a
    file is kept whole, so the project sounds the same where the file is missing).

    Sets are read and heads prepared off the audio thread, on a thread of the processor's
    own (a file) or on the thread that restores a state; a new head replaces the old one
    without a gap (SwappingHead). The head's latency is reported to the host, and the dry
    signal is delayed with it, bypassed too. A head tracker, when one is followed, turns the
    listener's head (HeadTracking, TrackedHead). */
class HeadphoneProcessor final : public SpindrellaProcessor,
                                 private juce::Timer
{
public:
    /** Where it runs: in a host, or offline (the renderer), where it keeps the state, its
        set and the window as in a host but never makes a head of its own (the caller
        renders through one it makes of playedSet()), nor follows a tracker (the tracking
        settings a state holds are kept, and saved again as they were). */
    enum class Use { inAHost, offline };
    explicit HeadphoneProcessor (Use = Use::inAHost);
    ~HeadphoneProcessor() override;

    const juce::String getName() const override { return "Spindrella Headphones"; }
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override;
    std::unique_ptr<juce::Component> createPathControls() override;
    std::unique_ptr<juce::Component> createHeadControls() override;

    /** Reads a SOFA file on the processor's own thread and plays it once it is ready; a file
        that cannot be played leaves the set as it was and says why (headInfo().problem).
        The host is told the project changed once the set plays. */
    void loadSofaFile (const juce::File&);

    /** Plays the default set again, as the user asks: the host is told the project changed. */
    void useDefaultSet();

    /** Plays a set already read (a SOFA file a caller read), under its file's name, or as
        the default set. Not the audio thread. */
    void playSet (std::shared_ptr<const gyrix::MeasuredSet>, const juce::String& name, bool asTheDefault = false);

    /** How its heads are equalised: as the EQ parameter says. Any thread. */
    gyrix::MeasuredHead::Equalisation equalisation() const;

    /** The set it plays: a file's or a restored state's; offline, null for the default set
        until a caller gives it one (it reads the default set as it keeps sets, when it needs it). */
    std::shared_ptr<const gyrix::MeasuredSet> playedSet() const;

    /** The set being played, for the window. */
    struct HeadInfo
    {
        juce::String name;               ///< the set's file name, or the default's
        bool isDefault = true;
        std::vector<float> ringDegrees;  ///< the directions its ring has, clockwise from the front
        std::vector<float> azimuths;     ///< each direction it measured: clockwise from the front
        std::vector<float> elevations;   ///< and above the plane
        std::shared_ptr<const gyrix::SphereTriangulation> sphere; ///< its directions on the sphere; null for a set measured on the plane alone
        juce::String problem;            ///< why the last set asked for is not playing, one line; empty when it is
        bool loading = false;            ///< a file is being read
    };
    HeadInfo headInfo() const;

    /** Frees the heads the audio thread has let go of and tells the host of a new latency;
        the processor's own timer calls it, 20 times a second. Message thread. */
    void tidyUp();

    /** Waits until a file being read has been read, or the head an EQ change asks for made,
        and its head offered (tests and offline hosts). Message thread. */
    void waitForLoading();

    /** The head tracker it follows, if any: its settings are kept in the saved state. */
    HeadTracking& headTracking() noexcept { return tracking; }

protected:
    void saveHeadState (juce::XmlElement&) override;
    void restoreHeadState (const juce::XmlElement&) override;

private:
    void timerCallback() override { tidyUp(); }

    /** EQ moved since last asked: the set's head made again, as it now says, off this thread. */
    void remakeForAChangedEq();

    /** The default set chosen, telling no one (a fresh instance, a restored state); offline,
        only marked as chosen, for the caller to give. */
    void playDefaultSet();

    /** Makes the set the one played: its head is built now if the rate is known (else at
        prepare), and offered. Not the audio thread. */
    void choose (std::shared_ptr<const gyrix::MeasuredSet>, const juce::String& name, bool isDefault, const juce::String& problem);

    const bool offline;
    SwappingHead head;
    HeadTracking tracking;
    TrackingSettings keptTracking; ///< offline: the tracking a state held, saved again as it was, never followed
    TrackedHead tracked { head, tracking }; ///< what the engine renders with: the head, turned as the listener's
    juce::ThreadPool reader { juce::ThreadPoolOptions{}.withThreadName ("SOFA reader").withNumberOfThreads (1) };

    mutable std::mutex chosenLock; ///< the set chosen and what the window shows of it; never the audio thread
    std::shared_ptr<const gyrix::MeasuredSet> chosen;
    HeadInfo info;
    juce::String keptSet; ///< the chosen set as the saved state keeps it (base64), unless it is the default

    std::atomic<bool> changedOffTheMessageThread { false }; ///< the host is told at the next tidyUp()

    /** EQ moved (on whatever thread): the next tidyUp() has the head made again. */
    struct EqWatcher final : juce::AudioProcessorValueTreeState::Listener
    {
        explicit EqWatcher (std::atomic<bool>& f) : flag (f) {}
        void parameterChanged (const juce::String&, float) override { flag = true; }
        std::atomic<bool>& flag;
    };
    std::atomic<bool> equaliserChanged { false };
    EqWatcher eqWatcher { equaliserChanged };

    std::mutex preparing;   ///< heads are built and prepared one at a time, the host's prepare included, and the latency told
    std::atomic<double> rate { 0.0 }; ///< the host's rate, once it has prepared; read on the message thread too
    const gyrix::MeasuredSet* offeredSet = nullptr; ///< the set of the head offered last, under `preparing`
    gyrix::MeasuredHead::Equalisation offeredEq = gyrix::MeasuredHead::Equalisation::diffuseField; ///< and its EQ

    juce::AudioBuffer<float> bypassLine; ///< the dry signal while bypassed, delayed by the latency
    int bypassPos = 0;
};
