#include "RenderJob.h"

#include "AudioFiles.h"
#include "ChunkPipeline.h"
#include "DeferredHead.h"
#include "RenderSettings.h"

#include "HeadModel.h"

#include <map>
#include <mutex>
#include "MeasuredHead.h"
#include "PluginProcessor.h"
#include "SofaRing.h"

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

juce::Result checkInput (const juce::File& input)
{
    juce::String problem;
    openInput (input, problem);
    return problem.isEmpty() ? juce::Result::ok() : fail (problem);
}

namespace
{
/** The measured head's ring at a rate, read once per file and rate for all the renders. */
std::shared_ptr<const gyrix::ResponseRing> measuredRing (const juce::File& sofa, double rate, juce::String& problem)
{
    static std::mutex mutex;
    static std::map<std::pair<juce::String, double>, std::shared_ptr<const gyrix::ResponseRing>> rings;
    const std::lock_guard<std::mutex> lock (mutex);
    auto& ring = rings[{ sofa.getFullPathName(), rate }];
    if (ring == nullptr)
    {
        std::string why;
        auto read = gyrix::readSofaRing (sofa.getFullPathName().toStdString(), rate, why);
        if (read.size() == 0)
        {
            problem = juce::String (why);
            return nullptr;
        }
        ring = std::make_shared<const gyrix::ResponseRing> (std::move (read));
    }
    return ring;
}

/** The head a job renders with: the head model, or measured responses at the rate. */
std::unique_ptr<gyrix::Head> makeHead (const HeadChoice& choice, double rate, juce::String& problem)
{
    if (! choice.measured)
        return std::make_unique<gyrix::HeadModel>();
    const auto ring = measuredRing (choice.sofaFile, rate, problem);
    return ring != nullptr ? std::make_unique<gyrix::MeasuredHead> (*ring) : nullptr;
}

/** Samples by which a head's output lags its input. */
int latencyOf (const gyrix::Head& head)
{
    const auto* measured = dynamic_cast<const gyrix::MeasuredHead*> (&head);
    return measured != nullptr ? measured->latency() : 0;
}
} // namespace

juce::Result checkHead (const HeadChoice& choice, const juce::File& firstInput)
{
    if (! choice.measured)
        return juce::Result::ok();
    juce::String problem;
    const auto input = openInput (firstInput, problem);
    return measuredRing (choice.sofaFile, input.reader != nullptr ? input.reader->sampleRate : 48000.0, problem) != nullptr
               ? juce::Result::ok()
               : fail (problem);
}

RenderOutcome render (const RenderJob& job, const std::function<void (double)>& progress, const std::function<bool()>& stop)
{
    RenderOutcome outcome;
    juce::String problem;
    auto input = openInput (job.input, problem);
    if (input.reader == nullptr)
    {
        outcome.result = fail (problem);
        return outcome;
    }
    auto& reader = *input.reader;
    const double rate = reader.sampleRate;
    const int inputChannels = static_cast<int> (reader.numChannels);
    const auto length = input.frames;
    if (input.frames < input.claimed)
        outcome.warnings.add ("warning: " + job.input.getFullPathName() + " ends after " + secondsText (input.frames, rate)
                              + " although its header claims " + secondsText (input.claimed, rate) + "; rendered as far as it goes");

    auto processor = std::make_unique<SpindrellaProcessor>();
    processor->setPlayConfigDetails (inputChannels, 2, rate, job.blockSize);
    if (const auto r = applySettings (*processor, job.settings); r.failed())
    {
        outcome.result = r;
        return outcome;
    }
    const auto tail = static_cast<juce::int64> (std::round (processor->getTailLengthSeconds() * rate));
    const auto total = length + tail; // the effect's tail follows the input, as a host renders it
    outcome.seconds = static_cast<double> (total) / rate;

    auto head = makeHead (job.head, rate, problem);
    if (head == nullptr)
    {
        outcome.result = fail (problem);
        return outcome;
    }
    // A head that lags is rendered for longer and its first frames dropped, as a host
    // compensates a plug-in's latency: the output lines up with the input.
    const int latency = latencyOf (*head);

    // The processor tracks the motion of each chunk while the head renders the chunk
    // before it on another thread. The plot's readings are taken on the way.
    DeferredHead deferred (*head);
    DirectionTap tap (deferred, static_cast<int> (std::max<juce::int64> (1, (total + plotReadings - 1) / plotReadings)), rate);
    processor->setHead (job.traceDirection ? static_cast<gyrix::Head*> (&tap) : &deferred);
    std::vector<DeferredHead::Notes> notes (ChunkPipeline::slots);

    processor->prepareToPlay (rate, job.blockSize);
    TransportPlayHead playHead (job.transport, rate);
    processor->setPlayHead (&playHead);

    AudioOutput destination (job.output, rate, job.floatOutput, total);
    if (! destination.openedOk())
    {
        outcome.result = fail ("cannot write " + job.output.getFullPathName());
        return outcome;
    }

    // Reading and writing run on a thread of their own while this one processes; the
    // blocks the processor sees are the same as in a plain loop.
    ChunkPipeline pipeline (total + latency, job.blockSize * std::max (1, 16384 / job.blockSize), 2);
    juce::MidiBuffer midi;
    auto nextReport = juce::Time::getMillisecondCounter();
    juce::int64 done = 0;

    const bool complete = pipeline.run (
        [&] (juce::AudioBuffer<float>& chunk, juce::int64 position) {
            // The input's frames, then silence for the tail; a mono input's second channel is silent.
            const int frames = static_cast<int> (std::clamp<juce::int64> (length - position, 0, chunk.getNumSamples()));
            for (int ch = 0; ch < chunk.getNumChannels(); ++ch)
                chunk.clear (ch, ch < inputChannels ? frames : 0, ch < inputChannels ? chunk.getNumSamples() - frames : chunk.getNumSamples());
            return frames == 0 || input.read (chunk.getArrayOfWritePointers(), inputChannels, position, frames);
        },
        { [&] (juce::AudioBuffer<float>& chunk, int slot) {
             deferred.takeNotesInto (&notes[static_cast<size_t> (slot)]);
             for (int start = 0; start < chunk.getNumSamples(); start += job.blockSize)
             {
                 const int n = std::min (job.blockSize, chunk.getNumSamples() - start);
                 juce::AudioBuffer<float> block (chunk.getArrayOfWritePointers(), 2, start, n);
                 processor->processBlock (block, midi);
                 playHead.advance (n);
                 done += n;
             }
             if (progress && juce::Time::getMillisecondCounter() >= nextReport)
             {
                 progress (static_cast<double> (done) / static_cast<double> (total + latency));
                 nextReport += 100;
             }
         },
          [&] (juce::AudioBuffer<float>& chunk, int slot) {
              const bool whole = deferred.play (notes[static_cast<size_t> (slot)], chunk);
              jassert (whole); // the processor hands the head every frame of the chunk
              juce::ignoreUnused (whole);
          } },
        [&, toDrop = latency] (const juce::AudioBuffer<float>& chunk) mutable {
            const int dropped = std::min (toDrop, chunk.getNumSamples());
            toDrop -= dropped;
            return destination.write (chunk, dropped, chunk.getNumSamples() - dropped);
        },
        stop);
    deferred.takeNotesInto (nullptr);
    processor->setPlayHead (nullptr);
    processor->setHead (nullptr);

    if (pipeline.readFailed())
        outcome.result = fail ("cannot read " + job.input.getFullPathName() + ": the file is damaged or could not be read");
    else if (pipeline.writeFailed() || (complete && ! destination.commit()))
        outcome.result = fail ("cannot write " + job.output.getFullPathName() + ": the disk may be full, or a file-size limit reached");
    else if (! complete)
        outcome.result = fail ("stopped before " + job.output.getFullPathName() + " was complete");
    if (outcome.result.failed())
        return outcome;

    if (destination.clippedSamples() > 0)
        outcome.warnings.add ("warning: " + juce::String (destination.clippedSamples()) + " samples of " + job.output.getFullPathName()
                              + " clipped at full scale; lower OUTPUT or write 32-bit float with --float");
    if (progress)
        progress (1.0);
    if (job.traceDirection)
        outcome.trace = tap.trace();
    if (job.keepProcessor)
        outcome.processor = std::move (processor);
    return outcome;
}
