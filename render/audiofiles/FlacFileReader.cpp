#include "FlacFileReader.h"

#include <algorithm>

namespace
{
constexpr juce::int64 keptBehind = 1 << 16; ///< frames kept before the last read, dropped past this
constexpr int damageLinesShown = 5;
/** The longest stretch a stream of unknown length may lose, in seconds: a gap in its
    numbering longer than this is a number gone wrong, not frames lost. A stream whose
    STREAMINFO block gives its length may lose anything within it. */
constexpr double longestGapOfUnknownLength = 600.0;

FlacFileReader* self (void* clientData) { return static_cast<FlacFileReader*> (clientData); }
} // namespace

FlacFileReader::FlacFileReader (std::unique_ptr<juce::InputStream> stream) : juce::AudioFormatReader (stream.release(), "FLAC file")
{
    seekable = input->getTotalLength() >= 0;
}

FlacFileReader::~FlacFileReader()
{
    if (decoder != nullptr)
        FLAC__stream_decoder_delete (decoder);
}

std::unique_ptr<FlacFileReader> FlacFileReader::open (std::unique_ptr<juce::InputStream> stream)
{
    std::unique_ptr<FlacFileReader> reader (new FlacFileReader (std::move (stream)));
    auto& r = *reader;
    r.decoder = FLAC__stream_decoder_new();
    if (r.decoder == nullptr || ! r.startDecoding (false) || ! FLAC__stream_decoder_process_until_end_of_metadata (r.decoder))
        return nullptr;

    // The first two frames say what the frames hold, and how they are numbered.
    while (r.framesTaken < 2 && ! r.ended && r.owedSilence == 0 && r.decodeUntil (r.heldEnd() + 1))
    {
    }
    if (r.framesTaken == 0 && ! r.haveInfo)
        return nullptr; // neither a STREAMINFO block nor a frame: not FLAC
    if (r.framesTaken > 0)
    {
        r.numChannels = r.first.channels;
        r.bitsPerSample = r.first.bits_per_sample;
        r.sampleRate = r.first.sample_rate;
        if (r.haveInfo && r.info.total_samples > 0)
            r.lengthInSamples = std::max<juce::int64> (0, static_cast<juce::int64> (r.info.total_samples) - r.origin);
    }
    return reader;
}

void FlacFileReader::takeMetadata (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* clientData)
{
    auto& r = *self (clientData);
    if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO || r.haveInfo)
        return;
    r.info = metadata->data.stream_info;
    r.sampleRate = r.info.sample_rate;
    r.bitsPerSample = r.info.bits_per_sample;
    r.numChannels = r.info.channels;
    r.lengthInSamples = r.info.total_samples > 0 ? static_cast<juce::int64> (r.info.total_samples) : std::numeric_limits<juce::int64>::max();
    r.usesFloatingPointData = false;
    r.held.assign (r.info.channels, {});
    r.haveInfo = true;
}

void FlacFileReader::takeError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* clientData)
{
    // The decoder passes a damaged or lost frame on as silence of its length, or (older
    // versions) leaves a gap that the next frame's number shows. The damage runs from here
    // until sound comes again.
    auto& r = *self (clientData);
    if (r.damageFrom < 0)
        r.damageFrom = r.expected;
}

FLAC__StreamDecoderWriteStatus FlacFileReader::take (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const buffer[],
                                                     void* clientData)
{
    auto& r = *self (clientData);
    const auto& header = frame->header;
    const auto n = static_cast<juce::int64> (header.blocksize);
    auto number = header.number_type == FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER
                      ? static_cast<juce::int64> (header.number.sample_number)
                      : static_cast<juce::int64> (header.number.frame_number) * static_cast<juce::int64> (r.framesTaken == 0 ? header.blocksize : r.first.blocksize);
    // Without a STREAMINFO block, libFLAC numbers a frame of fixed-size blocks by its own
    // size: the last, shorter frame of such a stream is the next frame in its place.
    const auto firstSize = static_cast<juce::int64> (r.first.blocksize);
    if (! r.haveInfo && r.framesTaken > 0 && n < firstSize && (r.origin + r.expected) % firstSize == 0
        && number == (r.origin + r.expected) / firstSize * n)
        number = r.origin + r.expected;

    // libFLAC (1.4) fills the first few dozen frames of a lost stretch with silence of its
    // own, and the frame after the stretch too: frames that end where the frame before
    // ended took no bytes of the stream, and neither did the silent one before them. They
    // are lost frames, not the stream's.
    FLAC__uint64 position = 0;
    const bool invented = r.knowsPositions && FLAC__stream_decoder_get_decode_position (r.decoder, &position) && r.framesTaken > 0
                          && position == r.lastFrameEnd;
    if (r.knowsPositions)
        r.lastFrameEnd = position;
    if (invented)
    {
        const auto from = r.lastFrameSilent ? r.lastFrameStart : r.expected;
        r.damageFrom = r.damageFrom < 0 ? from : std::min (r.damageFrom, from);
    }
    if (r.framesTaken == 0)
    {
        // A stream joined mid-way (a capture of a live one) starts at its first frame.
        r.first = header;
        r.held.assign (header.channels, {});
        r.parked.assign (header.channels, {});
        r.origin = number;
        if (! r.haveInfo)
        {
            r.sampleRate = header.sample_rate;
            r.bitsPerSample = header.bits_per_sample;
            r.numChannels = header.channels;
            r.lengthInSamples = std::numeric_limits<juce::int64>::max();
            r.usesFloatingPointData = false;
        }
    }
    else if (r.framesTaken == 1 && r.haveInfo)
    {
        r.checkFirstFrameAgainstStreamInfo();
    }
    ++r.framesTaken;

    const auto start = r.placeOf (number, n);
    if (start > r.expected)
    {
        // Frames were lost: silence of their length keeps what follows in time. It is held
        // as it is read, this frame after it.
        r.owedSilence = start - r.expected;
        if (r.damageFrom < 0)
            r.damageFrom = r.expected;
        r.expected = start;
    }
    auto& into = r.owedSilence > 0 ? r.parked : r.held;

    // A frame of other channels or sample size than the first cannot be heard with them.
    if (header.channels != r.first.channels || header.bits_per_sample != r.first.bits_per_sample)
    {
        if (r.damageFrom >= 0)
            r.noteDamage (r.damageFrom, start - r.damageFrom);
        r.damageFrom = -1;
        r.noteDamage (start, n);
        for (auto& channel : into)
            channel.resize (channel.size() + static_cast<size_t> (n), 0);
        r.expected = start + n;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }
    if (r.damageFrom >= 0)
    {
        bool soundAgain = false;
        for (size_t ch = 0; ch < into.size() && ! soundAgain; ++ch)
            soundAgain = std::any_of (buffer[ch], buffer[ch] + n, [] (FLAC__int32 v) { return v != 0; });
        if (soundAgain)
        {
            r.noteDamage (r.damageFrom, start - r.damageFrom);
            r.damageFrom = -1;
        }
    }

    // The framework's values: at the top of an int, by the frame's own sample size.
    const int shift = std::clamp (32 - static_cast<int> (header.bits_per_sample), 0, 31);
    bool silent = true;
    for (size_t ch = 0; ch < into.size(); ++ch)
    {
        const FLAC__int32* source = buffer[ch];
        auto& channel = into[ch];
        for (juce::int64 i = 0; i < n; ++i)
        {
            channel.push_back (static_cast<int> (static_cast<juce::uint32> (source[i]) << shift));
            silent = silent && source[i] == 0;
        }
    }
    r.lastFrameStart = start;
    r.lastFrameSilent = silent;
    r.expected = start + n;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

juce::int64 FlacFileReader::placeOf (juce::int64 number, juce::int64 length)
{
    // libFLAC numbers a frame by the STREAMINFO block sizes: a number that puts it before
    // the end of the frame before cannot be right, and in order it follows that one.
    const auto start = number - origin;
    if (inOrder || start < expected)
    {
        if (! inOrder)
            mismatches.add ("its frames' numbers disagree with their lengths; each frame was placed after the one before");
        inOrder = true;
        return expected;
    }
    // A gap the stream cannot hold (past the length its STREAMINFO block gives, or longer
    // than any loss of a stream of unknown length) is a number gone wrong: the frame
    // follows the one before, and the loss before it cannot be known.
    const bool lengthKnown = haveInfo && info.total_samples > 0;
    const bool fits = lengthKnown ? number + length <= static_cast<juce::int64> (info.total_samples)
                                  : static_cast<double> (start - expected) <= longestGapOfUnknownLength * first.sample_rate;
    if (start > expected && ! fits)
    {
        if (damageFrom >= 0)
            noteDamage (damageFrom, expected - damageFrom);
        damageFrom = -1;
        if (++damagedStretches <= damageLinesShown)
            damaged.push_back ({ expected, 0, true, false });
        return expected;
    }
    return start;
}

void FlacFileReader::payOwed (juce::int64 frame)
{
    const auto pay = std::min (owedSilence, std::max<juce::int64> (0, frame - heldEnd()));
    for (auto& channel : held)
        channel.resize (channel.size() + static_cast<size_t> (pay), 0);
    owedSilence -= pay;
    if (owedSilence == 0)
        for (size_t ch = 0; ch < held.size(); ++ch)
        {
            held[ch].insert (held[ch].end(), parked[ch].begin(), parked[ch].end());
            parked[ch].clear();
        }
}

void FlacFileReader::checkFirstFrameAgainstStreamInfo()
{
    // A second frame came, so the first was not the last: its block size is one the
    // STREAMINFO block allows, or libFLAC numbered the frames by sizes they do not have.
    const auto blocks = [] (unsigned low, unsigned high) {
        return "blocks of " + juce::String (low) + (low == high ? juce::String() : " to " + juce::String (high)) + " frames";
    };
    if (first.blocksize < info.min_blocksize || first.blocksize > info.max_blocksize)
    {
        mismatches.add ("its STREAMINFO says " + blocks (info.min_blocksize, info.max_blocksize) + ", but its frames hold blocks of "
                        + juce::String (first.blocksize));
        inOrder = true;
    }
}

juce::StringArray FlacFileReader::repairs() const
{
    juce::StringArray lines;
    if (framesTaken > 0 && ! haveInfo)
        lines.add ("it has no STREAMINFO block, as a capture of a live stream begins: its frames are " + juce::String (first.channels)
                   + (first.channels == 1 ? " channel" : " channels") + " of " + juce::String (first.bits_per_sample) + " bits at "
                   + juce::String (first.sample_rate) + " Hz");
    if (framesTaken > 0 && origin > 0)
        lines.add ("it begins " + juce::String (static_cast<double> (origin) / sampleRate, 3)
                   + " s into its stream (joined mid-way); rendered from its first frame");
    if (framesTaken > 0 && haveInfo)
    {
        if (first.channels != info.channels)
            lines.add ("its STREAMINFO says " + juce::String (info.channels) + " channels, but its frames hold " + juce::String (first.channels));
        if (first.bits_per_sample != info.bits_per_sample)
            lines.add ("its STREAMINFO says " + juce::String (info.bits_per_sample) + " bits per sample, but its frames hold "
                       + juce::String (first.bits_per_sample));
        if (first.sample_rate != info.sample_rate)
            lines.add ("its STREAMINFO says " + juce::String (info.sample_rate) + " Hz, but its frames are at " + juce::String (first.sample_rate)
                       + " Hz");
    }
    lines.addArray (mismatches);
    if (haveInfo && info.total_samples > 0 && origin + expected > static_cast<juce::int64> (info.total_samples))
        lines.add ("its STREAMINFO says it holds " + juce::String (static_cast<double> (info.total_samples) / sampleRate, 3)
                   + " s, but its frames hold more");
    return lines;
}

void FlacFileReader::noteDamage (juce::int64 at, juce::int64 frames)
{
    if (! damaged.empty() && ! damaged.back().leap && ! damaged.back().atTheEnd && damaged.back().at + damaged.back().frames == at)
    {
        damaged.back().frames += frames; // one stretch
        return;
    }
    if (++damagedStretches <= damageLinesShown)
        damaged.push_back ({ at, frames });
}

juce::StringArray FlacFileReader::damage() const
{
    juce::StringArray lines;
    for (const auto& d : damaged)
    {
        const auto at = "damaged at " + juce::String (static_cast<double> (d.at) / sampleRate, 3) + " s: ";
        if (d.leap)
            lines.add (at + "the frames' numbering leaps further than the stream holds; frames were lost here, how many cannot be known, "
                            "and what follows was placed straight after");
        else if (d.frames > 0)
            lines.add (at + "up to " + juce::String (d.frames) + " frames (" + juce::String (static_cast<double> (d.frames) / sampleRate, 3)
                       + " s) could not be decoded and are silent, in time with the rest"
                       + (d.atTheEnd ? juce::String (", and the stream ends in damaged data") : juce::String()));
        else if (d.atTheEnd)
            lines.add (at + "the stream ends in damaged data; what it held after that could not be decoded");
        else
            lines.add (at + "damaged data between frames was skipped; no frames lost");
    }
    if (damagedStretches > static_cast<int> (damaged.size()))
        lines.add (juce::String (damagedStretches - static_cast<int> (damaged.size())) + " more damaged stretches after "
                   + juce::String (static_cast<double> (damaged.back().at) / sampleRate, 3) + " s");
    return lines;
}

bool FlacFileReader::startDecoding (bool withSeeking)
{
    // Read in order, a file is decoded as a stream is: libFLAC hunts for a lost frame
    // differently when it can seek, and the same bytes must render the same either way.
    // Either way it is told where it is in the bytes, so that each frame's end is known.
    decoderSeeks = withSeeking;
    knowsPositions = ! withSeeking;
    bytesGiven = 0;
    lastFrameEnd = 0;
    return FLAC__stream_decoder_init_stream (decoder, readBytes, withSeeking ? seekTo : nullptr, withSeeking ? tell : tellGiven,
                                             withSeeking ? lengthOf : nullptr, atEnd, take, takeMetadata, takeError, this)
           == FLAC__STREAM_DECODER_INIT_STATUS_OK;
}

bool FlacFileReader::decodeUntil (juce::int64 frame)
{
    while (! ended && heldEnd() < frame)
    {
        if (owedSilence > 0 || (! parked.empty() && ! parked[0].empty()))
        {
            payOwed (frame);
            continue;
        }
        if (readFailed)
            return false;
        const bool ok = FLAC__stream_decoder_process_single (decoder);
        const auto state = FLAC__stream_decoder_get_state (decoder);
        if (state == FLAC__STREAM_DECODER_END_OF_STREAM || state == FLAC__STREAM_DECODER_ABORTED || ! ok)
        {
            if (readFailed)
                return false; // not the end: the input could not be read (or the wait for it was cancelled)
            if (damageFrom >= 0)
            {
                noteDamage (damageFrom, expected - damageFrom);
                if (! damaged.empty())
                    damaged.back().atTheEnd = true;
            }
            damageFrom = -1;
            if (owedSilence > 0 || (! parked.empty() && ! parked[0].empty()))
                continue; // what was decoded before the end is held first
            ended = true;
            endedAt = heldEnd();
        }
    }
    return true;
}

bool FlacFileReader::readSamples (int* const* dest, int numDest, int offset, juce::int64 start, int numSamples)
{
    // A file or a stream ends where its frames do, whatever its header says.
    const int available = numSamples;
    if (available <= 0)
        return true;

    if (start < heldStart || (seekable && start > heldEnd() + keptBehind))
    {
        // Not where the decoding stands: a stream cannot go back; a file seeks, where the
        // frames' numbers are their places, with a decoder that can.
        if (! seekable || inOrder || origin != 0 || held.empty())
            return false;
        if (! decoderSeeks)
        {
            FLAC__stream_decoder_finish (decoder);
            if (! input->setPosition (0) || ! startDecoding (true) || ! FLAC__stream_decoder_process_until_end_of_metadata (decoder))
                return false;
        }
        for (auto& channel : held)
            channel.clear();
        for (auto& channel : parked)
            channel.clear();
        owedSilence = 0;
        heldStart = expected = start;
        ended = false;
        endedAt = -1;
        if (! FLAC__stream_decoder_seek_absolute (decoder, static_cast<FLAC__uint64> (start)))
        {
            FLAC__stream_decoder_flush (decoder);
            return false;
        }
    }
    if (! decodeUntil (start + available))
        return false;

    if (held.empty())
    {
        for (int ch = 0; ch < numDest; ++ch)
            if (dest[ch] != nullptr)
                std::fill (dest[ch] + offset, dest[ch] + offset + available, 0);
        return true;
    }
    const auto end = heldEnd();
    const int have = static_cast<int> (std::clamp<juce::int64> (end - start, 0, available));
    for (int ch = 0; ch < numDest; ++ch)
    {
        if (dest[ch] == nullptr)
            continue;
        int* out = dest[ch] + offset;
        const auto& channel = held[static_cast<size_t> (std::min (ch, static_cast<int> (held.size()) - 1))];
        std::copy_n (channel.begin() + static_cast<std::ptrdiff_t> (start - heldStart), have, out);
        std::fill (out + have, out + available, 0);
    }

    // Keep what a next read in order still needs, and a little behind it.
    const auto drop = std::min (start + available - keptBehind - heldStart, end - heldStart);
    if (drop > keptBehind)
    {
        for (auto& channel : held)
            channel.erase (channel.begin(), channel.begin() + static_cast<std::ptrdiff_t> (drop));
        heldStart += drop;
    }
    return true;
}

FLAC__StreamDecoderReadStatus FlacFileReader::readBytes (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* clientData)
{
    auto& r = *self (clientData);
    const int got = r.input->read (buffer, static_cast<int> (std::min<size_t> (*bytes, 1 << 20)));
    *bytes = static_cast<size_t> (std::max (0, got));
    r.bytesGiven += std::max (0, got);
    if (got > 0)
        return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    if (r.input->isExhausted())
        return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    r.readFailed = true;
    return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
}

FLAC__StreamDecoderSeekStatus FlacFileReader::seekTo (const FLAC__StreamDecoder*, FLAC__uint64 offset, void* clientData)
{
    return self (clientData)->input->setPosition (static_cast<juce::int64> (offset)) ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
                                                                                      : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
}

FLAC__StreamDecoderTellStatus FlacFileReader::tell (const FLAC__StreamDecoder*, FLAC__uint64* offset, void* clientData)
{
    *offset = static_cast<FLAC__uint64> (self (clientData)->input->getPosition());
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderTellStatus FlacFileReader::tellGiven (const FLAC__StreamDecoder*, FLAC__uint64* offset, void* clientData)
{
    *offset = static_cast<FLAC__uint64> (self (clientData)->bytesGiven);
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderLengthStatus FlacFileReader::lengthOf (const FLAC__StreamDecoder*, FLAC__uint64* length, void* clientData)
{
    *length = static_cast<FLAC__uint64> (self (clientData)->input->getTotalLength());
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

FLAC__bool FlacFileReader::atEnd (const FLAC__StreamDecoder*, void* clientData)
{
    return self (clientData)->input->isExhausted() ? 1 : 0;
}
