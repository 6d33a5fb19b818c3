#pragma once

#include "RenderFixtures.h"

#include "Shapes.h"

/** The kept reference renders: one second of the test signal at 8 kHz through each
    shape, with the far-ear delay on and a quarter-note cycle at 120 BPM. */
namespace render_references
{
inline juce::StringArray shapeNames()
{
    juce::StringArray names;
    for (int i = 0; i < gyrix::numShapes; ++i)
        names.add (gyrix::shapeName (i));
    return names;
}

inline juce::File folder() { return juce::File (SPINDRELLA_RENDER_REFERENCES_DIR); }

inline juce::File referenceFor (const juce::String& shape) { return folder().getChildFile (shape.toLowerCase() + ".wav"); }

/** Renders the case into a file. */
inline juce::Result renderCase (const juce::String& shape, const juce::File& output)
{
    ScratchFolder scratch;
    const auto input = scratch.file ("input.wav");
    if (! writeAudio (input, testSignal (8000.0, 1.0), 8000.0))
        return juce::Result::fail ("cannot write the input");

    RenderJob job;
    job.input = input;
    job.output = output;
    job.settings.curve = "FIGURE 8";
    job.settings.overrides = { { "shape", shape }, { "division", "1/4" }, { "monoSafe", "off" }, { "depth", "80" }, { "width", "120" } };
    return render (job).result;
}
} // namespace render_references
