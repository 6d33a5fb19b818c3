#include "HeadphoneProcessor.h"

#include "HeadPanel.h"
#include "HeadSets.h"
#include "PathPanel.h"
#include "RingPlan.h"
#include "SharedSets.h"

namespace
{
constexpr int longestName = 200; ///< characters of a set's name a state may give the window
} // namespace

gyrix::MeasuredHead::Equalisation HeadphoneProcessor::equalisation() const
{
    const auto* eq = apvts.getRawParameterValue (ids::eq);
    return eq != nullptr && eq->load() > 0.5f ? gyrix::MeasuredHead::Equalisation::asMeasured : gyrix::MeasuredHead::Equalisation::diffuseField;
}

HeadphoneProcessor::HeadphoneProcessor (Use use)
    : SpindrellaProcessor (Edition { "SPINDRELLA_HEADPHONES", parametersLeftOutBy (ParameterDefinition::Head::measured), { "SPINDRELLA" }, headphonesVersion }),
      offline (use == Use::offline)
{
    engineForHead().setHead (&tracked);
    tracking.onChange = [this] { notifyNonParameterStateChanged(); };
    apvts.addParameterListener (ids::eq, &eqWatcher);
    playDefaultSet();
    if (! offline)
        startTimerHz (20);
}

HeadphoneProcessor::~HeadphoneProcessor()
{
    stopTimer();
    apvts.removeParameterListener (ids::eq, &eqWatcher);
    // A file being read writes to this processor when it is done: wait for it, however
    // long (reading and preparing a set is bounded work), rather than leave it running.
    reader.removeAllJobs (false, -1);
    engineForHead().setHead (nullptr);
}

//==============================================================================
void HeadphoneProcessor::choose (std::shared_ptr<const gyrix::MeasuredSet> set, const juce::String& name, bool isDefault, const juce::String& problem)
{
    // What the window shows of the set, made before the window waits for it (the sphere
    // and the kept text shared with every head and instance of the set).
    auto ringDegrees = gyrix::planRing (set->azimuths, set->elevations).degrees;
    auto sphere = gyrix::triangulationOf (set);
    const auto kept = isDefault ? juce::String() : headsets::keptText (set);
    {
        const std::lock_guard<std::mutex> lock (chosenLock);
        chosen = set;
        info.name = name;
        info.isDefault = isDefault;
        info.ringDegrees = std::move (ringDegrees);
        info.azimuths = set->azimuths;
        info.elevations = set->elevations;
        info.sphere = sphere->coversTheSphere() ? std::move (sphere) : nullptr;
        info.problem = problem;
        keptSet = kept;
    }

    // Before the host has said its rate, the head is made when it prepares; offline, never.
    const std::lock_guard<std::mutex> lock (preparing);
    if (rate <= 0.0 || offline)
        return;
    const auto eq = equalisation();
    auto next = std::make_unique<gyrix::MeasuredHead> (set, true, eq);
    next->prepare (rate.load());
    offeredSet = set.get();
    offeredEq = eq;
    head.offer (std::move (next)); // one offered before and not taken yet is freed here
}

void HeadphoneProcessor::useDefaultSet()
{
    playDefaultSet();
    notifyNonParameterStateChanged();
}

void HeadphoneProcessor::playDefaultSet()
{
    if (offline)
    {
        const std::lock_guard<std::mutex> lock (chosenLock);
        chosen = nullptr;
        info = {};
        info.name = headsets::defaultSetName();
        keptSet = {};
        return;
    }
    std::string problem;
    if (auto set = headsets::defaultSet (problem))
    {
        choose (set, headsets::defaultSetName(), true, {});
        return;
    }
    const std::lock_guard<std::mutex> lock (chosenLock);
    info.problem = "the default set cannot be read: " + juce::String (problem);
}

void HeadphoneProcessor::playSet (std::shared_ptr<const gyrix::MeasuredSet> set, const juce::String& name, bool asTheDefault)
{
    if (set != nullptr)
        choose (std::move (set), asTheDefault ? juce::String (headsets::defaultSetName()) : name, asTheDefault, {});
}

std::shared_ptr<const gyrix::MeasuredSet> HeadphoneProcessor::playedSet() const
{
    const std::lock_guard<std::mutex> lock (chosenLock);
    return chosen;
}

void HeadphoneProcessor::loadSofaFile (const juce::File& file)
{
    {
        const std::lock_guard<std::mutex> lock (chosenLock);
        info.loading = true;
    }
    reader.addJob ([this, file] {
        std::string problem;
        if (auto set = headsets::fromFile (file, problem))
        {
            choose (set, file.getFileName(), false, {});
            changedOffTheMessageThread = true;
        }
        const std::lock_guard<std::mutex> lock (chosenLock);
        if (! problem.empty())
            info.problem = juce::String (problem);
        info.loading = false;
    });
}

void HeadphoneProcessor::remakeForAChangedEq()
{
    // The set's head again, equalised as asked, made on the reader's thread.
    if (equaliserChanged.exchange (false))
        reader.addJob ([this] {
            std::shared_ptr<const gyrix::MeasuredSet> set;
            {
                const std::lock_guard<std::mutex> lock (chosenLock);
                set = chosen;
            }
            const std::lock_guard<std::mutex> lock (preparing);
            if (set == nullptr || rate.load() <= 0.0 || offline || equalisation() == offeredEq)
                return;
            offeredEq = equalisation();
            auto next = std::make_unique<gyrix::MeasuredHead> (set, true, offeredEq);
            next->prepare (rate.load());
            head.offer (std::move (next));
        });
}

void HeadphoneProcessor::waitForLoading()
{
    remakeForAChangedEq();
    while (reader.getNumJobs() > 0)
        juce::Thread::sleep (2);
}

HeadphoneProcessor::HeadInfo HeadphoneProcessor::headInfo() const
{
    const std::lock_guard<std::mutex> lock (chosenLock);
    return info;
}

//==============================================================================
void HeadphoneProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    if (offline)
    {
        SpindrellaProcessor::prepareToPlay (sampleRate, samplesPerBlock); // the caller's head
        return;
    }
    {
        const std::lock_guard<std::mutex> lock (preparing);
        rate = sampleRate;
        std::shared_ptr<const gyrix::MeasuredSet> set;
        {
            const std::lock_guard<std::mutex> chosenGuard (chosenLock);
            set = chosen;
        }
        // The chosen set's head, if none is playing it yet; the engine's prepare prepares it.
        if (set != nullptr && (set.get() != offeredSet || equalisation() != offeredEq))
        {
            offeredSet = set.get();
            offeredEq = equalisation();
            head.offer (std::make_unique<gyrix::MeasuredHead> (set, true, offeredEq));
        }
    }
    SpindrellaProcessor::prepareToPlay (sampleRate, samplesPerBlock);
    {
        const std::lock_guard<std::mutex> lock (preparing);
        setLatencySamples (head.latency());
    }

    // Room for the longest latency any set can bring: a block, the reader, a quarter second.
    int length = 1;
    while (length < static_cast<int> (0.3 * sampleRate) + gyrix::MeasuredHead::blockSize + 64)
        length <<= 1;
    bypassLine.setSize (2, length);
    bypassLine.clear();
    bypassPos = 0;
}

void HeadphoneProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    SpindrellaProcessor::processBlockBypassed (buffer, midi);

    // Bypassed, the dry signal keeps the latency the host compensates for.
    const int length = bypassLine.getNumSamples();
    if (length < 2 || buffer.getNumChannels() < 2)
        return;
    const int mask = length - 1, lag = std::min (head.latency(), mask);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        bypassPos = (bypassPos + 1) & mask;
        for (int ch = 0; ch < 2; ++ch)
        {
            bypassLine.setSample (ch, bypassPos, buffer.getSample (ch, i));
            buffer.setSample (ch, i, bypassLine.getSample (ch, (bypassPos - lag) & mask));
        }
    }
}

double HeadphoneProcessor::getTailLengthSeconds() const
{
    // The rate this processor was prepared at, not the framework's copy, which a host thread writes unguarded.
    const double prepared = rate.load();
    if (! (prepared > 0.0))
        return SpindrellaProcessor::getTailLengthSeconds();
    // The room's tail rings on after the head's response: to 90 dB down.
    const auto* room = apvts.getRawParameterValue (ids::room);
    const int roomTail = room != nullptr ? gyrix::MeasuredHead::roomTailSamples (static_cast<int> (room->load()), prepared) : 0;
    return (head.tail() + roomTail) / prepared;
}

void HeadphoneProcessor::tidyUp()
{
    while (head.takeRetired() != nullptr)
        ;
    remakeForAChangedEq();
    if (changedOffTheMessageThread.exchange (false))
        notifyNonParameterStateChanged();
    // The host's prepare tells the latency too, on its own thread: one at a time, and a
    // tick that finds a prepare under way leaves it to the next.
    const std::unique_lock<std::mutex> lock (preparing, std::try_to_lock);
    if (lock.owns_lock() && rate.load() > 0.0 && head.latency() != getLatencySamples())
        setLatencySamples (head.latency());
}

std::unique_ptr<juce::Component> HeadphoneProcessor::createPathControls()
{
    return std::make_unique<PathPanel> (*this);
}

std::unique_ptr<juce::Component> HeadphoneProcessor::createHeadControls()
{
    return std::make_unique<HeadPanel> (*this);
}

//==============================================================================
void HeadphoneProcessor::saveHeadState (juce::XmlElement& state)
{
    if (offline)
        HeadTracking::save (keptTracking, state);
    else
        tracking.save (state);
    const std::lock_guard<std::mutex> lock (chosenLock);
    auto* kept = state.createNewChildElement ("HEAD");
    kept->setAttribute ("name", info.name);
    if (info.isDefault)
    {
        kept->setAttribute ("default", 1);
    }
    else
    {
        // The distance it was measured at, which sources are placed from, beside its
        // measurements (whose bytes stay as the first release kept them).
        if (chosen != nullptr && chosen->distance > 0.0f)
            kept->setAttribute ("distance", static_cast<double> (chosen->distance));
        kept->addTextElement (keptSet);
    }
}

void HeadphoneProcessor::restoreHeadState (const juce::XmlElement& state)
{
    // A state without a head (the other plug-in's) plays the default set; so does one whose
    // set cannot be played, saying so. A state is never refused for its set. One without
    // tracking settings (the first release's, the other plug-in's) follows no tracker.
    if (offline)
        keptTracking = HeadTracking::settingsIn (state);
    else
        tracking.restore (state);
    const auto* kept = state.getChildByName ("HEAD");
    if (kept == nullptr || kept->getBoolAttribute ("default"))
    {
        playDefaultSet();
        return;
    }
    const auto name = kept->getStringAttribute ("name").substring (0, longestName);
    std::string problem;
    const auto set = headsets::fromKeptText (kept->getAllSubText(), name.toStdString(), problem, static_cast<float> (kept->getDoubleAttribute ("distance", 0.0)));
    if (set != nullptr)
    {
        choose (set, name, false, {});
        return;
    }
    playDefaultSet();
    const std::lock_guard<std::mutex> lock (chosenLock);
    info.problem = "the set this project kept (" + name + ") cannot be played: " + juce::String (problem) + "; playing the default set";
}
