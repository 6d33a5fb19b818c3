// spindrella-render: the command line. Reads the options, checks everything it can before
// anything is written, renders the files in parallel, then draws what was asked for.

#include "AudioFiles.h"
#include "DirectionPlot.h"
#include "OutputFile.h"
#include "OutputPlan.h"
#include "PathGeometry.h"
#include "ProgressBar.h"
#include "RoomNames.h"
#include "RenderJob.h"
#include "RenderSettings.h"
#include "Signals.h"
#include "StandardStreams.h"
#include "SourceStream.h"
#include "TestSignal.h"

#include "MeasuredHead.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "Shapes.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <system_error>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr int usageError = 2, renderError = 1;

int failWith (const juce::String& message, int code)
{
    std::cerr << "spindrella-render: " << message << "\n";
    return code;
}

/** The exit status of a run stopped by a signal, as shells report it, after one line that
    says so and what was written: nothing, or the renders that were finished before it. */
int cancelled (const juce::StringArray& finished = {})
{
    const int signal = cancelSignal();
    std::cerr << "spindrella-render: interrupted (" << ::strsignal (signal) << "): "
              << (finished.isEmpty() ? juce::String ("nothing was written") : "only " + finished.joinIntoString (", ") + " written")
              << "\n";
    return 128 + signal;
}

juce::Result writePng (const juce::File& target, const juce::Image& image)
{
    juce::MemoryOutputStream png;
    if (! juce::PNGImageFormat().writeImageToStream (image, png) || ! writeWholeFile (target, png.getData(), png.getDataSize()))
        return juce::Result::fail ("cannot write " + target.getFullPathName());
    return juce::Result::ok();
}

/** The test signal, streamed a chunk at a time so any length takes the same memory. */
juce::Result writeTestSignal (const juce::File& target, double seconds, bool floatOutput)
{
    constexpr double rate = 48000.0;
    const auto total = static_cast<juce::int64> (rate * seconds);
    TestSignalGenerator signal (rate);
    AudioOutput output (target, rate, floatOutput, total);
    juce::AudioBuffer<float> chunk (2, 16384);
    for (juce::int64 done = 0; output.openedOk() && done < total && cancelSignal() == 0;)
    {
        const auto n = static_cast<int> (std::min<juce::int64> (chunk.getNumSamples(), total - done));
        signal.fill (chunk.getWritePointer (0), static_cast<size_t> (n));
        chunk.copyFrom (1, 0, chunk, 0, 0, n);
        if (! output.write (chunk, 0, n))
            break;
        done += n;
        if (done == total && output.commit())
            return juce::Result::ok();
    }
    const auto why = output.openError().isNotEmpty() ? output.openError() : output.writeError();
    return juce::Result::fail ("cannot write " + target.getFullPathName() + ": "
                               + (why.isNotEmpty() ? why : juce::String ("the disk may be full, or a file-size limit reached")));
}

juce::String captionFor (const juce::File& input, SpindrellaProcessor& p, const HostTransport& t, const HeadChoice& head)
{
    const auto params = p.readParams();
    juce::String caption = input.getFileName() + "  \xc2\xb7  " + gyrix::shapeName (params.shape);
    auto* division = p.apvts.getParameter (ids::division);
    auto* rate = p.apvts.getParameter (ids::rate);
    caption += params.sync ? ", cycle " + division->getCurrentValueAsText() + " at " + juce::String (t.bpm) + " BPM" + (t.playing ? "" : ", host stopped")
                           : ", cycle " + rate->getCurrentValueAsText() + " Hz";
    if (head.measured)
        caption += ", measured head (" + headNameOf (p) + ")";
    if (params.elevation != 0.0f)
        caption += ", " + juce::String (std::abs (params.elevation), 1) + "\xc2\xb0 " + (params.elevation > 0.0f ? "up" : "down");
    if (head.measured)
    {
        const auto path = static_cast<gyrix::Path> (params.path);
        caption += juce::String (", ") + juce::String (gyrix::pathName (params.path)).toLowerCase() + " at " + juce::String (params.distance, 2) + " m";
        if (path != gyrix::Path::circle)
            caption += " to " + juce::String (params.distance * params.reach, 1) + " m";
        if (params.tilt != 0.0f)
            caption += ", tilted " + juce::String (params.tilt, 0) + "\xc2\xb0";
        if (params.doppler)
            caption += ", Doppler";
        if (params.room > 0)
            caption += juce::String (", in the ") + juce::String (gyrix::roomName (params.room)).toLowerCase();
    }
    return juce::String::fromUTF8 (caption.toRawUTF8());
}

/** Why a folder could not be made, in the system's words where it has them. */
juce::String whyNoFolder (const juce::File& folder)
{
    const auto path = folder.getFullPathName().toRawUTF8();
    struct stat s {};
    if (::stat (path, &s) != 0 && errno != ENOENT)
        return std::strerror (errno);
    if (::mkdir (path, 0777) != 0)
        return std::strerror (errno);
    ::rmdir (path);
    return "cannot create the folder";
}

/** The file an input argument names: standard input for "-". */
juce::File inputFileFor (const juce::String& argument)
{
    return argument == "-" ? standardInputFile() : juce::File::getCurrentWorkingDirectory().getChildFile (argument);
}

/** Every check that needs no audio: settings, inputs, outputs, and that no file written is
    a file read or another file written. Nothing is written before all of them pass. Each
    input is opened to look at it; one that can be read only once (a pipe, standard input)
    stays open for its render, in `streams`. */
juce::Result checkEverything (const RenderOptions& o, SpindrellaProcessor& settingsCheck, const RenderPlan& plan,
                              std::vector<std::shared_ptr<AudioInput>>& streams)
{
    const auto& outputs = plan.outputs;
    if (const auto r = applySettings (settingsCheck, o.settings); r.failed())
        return r;
    if (const auto r = playTheHeadsSet (o.head, settingsCheck); r.failed())
        return r;
    if (std::count (o.inputs.begin(), o.inputs.end(), "-") > 1)
        return juce::Result::fail ("standard input (-) is given as an input twice: it can be read once");

    std::vector<FileUse> reads, writes;
    double firstRate = 48000.0;
    streams.assign (static_cast<size_t> (o.inputs.size()), nullptr);
    for (int i = 0; i < o.inputs.size(); ++i)
    {
        const auto input = inputFileFor (o.inputs[i]);
        juce::String problem;
        auto opened = std::make_shared<AudioInput> (openInput (input, problem));
        if (opened->reader == nullptr)
            return juce::Result::fail (problem);
        if (i == 0)
            firstRate = opened->reader->sampleRate;
        if (opened->readOnce)
            streams[static_cast<size_t> (i)] = opened;
        reads.push_back ({ input, "the input" });
        writes.push_back ({ outputs[i], "the render of " + (input == standardInputFile() ? juce::String ("standard input") : input.getFileName()) + " to" });
    }
    if (o.inputs.size() > 0)
        if (const auto r = checkHead (o.head, firstRate); r.failed())
            return r;
    if (o.settings.stateFile != juce::File())
        reads.push_back ({ o.settings.stateFile, "--state" });
    if (o.head.sofaFile != juce::File())
        reads.push_back ({ o.head.sofaFile, "--sofa" });
    for (const auto& [file, role] : { std::pair (o.testSignalFile, "--make-test-signal"), std::pair (o.saveStateFile, "--save-state"),
                                      std::pair (o.plotFile, "--plot"), std::pair (o.snapshotFile, "--snapshot") })
        if (file != juce::File())
            writes.push_back ({ file, role });

    // One file given twice would render twice to one output.
    for (int i = 0; i < o.inputs.size(); ++i)
        for (int j = i + 1; j < o.inputs.size(); ++j)
            if (o.inputs[i] != "-" && sameFile (inputFileFor (o.inputs[i]), inputFileFor (o.inputs[j])))
                return juce::Result::fail (inputFileFor (o.inputs[j]).getFullPathName() + " is given twice as an input"
                                           + (o.inputs[i] != o.inputs[j] ? " (also as " + o.inputs[i] + ")" : juce::String())
                                           + ": give each input once");

    for (const auto& w : writes)
    {
        if (w.file == standardOutputFile())
        {
            if (standardStreamWasClosed (STDOUT_FILENO))
                return juce::Result::fail ("cannot write standard output: " + juce::String (std::strerror (EBADF)));
            continue;
        }
        // The output folder may not exist yet: it is made once everything else is checked.
        const bool inNewFolder = w.file.getParentDirectory() == plan.folder && ! plan.folder.exists();
        if (const auto r = inNewFolder ? juce::Result::ok() : checkWritable (w.file); r.failed())
            return r;
    }
    for (int i = 0; i < outputs.size(); ++i)
        if (outputs[i] != standardOutputFile())
            if (const auto r = checkOutputFormat (outputs[i], o.floatOutput); r.failed())
                return r;
    if (o.testSignalFile != juce::File())
    {
        if (o.testSignalFile.exists())
            return juce::Result::fail ("--make-test-signal " + o.testSignalFile.getFullPathName()
                                       + ": the file exists, and a test signal never replaces a file; remove it or choose another name");
        if (const auto r = checkOutputFormat (o.testSignalFile, o.floatOutput); r.failed())
            return r;
    }
    return checkNoClashes (reads, writes);
}

/** Makes the tables every measured head shares on a thread of its own, and waits for it
    when it goes. Whatever goes wrong there, the first head makes them, and says so. */
struct MeasuredHeadTablesAhead
{
    explicit MeasuredHeadTablesAhead (bool wanted)
    {
        if (wanted)
        {
            try
            {
                making = std::thread ([] {
                    try
                    {
                        gyrix::MeasuredHead::makeSharedTables();
                    }
                    catch (...)
                    {
                    }
                });
            }
            catch (const std::system_error&)
            {
                // No thread to be had: the first head makes them.
            }
        }
    }
    ~MeasuredHeadTablesAhead()
    {
        if (making.joinable())
            making.join();
    }
    std::thread making;
};
} // namespace

int main (int argc, char* argv[])
{
    guardStandardStreams();
    handleSignals();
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
    if (o.version)
    {
        std::cout << versionText();
        return 0;
    }

    // A state of the headphone plug-in plays through the measured head.
    if (! o.list)
    {
        if (const auto r = headForState (o.settings, o.head); r.failed())
            return cancelSignal() != 0 ? cancelled() : failWith (r.getErrorMessage(), usageError);
        if (o.head.sofaFile != juce::File() && ! o.head.measured)
            return failWith ("--sofa is for the measured head: add --head measured", usageError);
    }

    // What every measured head shares is made on the other core while the rest starts.
    const MeasuredHeadTablesAhead tablesAhead (o.head.measured && ! o.list);

    if (o.list)
    {
        std::cout << describeChoices();
        return 0;
    }
    const auto checkedSettings = processorFor (o.head);
    auto& settingsCheck = *checkedSettings;

    RenderPlan plan;
    if (const auto r = planRenders (o, plan); r.failed())
        return failWith (r.getErrorMessage(), usageError);
    std::vector<std::shared_ptr<AudioInput>> streams;
    if (const auto r = checkEverything (o, settingsCheck, plan, streams); r.failed())
        return cancelSignal() != 0 ? cancelled() : failWith (r.getErrorMessage(), usageError);
    for (const auto& warning : settingsWarnings (settingsCheck, o.settings))
        std::cerr << "spindrella-render: " << warning << "\n";
    const bool madeFolder = plan.folder != juce::File() && ! plan.folder.isDirectory();
    if (madeFolder && ! plan.folder.createDirectory())
        return failWith ("cannot write into " + plan.folder.getFullPathName() + ": " + whyNoFolder (plan.folder), usageError);
    const auto& outputs = plan.outputs;
    // With the audio on standard output, the names of the other files written go to standard error.
    auto& written = o.output == standardOutputFile() ? std::cerr : std::cout;

    if (o.testSignalFile != juce::File())
    {
        if (const auto r = writeTestSignal (o.testSignalFile, o.testSignalSeconds, o.floatOutput); r.failed())
            return cancelSignal() != 0 ? cancelled() : failWith (r.getErrorMessage(), renderError);
        written << o.testSignalFile.getFullPathName() << "\n";
    }

    if (o.saveStateFile != juce::File())
    {
        juce::MemoryBlock state;
        settingsCheck.getStateInformation (state);
        if (! writeWholeFile (o.saveStateFile, state.getData(), state.getSize()))
            return failWith ("cannot write " + o.saveStateFile.getFullPathName(), renderError);
    }

    // The renders, several at once, each with its own processor.
    std::vector<RenderOutcome> outcomes (static_cast<size_t> (o.inputs.size()));
    std::vector<std::atomic<double>> done (outcomes.size());
    std::atomic<int> finished { 0 };
    juce::WaitableEvent oneFinished;
    {
        // As many threads as jobs run at once, each taking the next render until none is
        // left; joined, not polled, at the end.
        std::atomic<int> next { 0 };
        const auto runRenders = [&] {
            for (int i = next++; i < o.inputs.size(); i = next++)
            {
                RenderJob job { inputFileFor (o.inputs[i]), outputs[i], streams[static_cast<size_t> (i)], o.settings, o.head, o.transport,
                                o.blockSize, o.floatOutput, i == 0 && o.plotFile != juce::File(),
                                i == 0 && (o.plotFile != juce::File() || o.snapshotFile != juce::File()) };
                auto& outcome = outcomes[static_cast<size_t> (i)];
                if (cancelSignal() == 0)
                    outcome = render (job, [i, &done] (double f) { done[static_cast<size_t> (i)].store (f); },
                                      [] { return cancelSignal() != 0; });
                ++finished;
                oneFinished.signal();
            }
        };
        std::vector<std::thread> renderers;
        for (int t = 0; t < std::min (o.jobs, std::max (1, o.inputs.size())); ++t)
            renderers.emplace_back (runRenders);

        ProgressBar progress;
        while (finished.load() < o.inputs.size())
        {
            double sum = 0.0;
            for (const auto& d : done)
                sum += d.load();
            if (cancelSignal() == 0 && std::none_of (streams.begin(), streams.end(), [] (const auto& s) { return s != nullptr && s->isStreamed(); }))
                progress.update (sum / static_cast<double> (done.size()),
                                 o.inputs.size() == 1 ? outputs[0].getFileName() : juce::String (o.inputs.size()) + " files");
            oneFinished.wait (50);
        }
        for (auto& r : renderers)
            r.join();
    }
    const auto removeMadeFolder = [&] {
        // A failed run leaves nothing behind: not even the folder it made for its renders.
        if (madeFolder && plan.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*") == 0)
            plan.folder.deleteRecursively();
    };
    if (cancelSignal() != 0)
    {
        removeMadeFolder();
        juce::StringArray finished;
        for (size_t i = 0; i < outcomes.size(); ++i)
            if (outcomes[i].result.wasOk() && outcomes[i].seconds > 0.0 && outputs[static_cast<int> (i)] != standardOutputFile())
                finished.add (outputs[static_cast<int> (i)].getFullPathName());
        return cancelled (finished);
    }

    int failures = 0;
    for (size_t i = 0; i < outcomes.size(); ++i)
    {
        for (const auto& warning : outcomes[i].warnings)
            std::cerr << "spindrella-render: " << warning << "\n";
        if (outcomes[i].result.failed())
        {
            ++failures;
            std::cerr << "spindrella-render: " << outcomes[i].result.getErrorMessage() << "\n";
        }
        else if (outputs[static_cast<int> (i)] != standardOutputFile())
        {
            written << outputs[static_cast<int> (i)].getFullPathName() << "\n";
        }
    }
    if (failures > 0)
    {
        removeMadeFolder();
        return renderError;
    }

    if (o.plotFile != juce::File())
    {
        auto& outcome = outcomes.front();
        const auto input = juce::File::getCurrentWorkingDirectory().getChildFile (o.inputs[0]);
        const auto plot = drawDirectionPlot (outcome.trace, outcome.seconds, captionFor (input, *outcome.processor, o.transport, o.head));
        if (const auto r = writePng (o.plotFile, plot); r.failed())
            return failWith (r.getErrorMessage(), renderError);
        written << o.plotFile.getFullPathName() << "\n";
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
        written << o.snapshotFile.getFullPathName() << "\n";
    }
    if (cancelSignal() != 0)
    {
        juce::StringArray all;
        for (const auto& output : outputs)
            if (output != standardOutputFile())
                all.add (output.getFullPathName());
        return cancelled (all);
    }
    return 0;
}
