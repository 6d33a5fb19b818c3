#include "RenderJob.h"

#include "ChunkPipeline.h"

#include "PluginProcessor.h"
#include "RenderSettings.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
constexpr double lowestRate = 1000.0, highestRate = 768000.0;

juce::Result fail (const juce::String& message) { return juce::Result::fail (message); }

std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& input, juce::String& problem)
{
    if (! input.existsAsFile())
    {
        problem = "cannot read " + input.getFullPathName() + ": no such file";
        return nullptr;
    }
    juce::AudioFormatManager formats;
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);
    formats.registerFormat (new juce::FlacAudioFormat(), false);
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (input));
    if (reader == nullptr)
    {
        problem = "cannot read " + input.getFullPathName() + ": not a readable WAV, AIFF or FLAC file";
        return nullptr;
    }
    if (reader->numChannels < 1 || reader->numChannels > 2)
        problem = input.getFullPathName() + " has " + juce::String (reader->numChannels) + " channels; Spindrella takes mono or stereo";
    else if (! (reader->sampleRate >= lowestRate && reader->sampleRate <= highestRate))
        problem = input.getFullPathName() + " is at " + juce::String (reader->sampleRate) + " Hz; Spindrella runs from 1 kHz to 768 kHz";
    return problem.isEmpty() ? std::move (reader) : nullptr;
}

/** A WAV writer into a temporary file beside the target. */
struct WavDestination
{
    WavDestination (const juce::File& target, double sampleRate, bool floatOutput)
        : temporary (target, juce::TemporaryFile::useHiddenFile)
    {
        auto stream = std::make_unique<juce::FileOutputStream> (temporary.getFile());
        if (! stream->openedOk())
            return;
        writer.reset (juce::WavAudioFormat().createWriterFor (stream.get(), sampleRate, 2, floatOutput ? 32 : 24, {}, 0));
        if (writer != nullptr)
            stream.release(); // the writer owns it now
    }

    /** Finishes the file and moves it into place. */
    bool commit()
    {
        writer.reset(); // writes the header's final lengths
        return temporary.overwriteTargetFileWithTemporary();
    }

    juce::TemporaryFile temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;
};
} // namespace

juce::Result checkInput (const juce::File& input)
{
    juce::String problem;
    openReader (input, problem);
    return problem.isEmpty() ? juce::Result::ok() : fail (problem);
}

juce::Result checkWritable (const juce::File& output)
{
    const auto folder = output.getParentDirectory();
    if (output.isDirectory())
        return fail ("cannot write " + output.getFullPathName() + ": it is a folder");
    if (! folder.isDirectory())
        return fail ("cannot write " + output.getFullPathName() + ": no folder " + folder.getFullPathName());
    if (! folder.hasWriteAccess() || (output.exists() && ! output.hasWriteAccess()))
        return fail ("cannot write " + output.getFullPathName() + ": permission denied");
    return juce::Result::ok();
}

juce::Result writeWav (const juce::File& target, const juce::AudioBuffer<float>& audio, double sampleRate, bool floatOutput)
{
    WavDestination destination (target, sampleRate, floatOutput);
    if (destination.writer == nullptr || ! destination.writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples())
        || ! destination.commit())
        return fail ("cannot write " + target.getFullPathName());
    return juce::Result::ok();
}

RenderOutcome render (const RenderJob& job, const std::function<void (double)>& progress)
{
    RenderOutcome outcome;
    juce::String problem;
    auto reader = openReader (job.input, problem);
    if (reader == nullptr)
    {
        outcome.result = fail (problem);
        return outcome;
    }

    const double rate = reader->sampleRate;
    const int inputChannels = static_cast<int> (reader->numChannels);
    const auto length = reader->lengthInSamples;
    outcome.seconds = static_cast<double> (length) / rate;

    auto processor = std::make_unique<SpindrellaProcessor>();
    processor->setPlayConfigDetails (inputChannels, 2, rate, job.blockSize);
    if (const auto r = applySettings (*processor, job.settings); r.failed())
    {
        outcome.result = r;
        return outcome;
    }
    processor->prepareToPlay (rate, job.blockSize);
    SimulatedPlayHead head (job.transport, rate);
    processor->setPlayHead (&head);

    WavDestination destination (job.output, rate, job.floatOutput);
    if (destination.writer == nullptr)
    {
        outcome.result = fail ("cannot write " + job.output.getFullPathName());
        return outcome;
    }

    const auto tail = static_cast<juce::int64> (std::round (processor->getTailLengthSeconds() * rate));
    const auto total = length + tail; // the effect's tail follows the input, as a host renders it

    // Reading and writing run on a thread of their own while this one processes; the
    // blocks the processor sees are the same as in a plain loop.
    ChunkPipeline pipeline (total, job.blockSize * std::max (1, 16384 / job.blockSize), 2);
    juce::MidiBuffer midi;
    float lastPosition = processor->getEngine().uiPosition.load();
    auto nextReport = juce::Time::getMillisecondCounter();
    juce::int64 done = 0;

    pipeline.run (
        [&] (juce::AudioBuffer<float>& chunk, juce::int64 position) {
            return position >= length
                || reader->read (chunk.getArrayOfWritePointers(), inputChannels, position,
                                 static_cast<int> (std::min<juce::int64> (chunk.getNumSamples(), length - position)));
        },
        [&] (juce::AudioBuffer<float>& chunk) {
            for (int start = 0; start < chunk.getNumSamples(); start += job.blockSize)
            {
                const int n = std::min (job.blockSize, chunk.getNumSamples() - start);
                juce::AudioBuffer<float> block (chunk.getArrayOfWritePointers(), 2, start, n);
                processor->processBlock (block, midi);
                head.advance (n);
                done += n;

                if (job.traceDirection)
                {
                    const float position = processor->getEngine().uiPosition.load();
                    const auto now = static_cast<float> (static_cast<double> (done) / rate);
                    outcome.trace.seconds.push_back (now);
                    outcome.trace.degrees.push_back (processor->getEngine().uiAngle.load());
                    if (position < lastPosition)
                        outcome.trace.cycleStarts.push_back (now);
                    lastPosition = position;
                }
            }
            if (progress && juce::Time::getMillisecondCounter() >= nextReport)
            {
                progress (static_cast<double> (done) / static_cast<double> (total));
                nextReport += 100;
            }
        },
        [&] (const juce::AudioBuffer<float>& chunk) {
            return destination.writer->writeFromAudioSampleBuffer (chunk, 0, chunk.getNumSamples());
        });
    processor->setPlayHead (nullptr);

    if (pipeline.readFailed())
    {
        outcome.result = fail ("cannot read " + job.input.getFullPathName() + ": the file ends early or is damaged");
        return outcome;
    }
    if (pipeline.writeFailed() || ! destination.commit())
    {
        outcome.result = fail ("cannot write " + job.output.getFullPathName() + ": the disk may be full");
        return outcome;
    }
    if (progress)
        progress (1.0);
    outcome.processor = std::move (processor);
    return outcome;
}
