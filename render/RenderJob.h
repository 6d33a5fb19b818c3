#pragma once

#include "RenderOptions.h"

#include <functional>
#include <memory>

#include "PluginProcessor.h"

/** The direction over a render, for --plot: one reading per block. */
struct DirectionTrace
{
    std::vector<float> seconds, degrees; ///< time at the end of each block, direction then
    std::vector<float> cycleStarts;      ///< times at which a new cycle began
};

/** One file through the processor. */
struct RenderJob
{
    juce::File input, output;
    RenderSettings settings;
    HostTransport transport;
    int blockSize = 512;
    bool floatOutput = false;
    bool traceDirection = false;
};

struct RenderOutcome
{
    juce::Result result = juce::Result::ok();
    DirectionTrace trace;
    double seconds = 0.0; ///< length of the input
    /** The processor as the render left it, for a picture of the window. */
    std::unique_ptr<SpindrellaProcessor> processor;
};

/** Renders one file, streaming blocks from reader to writer as a host would process
    them, plus the effect's tail. The output is written to a temporary file beside the
    target and renamed into place only when complete, so a failure leaves nothing behind.
    progress is called with the fraction done; any thread. */
RenderOutcome render (const RenderJob&, const std::function<void (double)>& progress = {});

/** Checks an input without rendering it: readable, mono or stereo, a usable rate. */
juce::Result checkInput (const juce::File& input);

/** Checks that a file can be created at this path. */
juce::Result checkWritable (const juce::File& output);

/** Writes audio as a WAV file (24-bit, or 32-bit float) via a temporary file. */
juce::Result writeWav (const juce::File& target, const juce::AudioBuffer<float>& audio, double sampleRate, bool floatOutput);
