#include "AudioFiles.h"

#include "AiffHeader.h"
#include "FixedPointSamples.h"
#include "CancelSignal.h"
#include "SourceStream.h"
#include "WavHeader.h"

#include <cstring>

namespace
{
constexpr double lowestRate = 1000.0, highestRate = 768000.0;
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
    if (is (0, "fLaC") || (length >= 3 && std::memcmp (magic, "ID3", 3) == 0))
        return Container::flac;
    // A FLAC frame's sync code: a capture of a live stream, begun at a frame.
    if (length >= 2 && magic[0] == 0xff && (magic[1] == 0xf8 || magic[1] == 0xf9))
        return Container::flac;
    if (is (0, "FORM") && (is (8, "AIFF") || is (8, "AIFC")))
        return Container::aiff;
    return Container::unknown;
}
} // namespace

namespace
{
/** Opens an uncompressed WAV or AIFF file by its layout, or says why it cannot. */
bool openLaidOut (AudioInput& input, std::unique_ptr<juce::InputStream> stream, const SampleLayout& layout, const juce::File& file,
                  bool seekable, const juce::String& name, juce::String& problem)
{
    if (! layout.found())
    {
        problem = "cannot read " + name + ": not a readable WAV, AIFF or FLAC file";
        return false;
    }
    if (layout.channels < 1 || layout.channels > 2)
    {
        problem = name + " has " + juce::String (layout.channels) + " channels; Spindrella takes mono or stereo";
        return false;
    }
    if (layout.coding == SampleCoding::unknown)
    {
        problem = name + " is " + layout.container + " in " + layout.encodingName + ", which Spindrella cannot read; convert it to PCM or float";
        return false;
    }
    if (! layout.isReadable())
    {
        problem = "cannot read " + name + ": " + layout.fault;
        return false;
    }
    const auto frameBytes = static_cast<juce::int64> (layout.frameBytes());
    input.frames = layout.dataBytes >= 0 ? layout.dataBytes / frameBytes : -1;
    input.expectedFrames = input.frames;
    input.claimed = layout.claimedBytes >= 0 ? layout.claimedBytes / frameBytes : input.frames;
    input.headerRepairs = layout.repairs;
    auto reader = std::make_unique<SampleFileReader> (std::move (stream), layout);
    input.samples = reader.get();
    input.reader = std::move (reader);
    if (seekable)
        input.pcm = PcmWavReader::open (file, layout, *input.reader, input.frames);
    return true;
}
} // namespace

AudioInput openInput (const juce::File& file, juce::String& problem)
{
    AudioInput input;
    const auto name = describeInput (file);
    juce::String why;
    auto opened = file == standardInputFile() ? SourceStream::standardInput (why) : SourceStream::open (file, why);
    if (opened == nullptr)
    {
        problem = "cannot read " + name + ": " + why;
        return input;
    }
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
    stream->setPosition (0);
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
            if (! openLaidOut (input, std::move (stream), layout, file, seekable, name, problem))
                return input;
            break;
        }
        case Container::aiff:
        {
            if (! seekable)
            {
                problem = "cannot read " + name + ": an AIFF file cannot be read from a pipe (its header may follow its data); give WAV or FLAC";
                return input;
            }
            const auto layout = readAiffLayout (*stream);
            if (! openLaidOut (input, std::move (stream), layout, file, false, name, problem))
                return input;
            break;
        }
        case Container::flac:
        {
            auto reader = FlacFileReader::open (std::move (stream));
            if (reader == nullptr)
            {
                // The stream went with the reader that could not open: ask the signal itself.
                problem = cancelSignal() != 0 ? "interrupted while waiting for " + name : unreadable;
                return input;
            }
            // Its frames are known only once all are read, from a file as from a pipe: a file
            // damaged, cut or holding more than its STREAMINFO block says renders as a pipe of
            // its bytes would. That block's total is what to expect.
            const bool lengthKnown = reader->lengthInSamples != std::numeric_limits<juce::int64>::max();
            input.claimed = lengthKnown ? reader->lengthInSamples : -1;
            input.frames = -1;
            input.expectedFrames = input.claimed;
            input.flac = reader.get();
            input.reader = std::move (reader);
            break;
        }
        case Container::unknown:
            problem = unreadable;
            return input;
    }

    const auto& reader = *input.reader;
    if (reader.numChannels < 1 || reader.numChannels > 2)
        problem = name + " has " + juce::String (reader.numChannels) + " channels; Spindrella takes mono or stereo";
    else if (! (reader.sampleRate >= lowestRate && reader.sampleRate <= highestRate))
        problem = name + " is at " + juce::String (reader.sampleRate) + " Hz; Spindrella runs from 1 kHz to 768 kHz";
    if (problem.isNotEmpty())
    {
        input.pcm.reset();
        input.samples = nullptr;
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
    const auto end = samples != nullptr ? samples->framesBeforeEnd() : flac != nullptr ? flac->framesBeforeEnd() : -1;
    return end >= 0 ? static_cast<int> (std::clamp<juce::int64> (end - start, 0, n)) : n;
}

juce::StringArray AudioInput::repairs() const
{
    auto lines = headerRepairs;
    if (flac != nullptr)
        lines.addArray (flac->repairs());
    return lines;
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
        auto out = std::make_unique<StandardOutputStream>();
        standardOutput = out.get();
        stream = std::move (out);
        wav = std::make_unique<PcmWavWriter> (*stream, sampleRate, frames, floatOutput);
        return;
    }
    const auto format = formatFor (target);
    if (! file.openedOk() || format == nullptr)
        return;
    stream = file.createStream();
    if (fixedPoint && dynamic_cast<juce::WavAudioFormat*> (format.get()) != nullptr && PcmWavWriter::holds (frames))
    {
        wav = std::make_unique<PcmWavWriter> (*stream, sampleRate);
        return;
    }
    writer.reset (format->createWriterFor (stream.get(), sampleRate, 2, floatOutput ? 32 : 24, {}, 0));
    if (writer != nullptr)
        stream.release(); // the writer owns it now
}

juce::String AudioOutput::writeError() const
{
    return standardOutput != nullptr ? standardOutput->error() : file.writeError();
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
    scratch.resize (static_cast<size_t> (channels * piece));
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

bool AudioOutput::commit()
{
    if (wav != nullptr)
    {
        const bool finished = wav->finish();
        wav.reset();
        if (toStandardOutput)
            return finished; // the stream stays, with its error
        stream.reset();
        return finished && file.commit();
    }
    if (writer == nullptr)
        return false;
    writer.reset(); // writes the header's final lengths
    return file.commit();
}
