#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <FLAC/stream_decoder.h>

#include <memory>
#include <vector>

/** Reads FLAC with libFLAC as the framework's reader does (the same sample values), but
    keeps each frame where its header says it belongs: frames that cannot be decoded leave
    silence of their length in their place, however long the stretch, so what follows keeps
    its timing, and the damage is noted with where it lies and how much it lost. A stream
    that cannot seek is decoded once, in order, until it ends (its length is then unknown);
    a file read in order is decoded as a stream is, so that the same bytes give the same
    frames either way.

    The frames say what they hold: their channels, sample size and rate come from the
    first frame, whatever the STREAMINFO block says (or without one: a capture of a live
    stream, begun at a frame), and where its block sizes cannot be how the frames are
    numbered, each frame follows the one before. A stream whose first frame is numbered
    past its start (joined mid-way) starts there. Each such disagreement is a repair, a line
    each. A later frame of other channels or sample size is damage, and so is a frame whose
    number leaps further than the stream can hold (it is placed after the one before). */
class FlacFileReader final : public juce::AudioFormatReader
{
public:
    /** Null when the stream holds no FLAC it can decode. */
    static std::unique_ptr<FlacFileReader> open (std::unique_ptr<juce::InputStream>);
    ~FlacFileReader() override;

    bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer, juce::int64 startSampleInFile,
                      int numSamples) override;

    /** Frames decoded before a streamed input ended; -1 while it has not. */
    juce::int64 framesBeforeEnd() const noexcept { return endedAt; }

    /** One line per stretch found damaged so far (where, how long); a few at most, then a count. */
    juce::StringArray damage() const;

    /** Where the STREAMINFO block disagrees with the frames found so far, a line each. */
    juce::StringArray repairs() const;

private:
    explicit FlacFileReader (std::unique_ptr<juce::InputStream>);
    bool startDecoding (bool withSeeking);
    bool decodeUntil (juce::int64 frame);
    void noteDamage (juce::int64 at, juce::int64 frames);
    void checkFirstFrameAgainstStreamInfo();
    /** Where a frame numbered so begins, the stream's origin taken off; placed after the
        frame before where the number cannot be its place. */
    juce::int64 placeOf (juce::int64 number, juce::int64 length);
    /** Frames decoded so far, owed silence and a parked frame included, from heldStart. */
    juce::int64 heldEnd() const noexcept { return heldStart + (held.empty() ? 0 : static_cast<juce::int64> (held[0].size())); }
    /** Moves owed silence, then a parked frame, into what is held, up to `frame`. */
    void payOwed (juce::int64 frame);

    static FLAC__StreamDecoderReadStatus readBytes (const FLAC__StreamDecoder*, FLAC__byte[], size_t*, void*);
    static FLAC__StreamDecoderSeekStatus seekTo (const FLAC__StreamDecoder*, FLAC__uint64, void*);
    static FLAC__StreamDecoderTellStatus tell (const FLAC__StreamDecoder*, FLAC__uint64*, void*);
    static FLAC__StreamDecoderTellStatus tellGiven (const FLAC__StreamDecoder*, FLAC__uint64*, void*);
    static FLAC__StreamDecoderLengthStatus lengthOf (const FLAC__StreamDecoder*, FLAC__uint64*, void*);
    static FLAC__bool atEnd (const FLAC__StreamDecoder*, void*);
    static FLAC__StreamDecoderWriteStatus take (const FLAC__StreamDecoder*, const FLAC__Frame*, const FLAC__int32* const[], void*);
    static void takeMetadata (const FLAC__StreamDecoder*, const FLAC__StreamMetadata*, void*);
    static void takeError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*);

    FLAC__StreamDecoder* decoder = nullptr;
    bool seekable = false, haveInfo = false, ended = false, readFailed = false;
    bool decoderSeeks = false; ///< the decoder was given the stream's seeking
    FLAC__StreamMetadata_StreamInfo info {};
    FLAC__FrameHeader first {}; ///< the first frame's header, which the others must match
    int framesTaken = 0;
    bool inOrder = false;       ///< frames placed one after another, whatever their numbers say
    juce::StringArray mismatches;
    juce::int64 damageFrom = -1; ///< where damage began that sound has not yet ended
    juce::int64 endedAt = -1;
    std::vector<std::vector<int>> held; ///< per channel, the frames decoded from heldStart on
    juce::int64 heldStart = 0;
    juce::int64 expected = 0; ///< where the next decoded frame should begin
    juce::int64 origin = 0;   ///< the first frame's number: a stream joined mid-way starts there
    juce::int64 bytesGiven = 0; ///< bytes handed to the decoder, read in order
    FLAC__uint64 lastFrameEnd = 0; ///< where in the bytes the frame before ended
    juce::int64 lastFrameStart = 0; ///< where the frame before was placed
    bool lastFrameSilent = false;
    bool knowsPositions = false;   ///< the decoder says where each frame ends
    juce::int64 owedSilence = 0; ///< frames of a lost stretch not yet held, before the parked frame
    std::vector<std::vector<int>> parked; ///< per channel, the frame after a lost stretch, held once the silence is
    struct Damage
    {
        juce::int64 at, frames;
        bool leap = false; ///< the numbering leapt further than the stream holds: how much was lost cannot be known
        bool atTheEnd = false; ///< the stream ended inside it
    };
    std::vector<Damage> damaged; ///< the first few stretches
    int damagedStretches = 0;
};
