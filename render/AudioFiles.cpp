#include "AudioFiles.h"

#include "FixedPointSamples.h"

#include <FLAC/stream_decoder.h>

namespace
{
constexpr double lowestRate = 1000.0, highestRate = 768000.0;

/** The frames a WAV or AIFF file's data holds: its data chunk as far as the file goes. */
juce::int64 framesOnDisk (juce::AudioFormat& format, const juce::File& file, juce::int64 claimed)
{
    // A mapped reader maps no further than the file's end, and reports what it mapped.
    std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped (format.createMemoryMappedReader (file));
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

    juce::int64 good = -1, bad = claimed - 1;
    while (bad - good > 1)
    {
        const auto middle = good + (bad - good) / 2;
        (reaches (middle) ? good : bad) = middle;
    }
    return good + 1;
}
} // namespace

AudioInput openInput (const juce::File& file, juce::String& problem)
{
    AudioInput input;
    if (! file.existsAsFile())
    {
        problem = "cannot read " + file.getFullPathName() + ": no such file";
        return input;
    }

    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    for (juce::AudioFormat* format : { static_cast<juce::AudioFormat*> (&wav), static_cast<juce::AudioFormat*> (&aiff),
                                       static_cast<juce::AudioFormat*> (&flac) })
    {
        // By content, whatever the extension says.
        auto stream = file.createInputStream();
        if (stream == nullptr)
            break;
        input.reader.reset (format->createReaderFor (stream.release(), true));
        if (input.reader == nullptr)
            continue;

        input.claimed = input.reader->lengthInSamples;
        input.frames = format == &flac ? framesDecodable (file, input.claimed) : framesOnDisk (*format, file, input.claimed);
        if (format == &wav)
            input.pcm = PcmWavReader::open (file, *input.reader, input.frames);
        break;
    }

    if (input.reader == nullptr)
        problem = "cannot read " + file.getFullPathName() + ": not a readable WAV, AIFF or FLAC file";
    else if (input.reader->numChannels < 1 || input.reader->numChannels > 2)
        problem = file.getFullPathName() + " has " + juce::String (input.reader->numChannels) + " channels; Spindrella takes mono or stereo";
    else if (! (input.reader->sampleRate >= lowestRate && input.reader->sampleRate <= highestRate))
        problem = file.getFullPathName() + " is at " + juce::String (input.reader->sampleRate) + " Hz; Spindrella runs from 1 kHz to 768 kHz";
    if (problem.isNotEmpty())
    {
        input.reader.reset();
        input.pcm.reset();
    }
    return input;
}

bool AudioInput::read (float* const* channels, int numChannels, juce::int64 start, int n)
{
    if (pcm != nullptr)
        return pcm->read (channels, numChannels, start, n);
    return reader != nullptr && reader->read (channels, numChannels, start, n);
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
    : file (target), fixedPoint (! floatOutput)
{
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
        stream.reset();
        return finished && file.commit();
    }
    if (writer == nullptr)
        return false;
    writer.reset(); // writes the header's final lengths
    return file.commit();
}
