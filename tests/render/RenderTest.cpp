// Rendering a file through the processor: deterministic, independent of the block size
// beyond float rounding, streaming with the tail, and sounding as the kept references.

#include "RenderReferences.h"

namespace
{
RenderJob jobFor (const juce::File& input, const juce::File& output)
{
    RenderJob job;
    job.input = input;
    job.output = output;
    job.floatOutput = true;
    job.settings.preset = "SPIRAL RUSH";
    job.settings.overrides = { { "monoSafe", "off" } };
    return job;
}
} // namespace

TEST (Render, SameInputAndSettingsGiveIdenticalBytes)
{
    ScratchFolder scratch;
    ASSERT_TRUE (writeAudio (scratch.file ("in.wav"), testSignal (44100.0, 2.0), 44100.0));
    for (const auto* name : { "a.wav", "b.wav" })
        ASSERT_TRUE (render (jobFor (scratch.file ("in.wav"), scratch.file (name))).result.wasOk());

    juce::MemoryBlock a, b;
    ASSERT_TRUE (scratch.file ("a.wav").loadFileAsData (a));
    ASSERT_TRUE (scratch.file ("b.wav").loadFileAsData (b));
    EXPECT_GT (a.getSize(), 44100u * 2 * 4);
    EXPECT_TRUE (a == b);
}

TEST (Render, BlockSizeChangesNothingBeyondRounding)
{
    ScratchFolder scratch;
    ASSERT_TRUE (writeAudio (scratch.file ("in.wav"), testSignal (48000.0, 3.0), 48000.0));
    auto job = jobFor (scratch.file ("in.wav"), scratch.file ("512.wav"));
    ASSERT_TRUE (render (job).result.wasOk());
    const auto reference = readAudio (scratch.file ("512.wav"));

    for (const int blockSize : { 1, 64, 500, 4096, 20000 })
    {
        job.blockSize = blockSize;
        job.output = scratch.file (juce::String (blockSize) + ".wav");
        ASSERT_TRUE (render (job).result.wasOk()) << blockSize;
        EXPECT_LE (largestDifference (readAudio (job.output), reference), 1e-6f) << "blocks of " << blockSize;
    }
}

TEST (Render, OutputIsStereoAtTheInputRateWithTheTail)
{
    struct Case { const char* input; double rate; int channels; bool floatOutput; int bits; };
    const Case cases[] = { { "mono.wav", 44100.0, 1, false, 24 }, { "stereo.aiff", 96000.0, 2, true, 32 },
                           { "stereo.flac", 22050.0, 2, false, 24 }, { "mono.flac", 8000.0, 1, true, 32 } };
    for (const auto& c : cases)
    {
        ScratchFolder scratch;
        const auto input = testSignal (c.rate, 0.5, c.channels);
        ASSERT_TRUE (writeAudio (scratch.file (c.input), input, c.rate, c.channels == 1 ? 16 : 24)) << c.input;
        auto job = jobFor (scratch.file (c.input), scratch.file ("out.wav"));
        job.floatOutput = c.floatOutput;
        const auto outcome = render (job);
        ASSERT_TRUE (outcome.result.wasOk()) << c.input << ": " << outcome.result.getErrorMessage();

        double rate = 0.0;
        int bits = 0;
        const auto out = readAudio (scratch.file ("out.wav"), &rate, &bits);
        EXPECT_EQ (rate, c.rate) << c.input;
        EXPECT_EQ (bits, c.bits) << c.input;
        EXPECT_EQ (out.getNumChannels(), 2) << c.input;
        EXPECT_EQ (out.getNumSamples(), input.getNumSamples() + static_cast<int> (std::lround (0.01 * c.rate))) << c.input << ": the 10 ms tail follows";
        EXPECT_GT (out.getRMSLevel (1, 0, input.getNumSamples()), 0.01f) << c.input << ": a mono input reaches both sides";
        juce::StringArray expected { c.input, "out.wav" };
        expected.sort (false);
        EXPECT_EQ (scratch.names().joinIntoString (" "), expected.joinIntoString (" ")) << "nothing left behind";
    }
}

TEST (Render, SoundsAsTheReferenceForEveryShape)
{
    for (const auto& shape : render_references::shapeNames())
    {
        ScratchFolder scratch;
        ASSERT_TRUE (render_references::renderCase (shape, scratch.file ("out.wav")).wasOk()) << shape;
        const auto reference = readAudio (render_references::referenceFor (shape));
        ASSERT_GT (reference.getNumSamples(), 8000) << "missing reference for " << shape;
        EXPECT_LE (largestDifference (readAudio (scratch.file ("out.wav")), reference), 1e-5f) << shape;
    }
}

TEST (Render, ReferenceComparisonCatchesAWrongReference)
{
    ScratchFolder scratch;
    ASSERT_TRUE (render_references::renderCase ("SWING", scratch.file ("out.wav")).wasOk());
    const auto rendered = readAudio (scratch.file ("out.wav"));
    ASSERT_LE (largestDifference (rendered, readAudio (render_references::referenceFor ("SWING"))), 1e-5f);
    EXPECT_GT (largestDifference (rendered, readAudio (render_references::referenceFor ("SPIN"))), 1e-5f) << "another shape's reference";

    auto nudged = readAudio (render_references::referenceFor ("SWING"));
    nudged.setSample (1, 4000, nudged.getSample (1, 4000) + 1e-4f); // one sample, barely audible
    EXPECT_GT (largestDifference (rendered, nudged), 1e-5f);
}
