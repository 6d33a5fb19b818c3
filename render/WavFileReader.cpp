#include "WavFileReader.h"

#include <cstring>

namespace
{
juce::uint32 le16 (const unsigned char* p) noexcept { return juce::ByteOrder::littleEndianShort (p); }
juce::uint32 le32 (const unsigned char* p) noexcept { return juce::ByteOrder::littleEndianInt (p); }
juce::uint64 le64 (const unsigned char* p) noexcept { return juce::ByteOrder::littleEndianInt64 (p); }
bool named (const unsigned char* p, const char* name) noexcept { return std::memcmp (p, name, 4) == 0; }

constexpr juce::uint32 noLength = 0xffffffff; ///< what a program writing to a pipe puts for a length
constexpr int pcm = 1, ieeeFloat = 3, aLaw = 6, muLaw = 7, extensible = 0xfffe;

bool isChunkName (const unsigned char* p) noexcept
{
    for (int i = 0; i < 4; ++i)
        if (p[i] < 0x20 || p[i] > 0x7e)
            return false;
    return true;
}

bool isWellKnownChunk (const unsigned char* p) noexcept
{
    for (const char* name : { "fmt ", "data", "LIST", "fact", "JUNK", "junk", "bext", "cue ", "smpl", "inst", "id3 ", "ID3 ", "PAD ", "iXML", "ds64" })
        if (named (p, name))
            return true;
    return false;
}

/** G.711 to 16-bit linear, as the standard's reference decoders do. */
int muLawToLinear (unsigned char u) noexcept
{
    u = static_cast<unsigned char> (~u);
    int t = ((u & 0x0f) << 3) + 0x84;
    t <<= (u & 0x70) >> 4;
    return (u & 0x80) != 0 ? 0x84 - t : t - 0x84;
}

int aLawToLinear (unsigned char a) noexcept
{
    a ^= 0x55;
    int t = (a & 0x0f) << 4;
    const int segment = (a & 0x70) >> 4;
    if (segment == 0)
        t += 8;
    else
        t = (t + 0x108) << (segment - 1);
    return (a & 0x80) != 0 ? t : -t;
}

/** Walks a stream's chunks, forwards; a stream that can seek is also asked where it ends. */
class ChunkWalk
{
public:
    explicit ChunkWalk (juce::InputStream& s) : in (s), length (s.getTotalLength()) {}

    bool seekable() const noexcept { return length >= 0; }
    juce::int64 fileLength() const noexcept { return length; }

    /** Reads n bytes at a position: any in a file; in a stream, one ahead or a little behind
        (what its buffer still holds). */
    bool readAt (juce::int64 at, void* out, int n)
    {
        return at >= 0 && in.setPosition (at) && in.read (out, n) == n;
    }

    /** Whether the bytes from a position to the end are whole chunks. */
    bool wholeChunksFrom (juce::int64 at)
    {
        unsigned char h[8];
        while (at + 8 <= length)
        {
            if (! readAt (at, h, 8) || ! isChunkName (h))
                return false;
            at += 8 + static_cast<juce::int64> (le32 (h + 4));
            if (at > length)
                return false;
            if ((le32 (h + 4) & 1) != 0 && at < length)
                ++at;
        }
        return at == length;
    }

    juce::InputStream& in;

private:
    const juce::int64 length;
};

void parseFormat (const unsigned char* f, int size, WavLayout& w)
{
    w.encoding = static_cast<int> (le16 (f));
    w.channels = static_cast<int> (le16 (f + 2));
    w.sampleRate = static_cast<double> (le32 (f + 4));
    const int blockAlign = static_cast<int> (le16 (f + 12));
    w.bitsPerSample = static_cast<int> (le16 (f + 14));
    if (w.encoding == extensible && size >= 40)
        w.encoding = static_cast<int> (le16 (f + 24)); // the sub-format's first two bytes are its tag
    w.bytesPerSample = w.channels > 0 ? blockAlign / w.channels : 0;
}
} // namespace

bool WavLayout::isReadable() const noexcept
{
    if (channels < 1 || bytesPerSample < 1)
        return false;
    switch (encoding)
    {
        case pcm: return bytesPerSample >= 1 && bytesPerSample <= 4;
        case ieeeFloat: return bytesPerSample == 4 || bytesPerSample == 8;
        case aLaw:
        case muLaw: return bytesPerSample == 1;
        default: return false;
    }
}

juce::String WavLayout::encodingName() const
{
    const auto tag = " (format 0x" + juce::String::toHexString (encoding).paddedLeft ('0', 4) + ")";
    switch (encoding)
    {
        case pcm: return juce::String (bytesPerSample * 8) + "-bit PCM" + tag;
        case ieeeFloat: return juce::String (bytesPerSample * 8) + "-bit float" + tag;
        case 0x0002: return "Microsoft ADPCM" + tag;
        case 0x0011: return "IMA ADPCM" + tag;
        case 0x0031: return "GSM 6.10" + tag;
        case 0x0050: return "MPEG audio" + tag;
        case 0x0055: return "MP3" + tag;
        case 0x0161:
        case 0x0162:
        case 0x0163: return "Windows Media Audio" + tag;
        case 0x00ff:
        case 0x1610: return "AAC" + tag;
        case 0xf1ac: return "FLAC" + tag;
        default: return "an unknown encoding" + tag;
    }
}

WavLayout readWavLayout (juce::InputStream& stream)
{
    ChunkWalk walk (stream);
    unsigned char head[12];
    if (! walk.readAt (0, head, 12) || ! named (head + 8, "WAVE"))
        return {};
    const bool rf64 = named (head, "RF64") || named (head, "BW64");
    if (! rf64 && ! named (head, "RIFF"))
        return {};

    WavLayout w;
    bool haveFormat = false, oddBefore = false, padNoted = false;
    juce::int64 ds64DataBytes = -1, dataStart = -1, dataBytes = -1, claimed = -1;
    for (juce::int64 at = 12;;)
    {
        unsigned char h[8];
        if (walk.seekable() && at + 8 > walk.fileLength())
            break;
        bool found = walk.readAt (at, h, 8) && isChunkName (h);
        if (oddBefore && ! (found && isWellKnownChunk (h)))
        {
            // Its writer left out the pad byte after an odd-sized chunk: the next begins a byte earlier.
            unsigned char earlier[8];
            if (walk.readAt (at - 1, earlier, 8) && isChunkName (earlier) && (isWellKnownChunk (earlier) || ! found))
            {
                std::memcpy (h, earlier, 8);
                found = true;
                --at;
                if (! padNoted)
                    w.repairs.add ("a chunk of odd length has no pad byte after it");
                padNoted = true;
            }
        }
        if (! found)
            break;
        const juce::uint32 size = le32 (h + 4);
        const juce::int64 bodyStart = at + 8;

        if (named (h, "ds64") && rf64)
        {
            unsigned char d[28];
            if (size >= 28 && walk.readAt (bodyStart, d, 28))
                ds64DataBytes = static_cast<juce::int64> (le64 (d + 8));
        }
        else if (named (h, "fmt ") && size >= 16 && ! haveFormat)
        {
            unsigned char f[40] = {};
            const int wanted = size >= 40 ? 40 : 16;
            if (! walk.readAt (bodyStart, f, wanted))
                break;
            parseFormat (f, wanted, w);
            haveFormat = true;
            if (dataStart >= 0)
                break;
        }
        else if (named (h, "data") && dataStart < 0)
        {
            dataStart = bodyStart;
            const auto remaining = walk.seekable() ? walk.fileLength() - dataStart : -1;
            const juce::int64 declared = rf64 && size == noLength && ds64DataBytes >= 0 ? ds64DataBytes : static_cast<juce::int64> (size);
            if (! rf64 && size == noLength)
            {
                w.repairs.add ("its data length is a placeholder (0xffffffff, as a program writing to a pipe leaves it)");
                dataBytes = remaining;
            }
            else if (declared == 0 && (walk.seekable() ? remaining > 0 && ! walk.wholeChunksFrom (dataStart) : true))
            {
                w.repairs.add ("its data length is 0, as a recording that was never finished leaves it");
                dataBytes = remaining;
            }
            else if (walk.seekable() && declared > remaining)
            {
                dataBytes = remaining; // cut short
                claimed = declared;
            }
            else
            {
                dataBytes = declared;
            }
            if (haveFormat)
                break;
            // The format comes later: look for it past the data, where a file lets us go.
            if (! walk.seekable() || dataBytes != declared)
                break;
            w.repairs.add ("its fmt chunk comes after its data");
        }

        oddBefore = (size & 1) != 0;
        at = bodyStart + size + (oddBefore ? 1 : 0);
    }

    if (! haveFormat || dataStart < 0)
        return {};
    w.dataStart = dataStart;
    w.dataBytes = dataBytes;
    w.claimedBytes = claimed;
    return w;
}

WavFileReader::WavFileReader (std::unique_ptr<juce::InputStream> stream, const WavLayout& l)
    : juce::AudioFormatReader (stream.release(), "WAV file"), layout (l)
{
    sampleRate = layout.sampleRate;
    numChannels = static_cast<unsigned int> (layout.channels);
    const bool floats = layout.encoding == ieeeFloat;
    usesFloatingPointData = floats;
    bitsPerSample = static_cast<unsigned int> (layout.encoding == aLaw || layout.encoding == muLaw ? 16 : layout.bytesPerSample * 8);
    const auto frameBytes = static_cast<juce::int64> (layout.channels * layout.bytesPerSample);
    lengthInSamples = layout.dataBytes >= 0 && frameBytes > 0 ? layout.dataBytes / frameBytes : std::numeric_limits<juce::int64>::max();
}

bool WavFileReader::readSamples (int* const* dest, int numDest, int offset, juce::int64 start, int numSamples)
{
    const int frameBytes = layout.channels * layout.bytesPerSample;
    const bool streamed = input->getTotalLength() < 0;
    // What the data holds of the frames asked for; the rest is silence.
    int available = numSamples;
    clearSamplesBeyondAvailableLength (dest, numDest, offset, start, available, lengthInSamples);
    if (endedAt >= 0)
        clearSamplesBeyondAvailableLength (dest, numDest, offset, start, available, endedAt);
    if (available <= 0)
        return true;

    const auto bytes = static_cast<size_t> (available) * static_cast<size_t> (frameBytes);
    if (bytes > capacity)
    {
        buffer.malloc (bytes);
        capacity = bytes;
    }
    const auto from = layout.dataStart + start * frameBytes;
    if ((streamed && from < input->getPosition()) || ! input->setPosition (from))
        return false;
    const int got = input->read (buffer.get(), static_cast<int> (bytes));
    const int whole = got / frameBytes;
    if (whole < available)
    {
        if (! input->isExhausted())
            return false; // a read error (or a wait for a pipe cancelled), not the end
        if (streamed)
            endedAt = start + whole;
        for (int ch = 0; ch < numDest; ++ch)
            if (dest[ch] != nullptr)
                std::fill (dest[ch] + offset + whole, dest[ch] + offset + available, 0);
    }
    convert (buffer.get(), dest, numDest, offset, whole);
    return true;
}

void WavFileReader::convert (const unsigned char* bytes, int* const* dest, int numDest, int offset, int frames) const noexcept
{
    const int width = layout.bytesPerSample, frameBytes = layout.channels * width;
    for (int ch = 0; ch < std::min (numDest, layout.channels); ++ch)
    {
        int* out = dest[ch];
        if (out == nullptr)
            continue;
        out += offset;
        const unsigned char* p = bytes + ch * width;
        for (int i = 0; i < frames; ++i, p += frameBytes)
        {
            // The framework's values: whole numbers at the top of an int, floats as they are.
            int v = 0;
            if (layout.encoding == pcm)
            {
                switch (width)
                {
                    case 1: v = static_cast<int> (static_cast<juce::uint32> (p[0] - 128) << 24); break;
                    case 2: v = static_cast<int> (le16 (p) << 16); break;
                    case 3: v = static_cast<int> ((static_cast<juce::uint32> (p[0]) << 8) | (static_cast<juce::uint32> (p[1]) << 16)
                                                  | (static_cast<juce::uint32> (p[2]) << 24)); break;
                    default: v = static_cast<int> (le32 (p)); break;
                }
            }
            else if (layout.encoding == ieeeFloat)
            {
                float f;
                if (width == 4)
                {
                    const auto bits = le32 (p);
                    std::memcpy (&f, &bits, 4);
                }
                else
                {
                    const auto bits = le64 (p);
                    double d;
                    std::memcpy (&d, &bits, 8);
                    f = static_cast<float> (d);
                }
                std::memcpy (&v, &f, 4);
            }
            else
            {
                v = static_cast<int> (static_cast<juce::uint32> (layout.encoding == muLaw ? muLawToLinear (p[0]) : aLawToLinear (p[0])) << 16);
            }
            out[i] = v;
        }
    }
}
