#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

#include <memory>

class SpindrellaProcessor;

/** The head a render places its inputs with. */
struct HeadChoice
{
    bool measured = false; ///< measured responses instead of the plug-in's head model: the headphone plug-in
    bool chosen = false;   ///< given on the command line (else the state decides)
    juce::File sofaFile;   ///< a SOFA file given for the measured head; without one, the state's set or the default
};

/** The settings a render starts from, applied in this order: a saved state, a factory
    preset, a curve, then parameter overrides by ID. */
struct RenderSettings
{
    juce::File stateFile;
    juce::String preset;
    juce::String curve;
    std::vector<std::pair<juce::String, juce::String>> overrides; ///< parameter ID, value as typed
    std::shared_ptr<const juce::MemoryBlock> stateBytes; ///< the state file's bytes, once read (a FIFO is read once)
};

/** The processor a render runs: the first plug-in for its head model; for a measured head,
    the headphone plug-in, offline (it keeps its set and its window, and follows no tracker). */
std::unique_ptr<SpindrellaProcessor> processorFor (const HeadChoice&);

/** Reads the state file, once, and gives the head it asks for: a state the headphone
    plug-in saved plays through the measured head, with its set, unless the head model was
    asked for, which is refused in one line. Any other state leaves the head as chosen. */
juce::Result headForState (RenderSettings&, HeadChoice&);

/** Applies the settings to a processor as a host user would make them: the saved state,
    the preset, the curve, then each override as one edit. Fails, naming the problem and
    what would be valid, on an unreadable or foreign state file, an unknown preset, curve
    or parameter, a value the parameter cannot take, or ELEVATION for the head model, which
    places sources on the plane. */
juce::Result applySettings (SpindrellaProcessor&, const RenderSettings&);

/** What the settings leave that a user would want to know, a line each: a curve that no
    shape draws (SHAPE is not DRAW). */
juce::StringArray settingsWarnings (const SpindrellaProcessor&, const RenderSettings&);

/** A finite decimal number that is the whole text (surrounding spaces aside), e.g. "-1.5"
    or "2e3"; nothing for anything else (hexadecimal, "inf", "nan", "1.5x", ""). */
std::optional<double> decimalNumber (const juce::String& text);

/** What --list prints: the presets, shapes, divisions, curves and parameters. */
juce::String describeChoices();
