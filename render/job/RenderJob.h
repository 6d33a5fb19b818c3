#pragma once

#include "AudioFiles.h"
#include "DirectionTap.h"
#include "RenderSettings.h"
#include "TransportPlayHead.h"

#include "PluginProcessor.h"

#include <functional>
#include <memory>

/** One file through the processor. */
struct RenderJob
{
    juce::File input, output;
    /** The input already opened, for one that is read once (a pipe or standard input);
        otherwise the render opens `input` itself. */
    std::shared_ptr<AudioInput> opened;
    RenderSettings settings;
    HeadChoice head;
    HostTransport transport;
    int blockSize = 512;
    bool floatOutput = false;
    bool traceDirection = false; ///< note the direction over time, for --plot
    bool keepProcessor = false;  ///< hand back the processor, for --snapshot
};

struct RenderOutcome
{
    juce::Result result = juce::Result::ok();
    juce::StringArray warnings; ///< one line each: the input ended early, samples clipped
    DirectionTrace trace;
    double seconds = 0.0; ///< length of the output
    /** The processor as the render left it, when asked for. */
    std::unique_ptr<SpindrellaProcessor> processor;
};

/** Renders one file, streaming blocks from reader to writer as a host would process them,
    plus the effect's tail. The output is written through an OutputFile, so a failure or a
    cancelled render leaves nothing behind. An input whose data ends before its header
    says is rendered as far as the data goes, with a warning; so is a stream, whose length
    is known only at its end, and an input whose header needed mending. progress is called
    with the fraction done (not for a stream); stop is asked before each chunk and ends
    the render when true. */
RenderOutcome render (const RenderJob&, const std::function<void (double)>& progress = {},
                      const std::function<bool()>& stop = {});

/** Checks the head: a measured head's SOFA file, when one is given, must be readable and
    hold a ring. Reads it at the first input's rate, where the renders find it again. */
juce::Result checkHead (const HeadChoice&, double firstInputRate);

/** Tells a processor of the measured head (the headphone plug-in) the SOFA file it plays,
    when one is given, so that its saved state and its window are the set's. */
juce::Result playTheHeadsSet (const HeadChoice&, SpindrellaProcessor&);

/** The name of the set a processor of the measured head plays; empty for the head model's. */
juce::String headNameOf (const SpindrellaProcessor&);
