// spindrella-render: the command line. Reads the options, checks everything it can before
// any audio is touched, renders the files in parallel, then draws what was asked for.

#include "DirectionPlot.h"
#include "ProgressBar.h"
#include "RenderJob.h"
#include "RenderSettings.h"
#include "TestSignal.h"

#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "Shapes.h"

#include <iostream>

namespace
{
constexpr int usageError = 2, renderError = 1;

int failWith (const juce::String& message, int code)
{
    std::cerr << "spindrella-render: " << message << "\n";
    return code;
}

/** Writes a picture via a temporary file beside the target. */
juce::Result writePng (const juce::File& target, const juce::Image& image)
{
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, out))
            return juce::Result::fail ("cannot write " + target.getFullPathName());
    }
    return temporary.overwriteTargetFileWithTemporary() ? juce::Result::ok() : juce::Result::fail ("cannot write " + target.getFullPathName());
}

juce::Result writeBytes (const juce::File& target, const juce::MemoryBlock& bytes)
{
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    if (! temporary.getFile().replaceWithData (bytes.getData(), bytes.getSize()) || ! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("cannot write " + target.getFullPathName());
    return juce::Result::ok();
}

/** Where each input's render goes: the output itself, or a file in the output folder. */
juce::Result planOutputs (const RenderOptions& o, juce::Array<juce::File>& outputs)
{
    const bool folder = o.inputs.size() > 1 || o.output.isDirectory();
    if (folder && ! o.output.isDirectory() && ! o.output.createDirectory())
        return juce::Result::fail ("cannot write into " + o.output.getFullPathName() + ": cannot create the folder");
    for (const auto& input : o.inputs)
    {
        const auto inputFile = juce::File::getCurrentWorkingDirectory().getChildFile (input);
        const auto output = folder ? o.output.getChildFile (inputFile.getFileNameWithoutExtension() + ".wav") : o.output;
        if (outputs.contains (output))
            return juce::Result::fail ("two inputs would both be written to " + output.getFullPathName());
        if (output == inputFile)
            return juce::Result::fail ("the output " + output.getFullPathName() + " would overwrite its input");
        outputs.add (output);
    }
    return juce::Result::ok();
}

juce::String captionFor (const juce::File& input, SpindrellaProcessor& p, const HostTransport& t)
{
    const auto params = p.readParams();
    juce::String caption = input.getFileName() + "  \xc2\xb7  " + gyrix::shapeName (params.shape);
    auto* division = p.apvts.getParameter (ids::division);
    auto* rate = p.apvts.getParameter (ids::rate);
    caption += params.sync ? ", cycle " + division->getCurrentValueAsText() + " at " + juce::String (t.bpm) + " BPM" + (t.playing ? "" : ", host stopped")
                           : ", cycle " + rate->getCurrentValueAsText() + " Hz";
    return juce::String::fromUTF8 (caption.toRawUTF8());
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI framework; // the processor's parameters and the pictures need it
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    RenderOptions o;
    if (const auto r = parseCommandLine (args, o); r.failed())
        return failWith (r.getErrorMessage(), usageError);
    if (o.help)
    {
        std::cout << usageText();
        return 0;
    }

    SpindrellaProcessor settingsCheck;
    if (o.list)
    {
        std::cout << describeChoices (settingsCheck);
        return 0;
    }

    if (o.testSignalFile != juce::File())
    {
        constexpr double rate = 48000.0;
        const auto signal = makeTestSignal (rate, o.testSignalSeconds);
        juce::AudioBuffer<float> audio (2, static_cast<int> (signal.left.size()));
        audio.copyFrom (0, 0, signal.left.data(), audio.getNumSamples());
        audio.copyFrom (1, 0, signal.right.data(), audio.getNumSamples());
        if (const auto r = checkWritable (o.testSignalFile); r.failed())
            return failWith (r.getErrorMessage(), usageError);
        if (const auto r = writeWav (o.testSignalFile, audio, rate, false); r.failed())
            return failWith (r.getErrorMessage(), renderError);
    }

    // Everything that can be wrong is found before any audio is rendered.
    if (const auto r = applySettings (settingsCheck, o.settings); r.failed())
        return failWith (r.getErrorMessage(), usageError);
    juce::Array<juce::File> outputs;
    if (const auto r = planOutputs (o, outputs); r.failed())
        return failWith (r.getErrorMessage(), usageError);
    for (int i = 0; i < o.inputs.size(); ++i)
    {
        if (const auto r = checkInput (juce::File::getCurrentWorkingDirectory().getChildFile (o.inputs[i])); r.failed())
            return failWith (r.getErrorMessage(), usageError);
        if (const auto r = checkWritable (outputs[i]); r.failed())
            return failWith (r.getErrorMessage(), usageError);
    }
    for (const auto& extra : { o.saveStateFile, o.plotFile, o.snapshotFile })
        if (extra != juce::File())
            if (const auto r = checkWritable (extra); r.failed())
                return failWith (r.getErrorMessage(), usageError);

    if (o.saveStateFile != juce::File())
    {
        juce::MemoryBlock state;
        settingsCheck.getStateInformation (state);
        if (const auto r = writeBytes (o.saveStateFile, state); r.failed())
            return failWith (r.getErrorMessage(), renderError);
    }

    // The renders, several at once, each with its own processor.
    std::vector<RenderOutcome> outcomes (static_cast<size_t> (o.inputs.size()));
    std::vector<std::atomic<double>> done (outcomes.size());
    std::atomic<int> finished { 0 };
    juce::WaitableEvent oneFinished;
    {
        juce::ThreadPool pool (juce::ThreadPoolOptions {}.withNumberOfThreads (std::min (o.jobs, std::max (1, o.inputs.size()))));
        for (int i = 0; i < o.inputs.size(); ++i)
        {
            RenderJob job { juce::File::getCurrentWorkingDirectory().getChildFile (o.inputs[i]), outputs[i], o.settings, o.transport,
                            o.blockSize, o.floatOutput, o.plotFile != juce::File() };
            pool.addJob ([job, i, &outcomes, &done, &finished, &oneFinished] {
                outcomes[static_cast<size_t> (i)] = render (job, [i, &done] (double f) { done[static_cast<size_t> (i)].store (f); });
                ++finished;
                oneFinished.signal();
            });
        }

        ProgressBar progress;
        while (finished.load() < o.inputs.size())
        {
            double sum = 0.0;
            for (const auto& d : done)
                sum += d.load();
            progress.update (sum / static_cast<double> (done.size()),
                             o.inputs.size() == 1 ? outputs[0].getFileName() : juce::String (o.inputs.size()) + " files");
            oneFinished.wait (50);
        }
    }

    int failures = 0;
    for (size_t i = 0; i < outcomes.size(); ++i)
    {
        if (outcomes[i].result.failed())
        {
            ++failures;
            std::cerr << "spindrella-render: " << outcomes[i].result.getErrorMessage() << "\n";
        }
        else
        {
            std::cout << outputs[static_cast<int> (i)].getFullPathName() << "\n";
        }
    }
    if (failures > 0)
        return renderError;

    if (o.plotFile != juce::File())
    {
        auto& outcome = outcomes.front();
        const auto input = juce::File::getCurrentWorkingDirectory().getChildFile (o.inputs[0]);
        const auto plot = drawDirectionPlot (outcome.trace, outcome.seconds, captionFor (input, *outcome.processor, o.transport));
        if (const auto r = writePng (o.plotFile, plot); r.failed())
            return failWith (r.getErrorMessage(), renderError);
        std::cout << o.plotFile.getFullPathName() << "\n";
    }

    if (o.snapshotFile != juce::File())
    {
        // The window as the render left it; with no input, as the settings leave it.
        auto& processor = outcomes.empty() ? settingsCheck : *outcomes.front().processor;
        std::unique_ptr<SpindrellaEditor> editor (dynamic_cast<SpindrellaEditor*> (processor.createEditorIfNeeded()));
        editor->timerCallback();
        const auto picture = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        processor.editorBeingDeleted (editor.get());
        editor.reset();
        if (const auto r = writePng (o.snapshotFile, picture); r.failed())
            return failWith (r.getErrorMessage(), renderError);
        std::cout << o.snapshotFile.getFullPathName() << "\n";
    }
    return 0;
}
