#pragma once

#include "RenderOptions.h"

#include <vector>

/** A file the tool reads or writes, and what for, as a message names it. */
struct FileUse
{
    juce::File file;
    juce::String role; ///< e.g. "the input", "--plot"
};

/** Where the renders go. */
struct RenderPlan
{
    juce::Array<juce::File> outputs; ///< one per input
    juce::File folder;               ///< the output folder, made if need be; none for one output file
};

/** Where each input's render goes: the output itself, or a WAV file named after the input
    in the output folder (inputs of one name from different folders named with as many of
    their folders as tell them apart: drums/a/kick.wav is a-kick.wav). The output is a
    folder when there are several inputs, when it is one already, or when it ends in a slash. */
juce::Result planRenders (const RenderOptions&, RenderPlan&);

/** Checks that a file can be written at this path: its folder exists and is writable, and
    the path is not a folder, a pipe or a device. */
juce::Result checkWritable (const juce::File&);

/** Whether two paths name the same file: by device and inode when both exist, otherwise by
    the path with every link in its existing part resolved. */
bool sameFile (const juce::File&, const juce::File&);

/** Checks that no file written is a file read or another file written: the same file
    after resolving links, hard links included. The message names both. */
juce::Result checkNoClashes (const std::vector<FileUse>& reads, const std::vector<FileUse>& writes);
