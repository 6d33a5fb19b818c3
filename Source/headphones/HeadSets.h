#pragma once

#include "MeasuredSet.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <string>

/** The measured sets the headphone plug-in plays: the default one, those read from files
    (each read once for every instance in the process that plays it), and those kept in a
    saved state, so that a project sounds the same on a machine without the file. */
namespace headsets
{
/** The default set (Debian's MIT KEMAR), read once for the process. Null when it cannot
    be read; problem then says why. */
std::shared_ptr<const gyrix::MeasuredSet> defaultSet (std::string& problem);

/** What to call the default set in the window. */
inline const char* defaultSetName() { return "MIT KEMAR (default)"; }

/** A set read from a SOFA file, shared with every instance that reads the same file
    unchanged since. Null when the file cannot be played; problem then says why, in one line. */
std::shared_ptr<const gyrix::MeasuredSet> fromFile (const juce::File&, std::string& problem);

/** The measurements a head plays of a set (those its ring is made of), normalised, as
    bytes for a saved state: a few hundred kilobytes for a typical set. */
juce::MemoryBlock encode (const gyrix::MeasuredSet&);

/** What a saved state keeps of a set: encode()'s bytes as base64 text, made once while the
    set lives, for every instance that plays it. */
juce::String keptText (const std::shared_ptr<const gyrix::MeasuredSet>&);

/** A set from bytes that encode() made: the very set another instance plays if it has the
    same measurements (so a project of many instances of one set holds and prepares it
    once). Null for bytes that are not such a set, or a set that cannot be played (checked
    as a file's is); problem then says why. `distance`: the metres it was measured at, which
    the state keeps beside the bytes (0: not known). */
std::shared_ptr<const gyrix::MeasuredSet> decode (const void* data, size_t size, const std::string& name, std::string& problem, float distance = 0.0f);
/** A set from the text a saved state keeps (keptText()), named `name`: without decoding
    it again when an instance already plays the set that text keeps. Null, with problem
    saying why, as decode(). */
std::shared_ptr<const gyrix::MeasuredSet> fromKeptText (const juce::String& text, const std::string& name, std::string& problem, float distance = 0.0f);
} // namespace headsets
