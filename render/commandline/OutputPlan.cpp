#include "OutputPlan.h"

#include "OutputFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <sys/stat.h>

namespace
{
juce::Result fail (const juce::String& message) { return juce::Result::fail (message); }

} // namespace

bool sameFile (const juce::File& a, const juce::File& b)
{
    struct stat sa {}, sb {};
    if (::stat (a.getFullPathName().toRawUTF8(), &sa) == 0 && ::stat (b.getFullPathName().toRawUTF8(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    std::error_code ea, eb;
    const auto pa = std::filesystem::weakly_canonical (a.getFullPathName().toStdString(), ea);
    const auto pb = std::filesystem::weakly_canonical (b.getFullPathName().toStdString(), eb);
    return ! ea && ! eb && pa == pb;
}

namespace
{
/** The folders an input's name in the output folder begins with: as many of its own
    folders, nearest first, as tell it from every other input of the same name. */
juce::String nameInFolder (const juce::Array<juce::File>& inputs, int which)
{
    const auto& input = inputs[which];
    const auto stem = input.getFileNameWithoutExtension();
    juce::Array<juce::File> same;
    for (const auto& other : inputs)
        if (other.getFileNameWithoutExtension() == stem && other != input)
            same.add (other);
    if (same.isEmpty())
        return stem;
    // The trailing folders of each, until this one's differ from every other's.
    const auto foldersOf = [] (const juce::File& f) {
        juce::StringArray folders;
        for (auto folder = f.getParentDirectory(); folder != folder.getParentDirectory(); folder = folder.getParentDirectory())
            folders.add (folder.getFileName());
        return folders; // nearest first
    };
    const auto own = foldersOf (input);
    for (int depth = 1; depth <= own.size(); ++depth)
    {
        const auto prefix = [depth] (const juce::StringArray& folders) {
            juce::StringArray taken;
            for (int i = std::min (depth, folders.size()); --i >= 0;)
                taken.add (folders[i]);
            return taken.joinIntoString ("-");
        };
        bool distinct = true;
        for (const auto& other : same)
            distinct = distinct && prefix (foldersOf (other)) != prefix (own);
        if (distinct)
            return prefix (own) + "-" + stem;
    }
    return stem; // the same path: refused as one file given twice
}
} // namespace

juce::Result planRenders (const RenderOptions& o, RenderPlan& plan)
{
    if (o.output == standardOutputFile())
    {
        if (o.inputs.size() > 1)
            return fail ("-o - writes one render to standard output: give one input");
        plan.outputs.add (o.output);
        return juce::Result::ok();
    }
    const bool folder = o.inputs.size() > 1 || o.outputIsFolder || o.output.isDirectory();
    if (o.inputs.size() > 1 && ! o.outputIsFolder && ! o.output.exists() && o.output.hasFileExtension ("wav;flac;aif;aiff"))
        return fail ("several inputs render into a folder, and " + o.output.getFullPathName()
                     + " names an audio file; give a folder, e.g. -o " + o.output.getFileNameWithoutExtension() + "/");
    if (folder && o.output.existsAsFile())
        return fail ("cannot write into " + o.output.getFullPathName() + ": it is a file, not a folder");
    if (folder)
        plan.folder = o.output;
    juce::Array<juce::File> inputs;
    for (const auto& input : o.inputs)
        inputs.add (juce::File::getCurrentWorkingDirectory().getChildFile (input));
    for (int i = 0; i < o.inputs.size(); ++i)
    {
        // Inputs of one name from different folders are named with their folders.
        const auto name = o.inputs[i] == "-" ? juce::String ("standard-input") : nameInFolder (inputs, i);
        plan.outputs.add (folder ? o.output.getChildFile (name + ".wav") : o.output);
    }
    return juce::Result::ok();
}

juce::Result checkWritable (const juce::File& output)
{
    const auto path = output.getFullPathName();
    const auto folder = output.getParentDirectory();
    struct stat s {};
    const bool exists = ::stat (path.toRawUTF8(), &s) == 0;
    if (exists && S_ISDIR (s.st_mode))
        return fail ("cannot write " + path + ": it is a folder");
    if (exists && ! S_ISREG (s.st_mode))
        return fail ("cannot write " + path + ": not a regular file (a pipe or a device)");
    struct stat f {};
    if (::stat (folder.getFullPathName().toRawUTF8(), &f) != 0)
        return fail ("cannot write " + path + ": " + (errno == ENOENT ? "no folder " + folder.getFullPathName() : juce::String (std::strerror (errno))));
    if (! S_ISDIR (f.st_mode))
        return fail ("cannot write " + path + ": " + folder.getFullPathName() + " is a file, not a folder");
    // Asked of the system, whose words name the cause: permission, a read-only file system.
    if (::access (folder.getFullPathName().toRawUTF8(), W_OK) != 0 || (exists && ::access (path.toRawUTF8(), W_OK) != 0))
        return fail ("cannot write " + path + ": " + juce::String (std::strerror (errno)));
    return juce::Result::ok();
}

juce::Result checkNoClashes (const std::vector<FileUse>& reads, const std::vector<FileUse>& writes)
{
    const auto named = [] (const FileUse& u) { return u.role + " " + u.file.getFullPathName(); };
    for (size_t w = 0; w < writes.size(); ++w)
    {
        for (const auto& r : reads)
            if (sameFile (writes[w].file, r.file))
                return fail (named (writes[w]) + " would overwrite " + named (r));
        for (size_t other = w + 1; other < writes.size(); ++other)
            if (sameFile (writes[w].file, writes[other].file))
                return fail (named (writes[w]) + " and " + named (writes[other]) + " are the same file");
    }
    return juce::Result::ok();
}
