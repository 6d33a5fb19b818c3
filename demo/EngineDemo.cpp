// spindrella-demo: renders a few seconds of a test signal (or a WAV file) through the
// motion engine and writes the result as a stereo WAV file, so the motion can be heard.

#include "CurveGenerators.h"
#include "DemoSignal.h"
#include "DrawTable.h"
#include "Engine.h"
#include "Shapes.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <iostream>

namespace
{
/** The value of "--name=value" or "--name value"; empty when absent. */
juce::String optionValue (const juce::ArgumentList& args, const juce::String& name)
{
    const auto assigned = args.getValueForOption (name);
    if (assigned.isNotEmpty())
        return assigned.trim();
    // The two-word form. A next word that starts with a dash counts as another option, so "--shape
    // --rate 2" leaves the shape empty and main falls back to its default.
    const int index = args.indexOfOption (name);
    if (index >= 0 && index + 1 < args.size() && ! args[index + 1].isOption())
        return args[index + 1].text.trim();
    return {};
}

int shapeFromName (const juce::String& name)
{
    for (int i = 0; i < gyrix::numShapes; ++i)
        if (name.equalsIgnoreCase (gyrix::shapeName (i)))
            return i;
    return -1;
}

int curveFromName (const juce::String& name)
{
    for (int i = 1; i < gyrix::numCurveGenerators; ++i)
        if (name.equalsIgnoreCase (gyrix::genName (i)))
            return i;
    return -1;
}

// Joins the names for from up to, but not including, to. The name function is passed in, so shapes
// and curves share this and the lists follow the library's own counts.
juce::String listOf (const char* (*nameOf) (int) noexcept, int from, int to)
{
    juce::StringArray names;
    for (int i = from; i < to; ++i)
        names.add (nameOf (i));
    return names.joinIntoString (", ");
}

// Reads the whole file into signal and replaces sampleRate with the file's own, which main then
// uses for the engine and the output. On failure both keep their values and error says why.
bool loadInput (const juce::File& file, double& sampleRate, DemoSignal& signal, juce::String& error)
{
    if (! file.existsAsFile())
    {
        error = "no such file: " + file.getFullPathName();
        return false;
    }
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
    {
        error = "cannot read " + file.getFullPathName() + " as audio";
        return false;
    }
    // Checked before the buffer is allocated: the upper bound keeps the length within int for the
    // cast below, and an empty file is turned away, so n is at least 1.
    if (reader->lengthInSamples > static_cast<juce::int64> (sampleRate * 600.0) || reader->lengthInSamples <= 0)
    {
        error = "the input must hold between one sample and ten minutes of audio";
        return false;
    }

    const auto n = static_cast<int> (reader->lengthInSamples);
    juce::AudioBuffer<float> buffer (2, n);
    // With both channel flags set, a mono file is copied into the second channel, so signal.right
    // is filled either way.
    reader->read (&buffer, 0, n, 0, true, true);
    sampleRate = reader->sampleRate;
    signal.left.assign (buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
    signal.right.assign (buffer.getReadPointer (1), buffer.getReadPointer (1) + n);
    return true;
}
} // namespace

// Settles shape, curve, rate and length first and opens the output last, so a mistyped value
// leaves an existing result alone. Exit status 2 means a bad option value, 1 a file that could not
// be read or written.
int main (int argc, char* argv[])
{
    const juce::ArgumentList args (argc, argv);
    if (args.containsOption ("--help|-h"))
    {
        std::cout << "usage: spindrella-demo [--shape NAME] [--curve NAME] [--rate HZ] [--seconds S]\n"
                     "                       [--input FILE.wav] [--output FILE.wav]\n\n"
                     "  --shape   " << listOf (gyrix::shapeName, 0, gyrix::numShapes) << " (default SPIN)\n"
                  << "  --curve   for DRAW: " << listOf (gyrix::genName, 1, gyrix::numCurveGenerators) << " (default SINE)\n"
                  << "  --rate    cycles per second (default 0.25)\n"
                     "  --seconds length of the test signal (default 8)\n"
                     "  --input   a WAV or AIFF file to process instead of the test signal\n"
                     "  --output  where to write the result (default spindrella-demo.wav)\n";
        return 0;
    }

    const auto shapeName = optionValue (args, "--shape");
    const int shape = shapeName.isEmpty() ? static_cast<int> (gyrix::Shape::Spin) : shapeFromName (shapeName);
    if (shape < 0)
    {
        std::cerr << "unknown shape \"" << shapeName << "\"; one of: " << listOf (gyrix::shapeName, 0, gyrix::numShapes) << "\n";
        return 2;
    }
    const auto curveName = optionValue (args, "--curve");
    const int curve = curveName.isEmpty() ? 4 : curveFromName (curveName);
    if (curve < 0)
    {
        std::cerr << "unknown curve \"" << curveName << "\"; one of: " << listOf (gyrix::genName, 1, gyrix::numCurveGenerators) << "\n";
        return 2;
    }
    const auto rateText = optionValue (args, "--rate"), secondsText = optionValue (args, "--seconds");
    const double rate = rateText.isEmpty() ? 0.25 : rateText.getDoubleValue();
    const double seconds = secondsText.isEmpty() ? 8.0 : secondsText.getDoubleValue();
    // Text that is not a number reads as 0 and fails here, as in "--rate fast". Negating the
    // accepted range also refuses NaN, which fails both comparisons.
    if (! (rate > 0.0 && rate <= 100.0) || ! (seconds > 0.0 && seconds <= 600.0))
    {
        std::cerr << "--rate must lie in (0, 100] and --seconds in (0, 600]\n";
        return 2;
    }

    double sampleRate = 48000.0;
    DemoSignal signal;
    // An absolute path passes through getChildFile() unchanged. With an input given, the file sets
    // the length and seconds goes unused.
    if (const auto input = optionValue (args, "--input"); input.isNotEmpty())
    {
        juce::String error;
        if (! loadInput (juce::File::getCurrentWorkingDirectory().getChildFile (input), sampleRate, signal, error))
        {
            std::cerr << error << "\n";
            return 1;
        }
    }
    else
    {
        signal = makeDemoSignal (sampleRate, seconds);
    }

    gyrix::DrawTable table;
    float values[gyrix::drawTableSize] = {};
    gyrix::generateCurve (curve, values);
    for (int i = 0; i < gyrix::drawTableSize; ++i)
        table[static_cast<size_t> (i)].store (values[i]);

    gyrix::Engine engine;
    // The engine is handed the table's address, so the table has to outlive it; declared first, it
    // is destroyed last.
    engine.draw = &table;
    engine.prepare (sampleRate, 512);

    gyrix::Params params;
    params.shape = shape;
    params.sync = false;
    params.rate = static_cast<float> (rate);
    params.depth = 0.8f;
    params.monoSafe = false;
    params.width = 60.0f;

    const auto n = static_cast<int> (signal.left.size());
    juce::AudioBuffer<float> out (2, n);
    // 512 matches the block size given to prepare(), so no call exceeds it; the two must change
    // together. The last block takes what is left: 1000 frames run as 512 and then 488.
    for (int start = 0; start < n; start += 512)
    {
        const int block = std::min (512, n - start);
        engine.process (signal.left.data() + start, signal.right.data() + start, out.getWritePointer (0, start),
                        out.getWritePointer (1, start), block, params, gyrix::Transport {});
    }

    const auto output = optionValue (args, "--output");
    const auto outputFile = juce::File::getCurrentWorkingDirectory().getChildFile (output.isEmpty() ? "spindrella-demo.wav" : output);
    // An output stream starts at the end of an existing file, so the old result must go first or
    // the new audio would land after it.
    outputFile.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (outputFile.createOutputStream());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    // The writer takes the stream over only if it is created; until then the unique_ptr keeps it.
    // A stream that did not open leaves writer null, so one check covers both failures.
    if (stream != nullptr)
        writer.reset (wav.createWriterFor (stream.get(), sampleRate, 2, 24, {}, 0));
    if (writer == nullptr)
    {
        std::cerr << "cannot write " << outputFile.getFullPathName() << "\n";
        return 1;
    }
    stream.release(); // the writer owns the stream now
    if (! writer->writeFromAudioSampleBuffer (out, 0, n))
    {
        std::cerr << "writing " << outputFile.getFullPathName() << " failed\n";
        return 1;
    }
    // Deleting the writer completes the header and closes the file, so this comes before the
    // success message.
    writer.reset();

    std::cout << "wrote " << outputFile.getFullPathName() << ": " << juce::String (n / sampleRate, 1) << " s of "
              << gyrix::shapeName (shape) << (shape == static_cast<int> (gyrix::Shape::Draw) ? juce::String (" (") + gyrix::genName (curve) + ")" : juce::String())
              << " at " << rate << " Hz\n";
    return 0;
}
