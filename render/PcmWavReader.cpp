#include "PcmWavReader.h"

#include <cstring>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace
{
juce::uint32 read32 (const unsigned char* p) noexcept { return juce::ByteOrder::littleEndianInt (p); }
juce::uint32 read16 (const unsigned char* p) noexcept { return juce::ByteOrder::littleEndianShort (p); }
bool named (const unsigned char* p, const char* name) noexcept { return std::memcmp (p, name, 4) == 0; }

/** How the framework scales whole numbers to floats: full scale at the top of the int range. */
constexpr float unitPerWhole = 1.0f / static_cast<float> (0x7fffffff);

struct Layout
{
    juce::int64 dataStart = -1;
    int channels = 0, bits = 0;
    juce::uint32 rate = 0;
};

/** The fmt and data chunks of a RIFF WAVE file holding integer PCM. */
Layout pcmLayout (juce::InputStream& in)
{
    Layout layout;
    unsigned char head[48];
    if (in.read (head, 12) != 12 || ! named (head, "RIFF") || ! named (head + 8, "WAVE"))
        return {};
    bool pcm = false;
    for (juce::int64 at = 12;; )
    {
        if (! in.setPosition (at) || in.read (head, 8) != 8)
            return {};
        const juce::int64 length = read32 (head + 4);
        if (named (head, "fmt ") && length >= 16)
        {
            const int wanted = length >= 40 ? 40 : 16;
            if (in.read (head + 8, wanted) != wanted)
                return {};
            const auto tag = read16 (head + 8);
            layout.channels = static_cast<int> (read16 (head + 10));
            layout.rate = read32 (head + 12);
            layout.bits = static_cast<int> (read16 (head + 22));
            const auto blockAlign = static_cast<int> (read16 (head + 20));
            // WAVE_FORMAT_PCM, or WAVE_FORMAT_EXTENSIBLE with every bit valid and the PCM sub-format.
            static const unsigned char pcmGuid[16] = { 1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };
            pcm = (tag == 1 || (tag == 0xfffe && wanted == 40 && static_cast<int> (read16 (head + 26)) == layout.bits
                                && std::memcmp (head + 32, pcmGuid, 16) == 0))
               && blockAlign == layout.channels * layout.bits / 8;
        }
        else if (named (head, "data"))
        {
            layout.dataStart = at + 8;
            break;
        }
        at += 8 + length + (length & 1);
    }
    return pcm ? layout : Layout {};
}
} // namespace

std::unique_ptr<PcmWavReader> PcmWavReader::open (const juce::File& file, juce::AudioFormatReader& framework, juce::int64 frames)
{
    auto in = std::make_unique<juce::FileInputStream> (file);
    if (in->failedToOpen())
        return nullptr;
    const Layout layout = pcmLayout (*in);
    if (layout.dataStart < 0 || (layout.bits != 16 && layout.bits != 24) || layout.channels < 1 || layout.channels > 2
        || layout.channels != static_cast<int> (framework.numChannels) || layout.bits != static_cast<int> (framework.bitsPerSample)
        || framework.usesFloatingPointData || static_cast<double> (layout.rate) != framework.sampleRate
        || frames < 0 || layout.dataStart + frames * layout.channels * (layout.bits / 8) > in->getTotalLength())
        return nullptr;

    std::unique_ptr<PcmWavReader> reader (new PcmWavReader (std::move (in), layout.dataStart, layout.channels, layout.bits / 8, frames));

    // The framework must find the same samples where this reader does: compare the start.
    const int probe = static_cast<int> (std::min<juce::int64> (frames, 256));
    juce::AudioBuffer<float> theirs (layout.channels, std::max (probe, 1)), ours (layout.channels, std::max (probe, 1));
    theirs.clear();
    ours.clear();
    if (probe > 0
        && (! framework.read (theirs.getArrayOfWritePointers(), layout.channels, 0, probe)
            || ! reader->read (ours.getArrayOfWritePointers(), layout.channels, 0, probe)))
        return nullptr;
    for (int ch = 0; ch < layout.channels; ++ch)
        if (std::memcmp (theirs.getReadPointer (ch), ours.getReadPointer (ch), sizeof (float) * static_cast<size_t> (probe)) != 0)
            return nullptr;
    return reader;
}

PcmWavReader::PcmWavReader (std::unique_ptr<juce::FileInputStream> stream, juce::int64 start, int channels, int bytes, juce::int64 frames)
    : in (std::move (stream)), dataStart (start), numChannels (channels), bytesPerSample (bytes), numFrames (frames)
{
}

bool PcmWavReader::read (float* const* channels, int wanted, juce::int64 start, int n)
{
    if (start < 0 || n < 0 || start + n > numFrames || wanted < 1 || wanted > numChannels)
        return false;
    const int frameBytes = numChannels * bytesPerSample;
    // The four bytes ending with a sample's last, its own at the top of a whole number as
    // the framework widens it: the stretch is read from a few bytes before its first sample
    // (the data chunk's size, for the first).
    const int back = 4 - bytesPerSample;
    const auto length = static_cast<size_t> (n) * static_cast<size_t> (frameBytes) + static_cast<size_t> (back);
    if (length > capacity)
    {
        bytes.malloc (length);
        capacity = length;
    }
    if (! in->setPosition (dataStart + start * frameBytes - back)
        || in->read (bytes.get(), static_cast<int> (length)) != static_cast<int> (length))
        return false;
    const unsigned char* const data = bytes.get() + back;
    const juce::uint32 keep = bytesPerSample == 3 ? 0xffffff00u : 0xffff0000u;
    const auto whole = [back, keep] (const unsigned char* sample) {
        juce::uint32 bits;
        std::memcpy (&bits, sample - back, 4);
        return static_cast<int> (juce::ByteOrder::swapIfBigEndian (bits) & keep);
    };
    for (int ch = 0; ch < wanted; ++ch)
    {
        const unsigned char* p = data + ch * bytesPerSample;
        float* const out = channels[ch];
        int i = 0;
#if defined(__SSE2__)
        const __m128 scale = _mm_set1_ps (unitPerWhole);
        for (; i + 4 <= n; i += 4, p += 4 * frameBytes)
        {
            const __m128i w = _mm_setr_epi32 (whole (p), whole (p + frameBytes), whole (p + 2 * frameBytes), whole (p + 3 * frameBytes));
            _mm_storeu_ps (out + i, _mm_mul_ps (_mm_cvtepi32_ps (w), scale));
        }
#endif
        for (; i < n; ++i, p += frameBytes)
            out[i] = static_cast<float> (whole (p)) * unitPerWhole;
    }
    return true;
}
