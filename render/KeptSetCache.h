#pragma once

#include "MeasuredSet.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <string>

/** Reads a SOFA file's set, keeping what the head plays of it between runs in the user's
    cache folder ("sets" in $XDG_CACHE_HOME/spindrella, or in ~/.cache/spindrella):
    libmysofa takes longer to read a file than the renderer takes to render half a minute of
    audio through it. An entry is named by the SHA-256 of the file's bytes and by this
    build, so a changed file or another build reads the file again; it holds what a saved
    state keeps of a set, so the head plays the same either way. Only regular files are
    kept. A cache that cannot be read or written is passed by without a word. Null when the
    file cannot be played; problem then says why, in one line. */
std::shared_ptr<const gyrix::MeasuredSet> readSetKeptBetweenRuns (const juce::File& sofa, std::string& problem);

/** The folder the entries go in; an invalid File when there is no home to keep them in. */
juce::File keptSetFolder();
