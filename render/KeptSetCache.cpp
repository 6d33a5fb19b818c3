#include "KeptSetCache.h"

#include "KeptSet.h"
#include "SofaFile.h"

#include <algorithm>
#include <cstring>
#include <elf.h>
#include <link.h>
#include <sys/stat.h>

namespace
{
/** More than any entry holds: a larger file in the folder is not one. */
constexpr juce::int64 largestEntry = 64 << 20;
/** Entries kept: past this, the least recently written go (those of files changed since, or of earlier builds). */
constexpr int mostEntries = 32;

/** The running program's build ID (the linker's hash of its code), as hex; empty when it has none. */
juce::String buildId()
{
    juce::String id;
    dl_iterate_phdr (
        [] (dl_phdr_info* info, size_t, void* out) -> int {
            // The program itself comes first.
            for (int h = 0; h < info->dlpi_phnum; ++h)
            {
                const auto& header = info->dlpi_phdr[h];
                if (header.p_type != PT_NOTE)
                    continue;
                const auto* at = reinterpret_cast<const unsigned char*> (info->dlpi_addr + header.p_vaddr);
                const auto* end = at + header.p_memsz;
                while (at + sizeof (ElfW (Nhdr)) <= end)
                {
                    const auto* note = reinterpret_cast<const ElfW (Nhdr)*> (at);
                    const auto* name = at + sizeof (ElfW (Nhdr));
                    const auto* desc = name + ((note->n_namesz + 3) & ~3u);
                    if (desc + note->n_descsz > end)
                        break;
                    if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 && std::memcmp (name, "GNU", 4) == 0)
                    {
                        *static_cast<juce::String*> (out) = juce::String::toHexString (desc, static_cast<int> (note->n_descsz), 0);
                        return 1;
                    }
                    at = desc + ((note->n_descsz + 3) & ~3u);
                }
            }
            return 1;
        },
        &id);
    return id;
}

/** What tells one version of a regular file from another, without reading it: its path,
    device, inode, size and times to the nanosecond (the change time, which nothing but a
    change sets, included); empty for anything but a regular file. */
juce::String identityOf (const juce::File& file)
{
    struct stat s {};
    if (::stat (file.getFullPathName().toRawUTF8(), &s) != 0 || ! S_ISREG (s.st_mode))
        return {};
    return file.getFullPathName() + "\n" + juce::String (static_cast<juce::uint64> (s.st_dev)) + " " + juce::String (static_cast<juce::uint64> (s.st_ino))
           + " " + juce::String (static_cast<juce::int64> (s.st_size)) + " " + juce::String (static_cast<juce::int64> (s.st_mtim.tv_sec)) + "."
           + juce::String (s.st_mtim.tv_nsec) + " " + juce::String (static_cast<juce::int64> (s.st_ctim.tv_sec)) + "." + juce::String (s.st_ctim.tv_nsec);
}
} // namespace

juce::File keptSetFolder()
{
    // XDG: a relative path is to be ignored.
    auto base = juce::SystemStats::getEnvironmentVariable ("XDG_CACHE_HOME", {});
    if (! juce::File::isAbsolutePath (base))
    {
        const auto home = juce::SystemStats::getEnvironmentVariable ("HOME", {});
        if (! juce::File::isAbsolutePath (home))
            return {};
        base = home + "/.cache";
    }
    return juce::File (base).getChildFile ("spindrella").getChildFile ("sets");
}

std::shared_ptr<const gyrix::MeasuredSet> readSetKeptBetweenRuns (const juce::File& sofa, std::string& problem)
{
    const auto path = sofa.getFullPathName().toStdString();
    const auto folder = keptSetFolder();
    static const juce::String build = buildId();
    const auto identity = identityOf (sofa); // before the file is read: a change while it is read misses next time
    if (folder == juce::File() || build.isEmpty() || identity.isEmpty())
        return gyrix::readSofaFile (path, problem);

    // An entry: the key it was kept under, then the kept set. The name is a hash of the key.
    const auto key = (identity + "\n" + build + "\n").toStdString();
    const auto entry = folder.getChildFile (juce::String::toHexString (static_cast<juce::int64> (juce::String (key).hashCode64())) + ".sphs");
    const auto keyBytes = key.size();
    if (entry.getSize() <= largestEntry)
    {
        juce::MemoryBlock bytes;
        std::string why;
        if (entry.loadFileAsData (bytes) && bytes.getSize() > keyBytes && std::memcmp (bytes.getData(), key.data(), keyBytes) == 0)
            if (auto set = gyrix::setFromKeptBytes (static_cast<const char*> (bytes.getData()) + keyBytes, bytes.getSize() - keyBytes,
                                                    sofa.getFileName().toStdString(), why))
                return set;
    }

    auto set = gyrix::readSofaFile (path, problem);
    if (set == nullptr)
        return set;
    // Written whole under another name, then renamed: a render beside this one reads the old entry or the new.
    auto bytes = std::vector<unsigned char> (key.begin(), key.end());
    const auto kept = gyrix::keptSetBytes (*set);
    bytes.insert (bytes.end(), kept.begin(), kept.end());
    if (folder.createDirectory())
    {
        juce::TemporaryFile temporary (entry);
        if (temporary.getFile().replaceWithData (bytes.data(), bytes.size()) && temporary.overwriteTargetFileWithTemporary())
        {
            auto entries = folder.findChildFiles (juce::File::findFiles, false, "*.sphs");
            std::sort (entries.begin(), entries.end(), [] (const juce::File& a, const juce::File& b) {
                return a.getLastModificationTime() > b.getLastModificationTime();
            });
            for (int i = mostEntries; i < entries.size(); ++i)
                entries.getReference (i).deleteFile();
        }
    }
    return set;
}
