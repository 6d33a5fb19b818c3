#include "RenderJob.h"

#include "AudioFiles.h"
#include "ChunkPipeline.h"
#include "DeferredHead.h"
#include "KeptSetCache.h"
#include "RenderSettings.h"
#include "SourceStream.h"
#include "SplitMeasuredHead.h"

#include "HeadModel.h"
#include "HeadphoneProcessor.h"
#include "MeasuredHead.h"
#include "PluginProcessor.h"
#include "SofaFile.h"

#include <map>
#include <mutex>

namespace
{
juce::Result fail (const juce::String& message) { return juce::Result::fail (message); }

/** Readings of the direction over a render, for the plot: about this many, whatever its length. */
constexpr int plotReadings = 4000;

juce::String secondsText (juce::int64 frames, double rate)
{
    return juce::String (static_cast<double> (frames) / rate, 3) + " s";
}
} // namespace

namespace
{
/** The measured head's set, read once per file for all the renders, and the key it is
    kept under between runs (empty when it is not kept). */
struct ReadSet
{
    std::shared_ptr<const gyrix::MeasuredSet> set;
    std::string keptAs;
};
ReadSet measuredSet (const juce::File& sofa, juce::String& problem)
{
    static std::mutex mutex;
    static std::map<juce::String, ReadSet> sets;
    const std::lock_guard<std::mutex> lock (mutex);
    auto& read = sets[sofa.getFullPathName()];
    if (read.set == nullptr)
    {
        std::string why;
        read.set = readSetKeptBetweenRuns (sofa, why, &read.keptAs);
        problem = juce::String (why);
    }
    return read;
}

/** The head a job renders with, prepared at the rate: the head model, or a measured head,
    whose two inputs render on two threads. */
struct JobHead
{
    std::unique_ptr<gyrix::HeadModel> model;
    std::unique_ptr<SplitMeasuredHead> measured;

    /** The head the engine drives. */
    gyrix::Head& head() noexcept { return measured != nullptr ? measured->first() : *model; }
    /** Samples by which the output lags the input. */
    int latency() const noexcept { return measured != nullptr ? measured->latency() : 0; }
    /** Samples the response goes on for after the input, beyond the latency: with a room, its tail too. */
    int tail (int room, double rate) const noexcept
    {
        return measured != nullptr ? measured->tail() + gyrix::MeasuredHead::roomTailSamples (room, rate) : 0;
    }
};

/** The set a measured head plays: the SOFA file given (which the processor is then told
    it plays, for its state and its window), or the set the processor holds (the default,
    or the one a restored state kept). */
ReadSet setFor (const HeadChoice& choice, SpindrellaProcessor& processor, juce::String& problem)
{
    auto* headphones = dynamic_cast<HeadphoneProcessor*> (&processor);
    if (choice.sofaFile != juce::File())
    {
        auto read = measuredSet (choice.sofaFile, problem);
        if (read.set != nullptr && headphones != nullptr)
            headphones->playSet (read.set, choice.sofaFile.getFileName());
        return read;
    }
    if (headphones == nullptr)
        return {};
    if (headphones->headInfo().isDefault)
    {
        // Read as the renderer keeps sets between runs.
        auto read = measuredSet (juce::File (gyrix::defaultSofaFile), problem);
        if (read.set != nullptr)
            headphones->playSet (read.set, {}, true);
        return read;
    }
    return { headphones->playedSet(), {} };
}

bool makeHead (const HeadChoice& choice, SpindrellaProcessor& processor, double rate, bool offThePlane, JobHead& made, juce::String& problem)
{
    if (! choice.measured)
    {
        made.model = std::make_unique<gyrix::HeadModel>();
        return true;
    }
    const auto read = setFor (choice, processor, problem);
    if (read.set == nullptr)
        return false;
    // Sources kept on the plane need the ring alone, which is quicker to make. Equalised as
    // the processor's EQ says.
    auto* headphones = dynamic_cast<HeadphoneProcessor*> (&processor);
    const auto eq = headphones != nullptr ? headphones->equalisation() : gyrix::MeasuredHead::Equalisation::asMeasured;
    made.measured = std::make_unique<SplitMeasuredHead> (read.set, offThePlane, eq);
    // A ring (and for sources off the plane a sphere) kept from an earlier run at this rate
    // is played, not made again; one made is kept.
    std::shared_ptr<const gyrix::MeasuredHead::Prepared> fromKept;
    auto sphere = offThePlane ? readSphereKeptBetweenRuns (read.keptAs, rate) : std::nullopt;
    const bool sphereWasKept = sphere.has_value();
    if (auto ring = readRingKeptBetweenRuns (read.keptAs, rate))
        fromKept = gyrix::MeasuredHead::prepareFrom (read.set, std::move (*ring), std::move (sphere), offThePlane, eq);
    made.measured->first().prepare (rate);
    if (fromKept == nullptr)
        keepRingBetweenRuns (read.keptAs, made.measured->ring());
    if (offThePlane && ! (fromKept != nullptr && sphereWasKept))
        keepSphereBetweenRuns (read.keptAs, made.measured->sphere());
    return true;
}
} // namespace

juce::Result checkHead (const HeadChoice& choice, double firstInputRate)
{
    if (! choice.measured || choice.sofaFile == juce::File())
        return juce::Result::ok();
    juce::ignoreUnused (firstInputRate); // a set that reads plays at every rate
    juce::String problem;
    return measuredSet (choice.sofaFile, problem).set != nullptr ? juce::Result::ok() : fail (problem);
}

juce::Result playTheHeadsSet (const HeadChoice& choice, SpindrellaProcessor& processor)
{
    juce::String problem;
    if (choice.measured && setFor (choice, processor, problem).set == nullptr)
        return fail (problem);
    return juce::Result::ok();
}

juce::String headNameOf (const SpindrellaProcessor& processor)
{
    auto* headphones = dynamic_cast<const HeadphoneProcessor*> (&processor);
    return headphones != nullptr ? headphones->headInfo().name : juce::String();
}


RenderOutcome render (const RenderJob& job, const std::function<void (double)>& progress, const std::function<bool()>& stop)
{
    RenderOutcome outcome;
    juce::String problem;
    std::shared_ptr<AudioInput> opened = job.opened;
    if (opened == nullptr)
        opened = std::make_shared<AudioInput> (openInput (job.input, problem));
    auto& input = *opened;
    if (input.reader == nullptr)
    {
        outcome.result = fail (problem.isNotEmpty() ? problem : "cannot read " + describeInput (job.input));
        return outcome;
    }
    const auto name = describeInput (job.input);
    auto& reader = *input.reader;
    const double rate = reader.sampleRate;
    const int inputChannels = static_cast<int> (reader.numChannels);
    juce::int64 length = input.frames; // -1 until a stream ends

    auto processor = processorFor (job.head);
    processor->setPlayConfigDetails (inputChannels, 2, rate, job.blockSize);
    if (const auto r = applySettings (*processor, job.settings); r.failed())
    {
        outcome.result = r;
        return outcome;
    }
    JobHead head;
    if (! makeHead (job.head, *processor, rate, processor->readParams().elevation != 0.0f || processor->readParams().tilt != 0.0f, head, problem))
    {
        outcome.result = fail (problem);
        return outcome;
    }
    // The effect's tail follows the input, as a host renders it, for as long as the head's
    // response goes on; a stream's length comes at its end.
    const auto tail = std::max (static_cast<juce::int64> (std::round (processor->getTailLengthSeconds() * rate)),
                                static_cast<juce::int64> (head.tail (processor->readParams().room, rate)));
    const auto total = input.isStreamed() ? juce::int64 (-1) : length + tail;
    // What to expect, where the length is known only at the end: for the progress, the
    // plot's step and the choice of writer (a file's header is written at the end).
    const auto expected = input.expectedFrames >= 0 ? input.expectedFrames + tail : juce::int64 (-1);
    // A head that lags is rendered for longer and its first frames dropped, as a host
    // compensates a plug-in's latency: the output lines up with the input.
    const int latency = head.latency();

    // The processor tracks the motion of each chunk while the head renders the chunk
    // before it on another thread. The plot's readings are taken on the way.
    DeferredHead deferred (head.head());
    const auto plotStep = expected < 0 ? static_cast<juce::int64> (rate / 100.0) : (expected + plotReadings - 1) / plotReadings;
    DirectionTap tap (deferred, static_cast<int> (std::max<juce::int64> (1, plotStep)), rate);
    processor->setHead (job.traceDirection ? static_cast<gyrix::Head*> (&tap) : &deferred);
    std::vector<DeferredHead::Notes> notes (ChunkPipeline::slots);
    // A stereo input's second source renders a step ahead, on a thread of its own, from the
    // chunk into a buffer of its own.
    const bool splitHead = head.measured != nullptr && inputChannels > 1;
    std::unique_ptr<DeferredHead> secondInput;
    std::vector<juce::AudioBuffer<float>> secondWet;
    if (splitHead)
        secondInput = std::make_unique<DeferredHead> (head.measured->second());

    processor->prepareToPlay (rate, job.blockSize);
    TransportPlayHead playHead (job.transport, rate);
    processor->setPlayHead (&playHead);

    AudioOutput destination (job.output, rate, job.floatOutput, job.output == standardOutputFile() ? total : expected);
    if (! destination.openedOk())
    {
        outcome.result = fail ("cannot write " + job.output.getFullPathName()
                               + (destination.openError().isNotEmpty() ? ": " + destination.openError() : juce::String()));
        return outcome;
    }

    // Reading and writing run on a thread of their own while this one processes; the
    // blocks the processor sees are the same as in a plain loop.
    ChunkPipeline pipeline (total < 0 ? total : total + latency, job.blockSize * std::max (1, 16384 / job.blockSize), 2);
    juce::MidiBuffer midi;
    auto nextReport = juce::Time::getMillisecondCounter();
    juce::int64 done = 0;

    std::vector<ChunkPipeline::Step> steps;
    steps.push_back ([&] (juce::AudioBuffer<float>& chunk, int slot) {
        deferred.takeNotesInto (&notes[static_cast<size_t> (slot)]);
        for (int start = 0; start < chunk.getNumSamples(); start += job.blockSize)
        {
            const int n = std::min (job.blockSize, chunk.getNumSamples() - start);
            juce::AudioBuffer<float> block (chunk.getArrayOfWritePointers(), 2, start, n);
            processor->processBlock (block, midi);
            playHead.advance (n);
            done += n;
        }
        if (progress && expected >= 0 && juce::Time::getMillisecondCounter() >= nextReport)
        {
            progress (std::min (1.0, static_cast<double> (done) / static_cast<double> (expected + latency)));
            nextReport += 100;
        }
    });
    if (splitHead)
    {
        secondWet.resize (ChunkPipeline::slots);
        steps.push_back ([&] (juce::AudioBuffer<float>& chunk, int slot) {
            auto& wet = secondWet[static_cast<size_t> (slot)];
            wet.setSize (2, chunk.getNumSamples(), false, false, true);
            const bool whole = secondInput->play (notes[static_cast<size_t> (slot)], chunk, wet);
            jassert (whole); // the processor hands the head every frame of the chunk
            juce::ignoreUnused (whole);
        });
    }
    steps.push_back ([&] (juce::AudioBuffer<float>& chunk, int slot) {
        if (splitHead)
        {
            const auto& wet = secondWet[static_cast<size_t> (slot)];
            head.measured->takeSecondInputFrom (wet.getReadPointer (0), wet.getReadPointer (1));
        }
        const bool whole = deferred.play (notes[static_cast<size_t> (slot)], chunk);
        jassert (whole); // the processor hands the head every frame of the chunk
        juce::ignoreUnused (whole);
    });

    bool complete = pipeline.run (
        [&] (juce::AudioBuffer<float>& chunk, juce::int64 position) {
            // The input's frames, then silence for the tail; a mono input's second channel is silent.
            int frames = static_cast<int> (length < 0 ? chunk.getNumSamples() : std::clamp<juce::int64> (length - position, 0, chunk.getNumSamples()));
            if (frames > 0)
            {
                const int got = input.read (chunk.getArrayOfWritePointers(), inputChannels, position, frames);
                if (got < 0)
                    return false;
                if (got < frames)
                {
                    // The stream has ended, maybe before its header said: now its length, and the render's, are known.
                    length = position + got;
                    pipeline.endsAt (length + tail + latency);
                }
                frames = got;
            }
            for (int ch = 0; ch < chunk.getNumChannels(); ++ch)
                chunk.clear (ch, ch < inputChannels ? frames : 0, ch < inputChannels ? chunk.getNumSamples() - frames : chunk.getNumSamples());
            return true;
        },
        steps,
        [&, toDrop = latency] (const juce::AudioBuffer<float>& chunk) mutable {
            const int dropped = std::min (toDrop, chunk.getNumSamples());
            toDrop -= dropped;
            return destination.write (chunk, dropped, chunk.getNumSamples() - dropped);
        },
        stop);
    complete = complete && ! (stop && stop()); // a stop asked for while the last chunk was read
    deferred.takeNotesInto (nullptr);
    processor->setPlayHead (nullptr);
    processor->setHead (nullptr);

    const auto outputName = job.output == standardOutputFile() ? juce::String ("standard output") : job.output.getFullPathName();
    if (pipeline.readFailed())
        outcome.result = fail ("cannot read " + name + ": the file is damaged or could not be read");
    else if (pipeline.writeFailed() || (complete && ! destination.commit()))
        outcome.result = fail ("cannot write " + outputName + ": "
                               + (destination.writeError().isNotEmpty() ? destination.writeError()
                                                                        : juce::String ("the disk may be full, or a file-size limit reached")));
    else if (! complete)
        outcome.result = fail ("stopped before " + outputName + " was complete");
    if (outcome.result.failed())
        return outcome;

    outcome.seconds = static_cast<double> (length + tail) / rate;
    for (const auto& repair : input.repairs())
        outcome.warnings.add ("warning: " + name + ": " + repair + "; rendered the " + secondsText (length, rate) + " its data holds");
    if (input.claimed >= 0 && length < input.claimed)
    {
        // Seconds, or frames where the seconds read the same.
        auto held = secondsText (length, rate), claims = secondsText (input.claimed, rate);
        if (held == claims)
        {
            held = juce::String (length) + " frames (" + held + ")";
            claims = juce::String (input.claimed) + " frames";
        }
        outcome.warnings.add ("warning: " + name + " ends after " + held + " although its header claims " + claims + "; rendered as far as it goes");
    }
    for (const auto& damage : input.damage())
        outcome.warnings.add ("warning: " + name + ": " + damage);

    if (destination.clippedSamples() > 0)
        outcome.warnings.add ("warning: " + juce::String (destination.clippedSamples()) + " samples of " + outputName
                              + " clipped at full scale; lower OUTPUT or write 32-bit float with --float");
    if (progress)
        progress (1.0);
    if (job.traceDirection)
        outcome.trace = tap.trace();
    if (job.keepProcessor)
        outcome.processor = std::move (processor);
    return outcome;
}
