// The streaming pipeline: every frame read, processed and written once, in order, for any
// length; and a failed read or write stops the stream at the next chunk.

#include "ChunkPipeline.h"

#include <gtest/gtest.h>

namespace
{
constexpr int chunk = 1000;

/** A stream of frames numbered from 0, and what became of them. */
struct Stream
{
    explicit Stream (juce::int64 total) : pipeline (total, chunk, 2) {}

    bool run (int failReadAt = -1, int failWriteAt = -1)
    {
        return pipeline.run (
            [this, failReadAt] (juce::AudioBuffer<float>& c, juce::int64 position) {
                if (reads++ == failReadAt)
                    return false;
                for (int i = 0; i < c.getNumSamples(); ++i)
                    c.setSample (0, i, static_cast<float> (position + i));
                return true;
            },
            [this] (juce::AudioBuffer<float>& c) {
                ++processed;
                for (int i = 0; i < c.getNumSamples(); ++i)
                    c.setSample (1, i, -c.getSample (0, i));
            },
            [this, failWriteAt] (const juce::AudioBuffer<float>& c) {
                if (writes++ == failWriteAt)
                    return false;
                for (int i = 0; i < c.getNumSamples(); ++i)
                    written.push_back (c.getSample (1, i));
                return true;
            });
    }

    ChunkPipeline pipeline;
    int reads = 0, processed = 0, writes = 0;
    std::vector<float> written;
};
} // namespace

TEST (ChunkPipeline, EveryFrameOnceAndInOrderForAnyLength)
{
    for (const juce::int64 total : { 0, 1, chunk - 1, chunk, 3 * chunk, 3 * chunk + 1, 50 * chunk + 7 })
    {
        Stream s (total);
        EXPECT_TRUE (s.run()) << total;
        ASSERT_EQ (static_cast<juce::int64> (s.written.size()), total);
        for (size_t i = 0; i < s.written.size(); ++i)
            ASSERT_EQ (s.written[i], -static_cast<float> (i)) << total << " frames, frame " << i;
        EXPECT_EQ (s.processed, (total + chunk - 1) / chunk);
    }
}

TEST (ChunkPipeline, AFailedReadOrWriteStopsTheStream)
{
    constexpr int chunks = 200;
    for (const bool failRead : { true, false })
    {
        for (const int at : { 0, 1, 5 })
        {
            Stream s (chunks * chunk);
            EXPECT_FALSE (failRead ? s.run (at, -1) : s.run (-1, at));
            EXPECT_EQ (s.pipeline.readFailed(), failRead);
            EXPECT_EQ (s.pipeline.writeFailed(), ! failRead);
            // A few chunks are in flight when it fails; none is started after.
            EXPECT_LE (s.processed, at + 8) << (failRead ? "read" : "write") << " failing at chunk " << at;
            EXPECT_LE (s.reads, at + 8);
        }
    }
}

TEST (ChunkPipeline, AStopRequestEndsTheStreamBeforeTheNextChunk)
{
    Stream s (100 * chunk);
    int asked = 0;
    const bool complete = s.pipeline.run ([] (juce::AudioBuffer<float>&, juce::int64) { return true; },
                                          [&s] (juce::AudioBuffer<float>&) { ++s.processed; },
                                          [] (const juce::AudioBuffer<float>&) { return true; },
                                          [&asked] { return ++asked > 3; });
    EXPECT_FALSE (complete);
    EXPECT_EQ (s.processed, 3);
    EXPECT_FALSE (s.pipeline.readFailed() || s.pipeline.writeFailed());
}
