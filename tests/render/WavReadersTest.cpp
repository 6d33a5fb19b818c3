// The renderer's own PCM WAV reader must give the floats the framework's reader gives, for
// every layout it takes, and leave every other file to the framework.

#include "PcmWavReader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cstring>

namespace
{
constexpr int frames = 3001;

/** Little-endian fields and chunks for WAV files built by hand. */
struct Bytes
{
    juce::MemoryBlock block;
    void u32 (juce::uint32 x) { for (int s = 0; s < 32; s += 8) u8 (x >> s); }
    void u16 (juce::uint32 x) { u8 (x); u8 (x >> 8); }
    void u8 (juce::uint32 x) { const auto b = static_cast<char> (x & 0xff); block.append (&b, 1); }
    void name (const char* n) { block.append (n, 4); }
};

/** A WAV file: optional chunks before the data, the fmt chunk plain or extensible. */
juce::MemoryBlock handMade (int channels, int bits, bool extensible, int validBits, bool listFirst)
{
    Bytes body;
    body.name ("WAVE");
    if (listFirst)
    {
        body.name ("LIST");
        body.u32 (5); // odd: a pad byte follows
        body.name ("INFO");
        body.u8 ('x');
        body.u8 (0);
    }
    body.name ("fmt ");
    body.u32 (extensible ? 40 : 16);
    body.u16 (extensible ? 0xfffe : 1);
    body.u16 (static_cast<juce::uint32> (channels));
    body.u32 (44100);
    body.u32 (static_cast<juce::uint32> (44100 * channels * bits / 8));
    body.u16 (static_cast<juce::uint32> (channels * bits / 8));
    body.u16 (static_cast<juce::uint32> (bits));
    if (extensible)
    {
        body.u16 (22);
        body.u16 (static_cast<juce::uint32> (validBits));
        body.u32 (channels == 2 ? 3 : 4);
        const unsigned char pcm[16] = { 1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };
        body.block.append (pcm, 16);
    }
    body.name ("data");
    body.u32 (static_cast<juce::uint32> (frames * channels * bits / 8));
    juce::Random random (7);
    for (int i = 0; i < frames * channels * bits / 8; ++i)
        body.u8 (static_cast<juce::uint32> (random.nextInt (256)));

    Bytes file;
    file.name ("RIFF");
    file.u32 (static_cast<juce::uint32> (body.block.getSize()));
    file.block.append (body.block.getData(), body.block.getSize());
    return file.block;
}

/** A WAV file as the framework writes it. */
juce::MemoryBlock frameworkMade (int channels, int bits, bool asFloat)
{
    juce::MemoryBlock bytes;
    {
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
            new juce::MemoryOutputStream (bytes, false), 48000.0, static_cast<unsigned> (channels), asFloat ? 32 : bits, {}, 0));
        juce::AudioBuffer<float> audio (channels, frames);
        juce::Random random (3);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < frames; ++i)
                audio.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
        writer->writeFromAudioSampleBuffer (audio, 0, frames);
    }
    return bytes;
}

struct Opened
{
    explicit Opened (const juce::MemoryBlock& bytes)
    {
        file.getFile().replaceWithData (bytes.getData(), bytes.getSize());
        framework.reset (juce::WavAudioFormat().createReaderFor (file.getFile().createInputStream().release(), true));
        if (framework != nullptr)
            ours = PcmWavReader::open (file.getFile(), *framework, framework->lengthInSamples);
    }
    juce::TemporaryFile file { ".wav" };
    std::unique_ptr<juce::AudioFormatReader> framework;
    std::unique_ptr<PcmWavReader> ours;
};

/** Whether both readers give the same bits for a stretch. */
bool sameFloats (Opened& o, juce::int64 start, int n)
{
    const int channels = static_cast<int> (o.framework->numChannels);
    juce::AudioBuffer<float> theirs (channels, std::max (n, 1)), ours (channels, std::max (n, 1));
    theirs.clear();
    ours.clear();
    if (! o.framework->read (theirs.getArrayOfWritePointers(), channels, start, n)
        || ! o.ours->read (ours.getArrayOfWritePointers(), channels, start, n))
        return false;
    for (int ch = 0; ch < channels; ++ch)
        if (std::memcmp (theirs.getReadPointer (ch), ours.getReadPointer (ch), sizeof (float) * static_cast<size_t> (n)) != 0)
            return false;
    return true;
}

/** A file for the table of cases, and what it is. */
struct NamedFile
{
    const char* what;
    juce::MemoryBlock bytes;
};
} // namespace

TEST (PcmWavReader, TheFrameworksFloatsForEveryLayoutItTakes)
{
    const NamedFile cases[] = {
        { "16-bit mono", frameworkMade (1, 16, false) },
        { "16-bit stereo", frameworkMade (2, 16, false) },
        { "24-bit mono", frameworkMade (1, 24, false) },
        { "24-bit stereo", frameworkMade (2, 24, false) },
        { "24-bit stereo, a list chunk of odd length first", handMade (2, 24, false, 24, true) },
        { "24-bit stereo, extensible", handMade (2, 24, true, 24, false) },
        { "16-bit mono, extensible, a list chunk first", handMade (1, 16, true, 16, true) },
    };
    for (const auto& c : cases)
    {
        Opened o (c.bytes);
        ASSERT_NE (o.framework, nullptr) << c.what;
        ASSERT_NE (o.ours, nullptr) << c.what;
        for (const auto& [start, n] : { std::pair<juce::int64, int> { 0, frames }, { 0, 1 }, { 1, 17 }, { 1234, 1000 }, { frames - 1, 1 }, { frames, 0 } })
            EXPECT_TRUE (sameFloats (o, start, n)) << c.what << ", frames " << start << " to " << start + n;

        float* none[] = { nullptr, nullptr };
        float scratch[2][4];
        float* some[] = { scratch[0], scratch[1] };
        EXPECT_FALSE (o.ours->read (some, 1, frames - 1, 2)) << c.what << ": past the end";
        EXPECT_FALSE (o.ours->read (some, 1, -1, 1)) << c.what << ": before the start";
        EXPECT_TRUE (o.ours->read (none, 1, 0, 0)) << c.what;
    }
}

TEST (PcmWavReader, LeavesEveryOtherFileToTheFramework)
{
    const NamedFile cases[] = {
        { "32-bit float", frameworkMade (2, 32, true) },
        { "8-bit", frameworkMade (1, 8, false) },
        { "32-bit whole numbers", frameworkMade (2, 32, false) },
        { "extensible with 20 valid bits of 24", handMade (2, 24, true, 20, false) },
    };
    for (const auto& c : cases)
    {
        Opened o (c.bytes);
        if (o.framework != nullptr)
            EXPECT_EQ (o.ours, nullptr) << c.what;
    }

    // Data shorter than asked for: a file cut in its data.
    auto cut = frameworkMade (2, 24, false);
    cut.setSize (cut.getSize() - 600);
    Opened o (cut);
    ASSERT_NE (o.framework, nullptr);
    EXPECT_EQ (PcmWavReader::open (o.file.getFile(), *o.framework, frames), nullptr) << "claimed frames past the file's end";
    EXPECT_NE (PcmWavReader::open (o.file.getFile(), *o.framework, frames - 100), nullptr) << "the frames that are there";
}
