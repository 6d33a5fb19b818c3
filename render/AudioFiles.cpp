/*
 * Opens audio inputs and writes stereo results. An input's container is judged by its first bytes;
 * a matching reader is then set up, and the frames its data holds are worked out apart from those
 * its header claims. An output's format follows the file extension, and its samples go either to
 * the PCM WAV writer or to a framework writer. The calls on an output run constructor, write() as
 * often as needed, then commit(), which finishes the header before the file is moved into place.
 */
#include "AudioFiles.h"

#include "FixedPointSamples.h"
#include "SourceStream.h"

#include <FLAC/stream_decoder.h>

#include <cstring>

namespace
{
constexpr double lowestRate = 1000.0, highestRate = 768000.0;

/** The frames a WAV or AIFF file's data holds: its data chunk as far as the file goes. */
juce::int64 framesOnDisk (juce::AudioFormat& format, const juce::File& file, juce::int64 claimed)
{
    // A mapped reader maps no further than the file's end, and reports what it mapped.
    std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped (format.createMemoryMappedReader (file));
    // Without a mapped reader the header's claim stands unchecked. With one, a claim of 1000
    // frames over data for 600 gives 600, and a failed mapping counts as no frames.
    if (mapped == nullptr)
        return claimed;
    return mapped->mapEntireFile() ? std::min (claimed, mapped->getMappedSection().getEnd()) : 0;
}

/** The frames a FLAC file decodes to: one past the last sample the decoder can seek to. */
juce::int64 framesDecodable (const juce::File& file, juce::int64 claimed)
{
    if (claimed <= 0)
        return claimed;

    std::unique_ptr<FLAC__StreamDecoder, decltype (&FLAC__stream_decoder_delete)> decoder (FLAC__stream_decoder_new(),
                                                                                           FLAC__stream_decoder_delete);
    // The decoder will not start without a write and an error callback; the probes below need just
    // the outcome of each seek.
    const auto discard = [] (const FLAC__StreamDecoder*, const FLAC__Frame*, const FLAC__int32* const[], void*) {
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    };
    const auto ignore = [] (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {};
    if (decoder == nullptr
        || FLAC__stream_decoder_init_file (decoder.get(), file.getFullPathName().toRawUTF8(), discard, nullptr, ignore, nullptr)
               != FLAC__STREAM_DECODER_INIT_STATUS_OK
        || ! FLAC__stream_decoder_process_until_end_of_metadata (decoder.get()))
        return claimed; // the framework's reader opened it; let it have its say

    const auto reaches = [&decoder] (juce::int64 sample) {
        if (FLAC__stream_decoder_seek_absolute (decoder.get(), static_cast<FLAC__uint64> (sample)))
            return true;
        FLAC__stream_decoder_flush (decoder.get()); // required after a failed seek
        return false;
    };
    if (reaches (claimed - 1))
        return claimed;

    // Halves the gap between good, a sample that was reached (or -1), and bad, one that was not,
    // on the footing that nothing past a cut can be reached. With 8 frames claimed and 5 present,
    // 7 fails, 3 is reached, 5 fails, 4 is reached, and the result is 5. If no probe succeeds it
    // is 0.
    juce::int64 good = -1, bad = claimed - 1;
    while (bad - good > 1)
    {
        const auto middle = good + (bad - good) / 2;
        (reaches (middle) ? good : bad) = middle;
    }
    return good + 1;
}
} // namespace

namespace
{
enum class Container { unknown, wav, flac, aiff };

/** What a file holds, by its first bytes, whatever its extension says. */
Container containerOf (const unsigned char* magic, int length)
{
    const auto is = [magic, length] (int at, const char* name) { return length >= at + 4 && std::memcmp (magic + at, name, 4) == 0; };
    if ((is (0, "RIFF") || is (0, "RF64") || is (0, "BW64")) && is (8, "WAVE"))
        return Container::wav;
    // An ID3 tag can stand before the FLAC marker, so a tagged file goes to the FLAC reader, whose
    // open() decides whether it is one.
    if (is (0, "fLaC") || (length >= 3 && std::memcmp (magic, "ID3", 3) == 0))
        return Container::flac;
    if (is (0, "FORM") && (is (8, "AIFF") || is (8, "AIFC")))
        return Container::aiff;
    return Container::unknown;
}
} // namespace

// Callers must pass an empty problem: the check at the end drops the reader whenever it holds
// text. On failure the returned input has no reader, so that is the test for success.
AudioInput openInput (const juce::File& file, juce::String& problem)
{
    AudioInput input;
    const auto name = describeInput (file);
    juce::String why;
    auto opened = file == standardInputFile() ? SourceStream::standardInput() : SourceStream::open (file, why);
    if (opened == nullptr)
    {
        problem = "cannot read " + name + ": " + why;
        return input;
    }
    // A plain pointer, because ownership moves into stream below; it is valid while stream holds
    // the source, which covers the checks after the first read.
    auto* source = opened.get();
    const bool seekable = source->isSeekable();
    input.readOnce = ! seekable || file == standardInputFile(); // standard input is opened once, whatever it is
    // A pipe is read once: a buffer lets the header be looked at twice.
    std::unique_ptr<juce::InputStream> stream;
    if (seekable)
        stream = std::move (opened);
    else
        stream = std::make_unique<juce::BufferedInputStream> (opened.release(), 1 << 16, true);

    unsigned char magic[12] = {};
    const int got = stream->read (magic, sizeof magic);
    // Goes back so the reader sees the header from its first byte. On a pipe this works because
    // those 12 bytes are still in the 64 KiB buffer.
    stream->setPosition (0);
    // Cancelling is tested first: an interrupted read can also leave magic short, and would
    // otherwise be reported as a read error or an unreadable file.
    if (source->wasCancelled())
    {
        problem = "interrupted while waiting for " + name;
        return input;
    }
    if (got < static_cast<int> (sizeof magic) && source->error().isNotEmpty())
    {
        problem = "cannot read " + name + ": " + source->error();
        return input;
    }

    const auto unreadable = "cannot read " + name + ": not a readable WAV, AIFF or FLAC file";
    switch (containerOf (magic, got))
    {
        case Container::wav:
        {
            const auto layout = readWavLayout (*stream);
            if (layout.dataStart < 0)
            {
                problem = unreadable;
                return input;
            }
            if (layout.channels < 1 || layout.channels > 2)
            {
                problem = name + " has " + juce::String (layout.channels) + " channels; Spindrella takes mono or stereo";
                return input;
            }
            if (! layout.isReadable())
            {
                problem = name + " is a WAV file in " + layout.encodingName() + ", which Spindrella cannot read; convert it to PCM or float";
                return input;
            }
            // Whole frames count and a leftover part is dropped: stereo 24-bit takes 6 bytes a
            // frame, so 6004 bytes hold 1000 frames. The lower bound of 1 keeps the division
            // valid.
            const auto frameBytes = static_cast<juce::int64> (std::max (1, layout.channels * layout.bytesPerSample));
            input.frames = layout.dataBytes >= 0 ? layout.dataBytes / frameBytes : -1;
            input.claimed = layout.claimedBytes >= 0 ? layout.claimedBytes / frameBytes : input.frames;
            input.repairs = layout.repairs;
            auto reader = std::make_unique<WavFileReader> (std::move (stream), layout);
            input.wav = reader.get();
            input.reader = std::move (reader);
            // The fast reader is given input.reader, so that must be set first. If it comes back
            // null, read() uses input.reader instead.
            if (seekable)
                input.pcm = PcmWavReader::open (file, layout, *input.reader, input.frames);
            break;
        }
        case Container::flac:
        {
            auto reader = FlacFileReader::open (std::move (stream));
            if (reader == nullptr)
            {
                problem = unreadable;
                return input;
            }
            // The largest int64 marks an unknown length. Then, as on a pipe, frames is -1 and the
            // input is read until it ends; otherwise a separate decoder probes the file.
            const bool lengthKnown = reader->lengthInSamples != std::numeric_limits<juce::int64>::max();
            input.claimed = lengthKnown ? reader->lengthInSamples : -1;
            input.frames = seekable && lengthKnown ? framesDecodable (file, input.claimed) : -1;
            input.flac = reader.get();
            input.reader = std::move (reader);
            break;
        }
        case Container::aiff:
        {
            if (! seekable)
            {
                problem = "cannot read " + name + ": an AIFF file cannot be read from a pipe (its header may follow its data); give WAV or FLAC";
                return input;
            }
            juce::AiffAudioFormat aiff;
            // Passing true makes the format delete the stream if it cannot open it, so releasing
            // it here leaks nothing either way.
            input.reader.reset (aiff.createReaderFor (stream.release(), true));
            if (input.reader == nullptr)
            {
                problem = unreadable;
                return input;
            }
            input.claimed = input.reader->lengthInSamples;
            input.frames = framesOnDisk (aiff, file, input.claimed);
            break;
        }
        case Container::unknown:
            problem = unreadable;
            return input;
    }

    const auto& reader = *input.reader;
    // WAV channels were already checked from the layout, so this test matters for FLAC and AIFF.
    if (reader.numChannels < 1 || reader.numChannels > 2)
        problem = name + " has " + juce::String (reader.numChannels) + " channels; Spindrella takes mono or stereo";
    else if (! (reader.sampleRate >= lowestRate && reader.sampleRate <= highestRate))
        problem = name + " is at " + juce::String (reader.sampleRate) + " Hz; Spindrella runs from 1 kHz to 768 kHz";
    if (problem.isNotEmpty())
    {
        // wav and flac point at the object reader owns, so they are cleared along with it and no
        // caller is left with a dangling pointer.
        input.pcm.reset();
        input.wav = nullptr;
        input.flac = nullptr;
        input.reader.reset();
    }
    return input;
}

int AudioInput::read (float* const* channels, int numChannels, juce::int64 start, int n)
{
    if (pcm != nullptr)
        return pcm->read (channels, numChannels, start, n) ? n : -1;
    if (reader == nullptr || ! reader->read (channels, numChannels, start, n))
        return -1;
    // A stream that ended within these frames gave silence past its end.
    const auto end = wav != nullptr ? wav->framesBeforeEnd() : flac != nullptr ? flac->framesBeforeEnd() : -1;
    // With the end at 1000, asking for 512 frames from 900 gives 100, and from 1200 gives 0. A
    // negative end sets no limit, as for AIFF.
    return end >= 0 ? static_cast<int> (std::clamp<juce::int64> (end - start, 0, n)) : n;
}

juce::StringArray AudioInput::damage() const
{
    return flac != nullptr ? flac->damage() : juce::StringArray();
}

namespace
{
std::unique_ptr<juce::AudioFormat> formatFor (const juce::File& file)
{
    if (file.hasFileExtension ("wav"))
        return std::make_unique<juce::WavAudioFormat>();
    if (file.hasFileExtension ("flac"))
        return std::make_unique<juce::FlacAudioFormat>();
    if (file.hasFileExtension ("aif;aiff"))
        return std::make_unique<juce::AiffAudioFormat>();
    return nullptr;
}
} // namespace

juce::Result checkOutputFormat (const juce::File& file, bool floatOutput)
{
    const auto format = formatFor (file);
    if (format == nullptr)
        return juce::Result::fail ("cannot write " + file.getFullPathName() + ": the extension names no format it writes (.wav, .flac, .aif, .aiff)");
    if (floatOutput && ! format->getPossibleBitDepths().contains (32))
        return juce::Result::fail ("cannot write " + file.getFullPathName() + " as 32-bit float: " + format->getFormatName()
                                   + " holds no float; write .wav for --float");
    return juce::Result::ok();
}

AudioOutput::AudioOutput (const juce::File& target, double sampleRate, bool floatOutput, juce::int64 frames)
    : file (target == standardOutputFile() ? juce::File() : target), toStandardOutput (target == standardOutputFile()), fixedPoint (! floatOutput)
{
    if (toStandardOutput)
    {
        // A WAV stream: its header up front, with placeholders when the length is unknown.
        stream = standardOutputStream();
        wav = std::make_unique<PcmWavWriter> (*stream, sampleRate, frames, floatOutput);
        return;
    }
    const auto format = formatFor (target);
    if (! file.openedOk() || format == nullptr)
        return;
    stream = file.createStream();
    // The faster writer serves 24-bit WAV of a length it can hold. It refers to *stream, so the
    // stream stays in the member instead of being released.
    if (fixedPoint && dynamic_cast<juce::WavAudioFormat*> (format.get()) != nullptr && PcmWavWriter::holds (frames))
    {
        wav = std::make_unique<PcmWavWriter> (*stream, sampleRate);
        return;
    }
    writer.reset (format->createWriterFor (stream.get(), sampleRate, 2, floatOutput ? 32 : 24, {}, 0));
    if (writer != nullptr)
        stream.release(); // the writer owns it now
}

bool AudioOutput::write (const juce::AudioBuffer<float>& audio, int start, int numSamples)
{
    if (wav != nullptr)
        return wav->write (audio.getReadPointer (0, start), audio.getReadPointer (1, start), numSamples, clipped);
    if (writer == nullptr)
        return false;
    if (numSamples == 0)
        return true;
    return fixedPoint ? writeFixedPoint (audio, start, numSamples) : writer->writeFromAudioSampleBuffer (audio, start, numSamples);
}

bool AudioOutput::writeFixedPoint (const juce::AudioBuffer<float>& audio, int start, int numSamples)
{
    // The framework's writer converts floats one at a time (a measured hot spot of a render);
    // this is its conversion to whole numbers, two at a time, counting clips on the way.
    constexpr int piece = 4096;
    const int channels = std::min (audio.getNumChannels(), 2); // the writer takes two
    // Room for one column of 4096 per channel: the first starts at 0, the second at 4096. Later
    // calls with as many channels allocate nothing.
    scratch.resize (static_cast<size_t> (channels * piece));
    // The writer's channel list ends with a null pointer, hence a third entry that is never set.
    const int* columns[3] = {};
    for (int done = 0; done < numSamples; done += piece)
    {
        const int n = std::min (piece, numSamples - done);
        for (int ch = 0; ch < channels; ++ch)
        {
            int* const out = scratch.data() + ch * piece;
            clipped += toFixedPoint (audio.getReadPointer (ch, start + done), out, n);
            columns[ch] = out;
        }
        if (! writer->write (columns, n))
            return false;
    }
    return true;
}

// Works once: it drops the writer, so a second call returns false, as does write() after it.
bool AudioOutput::commit()
{
    if (wav != nullptr)
    {
        // If finish() fails, the target is left alone. wav goes before the stream it writes to,
        // and the stream goes before the file is moved.
        const bool finished = wav->finish();
        wav.reset();
        stream.reset();
        return finished && (toStandardOutput || file.commit());
    }
    if (writer == nullptr)
        return false;
    writer.reset(); // writes the header's final lengths
    return file.commit();
}
