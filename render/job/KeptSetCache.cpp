#include "KeptSetCache.h"

#include "KeptSet.h"
#include "OutputFile.h"
#include "SofaFile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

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

namespace
{
/** An entry: the key it was kept under, then what is kept. Its name is a hash of the key. */
juce::File entryFor (const std::string& key, const char* extension)
{
    return keptSetFolder().getChildFile (juce::String::toHexString (static_cast<juce::int64> (juce::String (key).hashCode64())) + extension);
}

/** A temporary entry untouched since a minute before this run began was left by a run
    killed while it wrote: a write takes milliseconds, and a run beside this one may be
    writing a younger one. */
const auto abandonedBefore = juce::Time::getCurrentTime() - juce::RelativeTime::minutes (1);

/** The checksum an entry ends with: of everything before it. */
juce::uint32 checksumOf (const void* bytes, size_t size)
{
    return static_cast<juce::uint32> (::crc32_z (::crc32_z (0, nullptr, 0), static_cast<const Bytef*> (bytes), size));
}

/** What an entry keeps under exactly this key; empty when it keeps nothing under it. Only
    a regular file of a bounded size is read (never followed into a device or a FIFO, never
    waited on), and only one whose checksum holds. */
juce::MemoryBlock readEntry (const juce::File& entry, const std::string& key)
{
    const int fd = ::open (entry.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    juce::MemoryBlock bytes;
    struct stat s {};
    if (::fstat (fd, &s) == 0 && S_ISREG (s.st_mode) && s.st_size > static_cast<off_t> (key.size() + 4) && s.st_size <= largestEntry)
    {
        bytes.setSize (static_cast<size_t> (s.st_size));
        size_t got = 0;
        for (ssize_t n = 1; got < bytes.getSize() && n > 0;)
            if ((n = ::read (fd, static_cast<char*> (bytes.getData()) + got, bytes.getSize() - got)) > 0)
                got += static_cast<size_t> (n);
        if (got != bytes.getSize())
            bytes.reset();
    }
    ::close (fd);
    if (bytes.isEmpty())
        return {};
    const auto body = bytes.getSize() - 4;
    juce::uint32 stored;
    std::memcpy (&stored, static_cast<const char*> (bytes.getData()) + body, 4);
    if (juce::ByteOrder::swapIfBigEndian (stored) != checksumOf (bytes.getData(), body) || std::memcmp (bytes.getData(), key.data(), key.size()) != 0)
        return {};
    bytes.setSize (body);
    bytes.removeSection (0, key.size());
    return bytes;
}

/** Temporary entries that a run before this one left (killed while it wrote) go. */
void clearAbandonedEntries (const juce::File& folder)
{
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, ".*.part-*"))
        if (f.getLastModificationTime() < abandonedBefore)
            f.deleteFile();
}

/** Written whole under another name, checked to its last byte and made durable, then
    renamed: a render beside this one reads the old entry or the new, and a full disk costs
    the entry, never a cut one in its place. The least recently written entries past the
    most kept go. An entry larger than readEntry() reads is not written: it would be written
    on every run and never read. */
void writeEntry (const juce::File& entry, const std::string& key, const std::vector<unsigned char>& kept)
{
    if (static_cast<juce::int64> (key.size() + kept.size() + 4) > largestEntry)
        return;
    auto bytes = std::vector<unsigned char> (key.begin(), key.end());
    bytes.insert (bytes.end(), kept.begin(), kept.end());
    const auto checksum = juce::ByteOrder::swapIfBigEndian (checksumOf (bytes.data(), bytes.size()));
    const auto* checksumBytes = reinterpret_cast<const unsigned char*> (&checksum);
    bytes.insert (bytes.end(), checksumBytes, checksumBytes + 4);
    const auto folder = entry.getParentDirectory();
    if (! folder.createDirectory())
        return;
    clearAbandonedEntries (folder);
    OutputFile file (entry, false);
    if (! file.openedOk() || ! file.createStream()->write (bytes.data(), bytes.size()) || ! file.commit (true))
        return;
    auto entries = folder.findChildFiles (juce::File::findFiles, false, "*.sphs;*.sprg;*.spsp");
    std::sort (entries.begin(), entries.end(), [] (const juce::File& a, const juce::File& b) {
        return a.getLastModificationTime() > b.getLastModificationTime();
    });
    for (int i = mostEntries; i < entries.size(); ++i)
        entries.getReference (i).deleteFile();
}

/** The key of what is made of a kept set at a rate: "ring" or "sphere". */
std::string keyAt (const std::string& keptAs, const char* what, double rate)
{
    std::uint64_t bits;
    std::memcpy (&bits, &rate, sizeof bits);
    return keptAs + what + " at " + juce::String::toHexString (static_cast<juce::int64> (bits)).toStdString() + "\n";
}

/** Once per run: the renders of many files at one rate share what is made at it. */
bool firstToKeep (const std::string& key)
{
    static std::mutex mutex;
    static std::set<std::string> kept;
    const std::lock_guard<std::mutex> lock (mutex);
    return kept.insert (key).second;
}
} // namespace

std::shared_ptr<const gyrix::MeasuredSet> readSetKeptBetweenRuns (const juce::File& sofa, std::string& problem, std::string* keptAs)
{
    const auto path = sofa.getFullPathName().toStdString();
    static const juce::String build = buildId();
    const auto identity = identityOf (sofa); // before the file is read: a change while it is read misses next time
    if (keptAs != nullptr)
        keptAs->clear();
    if (keptSetFolder() == juce::File() || build.isEmpty() || identity.isEmpty())
        return gyrix::readSofaFile (path, problem);

    const auto key = (identity + "\n" + build + "\n").toStdString();
    const auto entry = entryFor (key, ".sphs");
    const auto kept = readEntry (entry, key);
    std::string why;
    auto set = kept.isEmpty() ? nullptr : gyrix::setFromKeptBytes (kept.getData(), kept.getSize(), sofa.getFileName().toStdString(), why);
    if (set == nullptr)
    {
        set = gyrix::readSofaFile (path, problem);
        if (set == nullptr)
            return set;
        writeEntry (entry, key, gyrix::keptSetBytes (*set));
    }
    if (keptAs != nullptr)
        *keptAs = key;
    return set;
}

namespace
{
/** What is made of a kept set at a rate (a ring, a sphere), read back if it is kept. */
template <typename Made>
std::optional<Made> readMade (const std::string& keptAs, const char* what, const char* extension, double rate,
                              std::optional<Made> (*fromBytes) (const void*, std::size_t))
{
    if (keptAs.empty())
        return std::nullopt;
    const auto key = keyAt (keptAs, what, rate);
    const auto kept = readEntry (entryFor (key, extension), key);
    auto made = kept.isEmpty() ? std::nullopt : fromBytes (kept.getData(), kept.getSize());
    return made.has_value() && made->sampleRate == rate ? made : std::nullopt;
}

/** ...and kept, once per run, for the runs after this one. */
template <typename Made>
void keepMade (const std::string& keptAs, const char* what, const char* extension, const Made& made,
               std::vector<unsigned char> (*toBytes) (const Made&))
{
    const auto key = keyAt (keptAs, what, made.sampleRate);
    if (! keptAs.empty() && firstToKeep (key))
        writeEntry (entryFor (key, extension), key, toBytes (made));
}
} // namespace

std::optional<gyrix::ResponseRing> readRingKeptBetweenRuns (const std::string& keptAs, double rate)
{
    return readMade (keptAs, "ring", ".sprg", rate, gyrix::ringFromKeptBytes);
}

void keepRingBetweenRuns (const std::string& keptAs, const gyrix::ResponseRing& ring)
{
    keepMade (keptAs, "ring", ".sprg", ring, gyrix::keptRingBytes);
}

std::optional<gyrix::ResponseSphere> readSphereKeptBetweenRuns (const std::string& keptAs, double rate)
{
    return readMade (keptAs, "sphere", ".spsp", rate, gyrix::sphereFromKeptBytes);
}

void keepSphereBetweenRuns (const std::string& keptAs, const gyrix::ResponseSphere& sphere)
{
    if (sphere.size() > 0)
        keepMade (keptAs, "sphere", ".spsp", sphere, gyrix::keptSphereBytes);
}
