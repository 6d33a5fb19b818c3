#include "ChunkPipeline.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

ChunkPipeline::ChunkPipeline (juce::int64 totalFrames, int framesPerChunk, int numChannels)
    : total (totalFrames), chunkFrames (std::max (1, framesPerChunk)), channels (numChannels)
{
}

bool ChunkPipeline::run (const Reader& read, const Processor& process, const Writer& write, const StopRequest& stopRequested)
{
    using Chunk = juce::AudioBuffer<float>;
    std::vector<Chunk> chunks (6, Chunk (channels, chunkFrames));
    std::deque<Chunk*> free, filled, finished;
    for (auto& c : chunks)
        free.push_back (&c);

    std::mutex mutex;
    std::condition_variable changed;
    juce::int64 nextRead = 0;
    bool allRead = total <= 0, processingEnded = false, stopped = false;

    // One thread for both directions: writing first, so chunks come back to be refilled.
    std::thread io ([&] {
        std::unique_lock<std::mutex> lock (mutex);
        for (;;)
        {
            changed.wait (lock, [&] { return ! finished.empty() || (! free.empty() && ! allRead && ! stopped) || processingEnded; });
            if (! finished.empty())
            {
                auto* chunk = finished.front();
                finished.pop_front();
                const bool skip = stopped; // the stream is failing: write no more of it
                lock.unlock();
                const bool ok = skip || write (*chunk);
                lock.lock();
                writeError = writeError || ! ok;
                stopped = stopped || ! ok;
                free.push_back (chunk);
            }
            else if (! free.empty() && ! allRead && ! stopped)
            {
                auto* chunk = free.front();
                free.pop_front();
                const auto position = nextRead;
                const int n = static_cast<int> (std::min<juce::int64> (chunkFrames, total - position));
                nextRead += n;
                allRead = nextRead >= total;
                lock.unlock();
                chunk->setSize (channels, n, false, false, true);
                chunk->clear();
                const bool ok = read (*chunk, position);
                lock.lock();
                readError = readError || ! ok;
                stopped = stopped || ! ok;
                (ok ? filled : free).push_back (chunk);
            }
            else
            {
                return; // processing has ended and everything it finished is written
            }
            changed.notify_all();
        }
    });

    const juce::int64 numChunks = (total + chunkFrames - 1) / chunkFrames;
    std::unique_lock<std::mutex> lock (mutex);
    for (juce::int64 k = 0; k < numChunks; ++k)
    {
        changed.wait (lock, [&] { return ! filled.empty() || stopped; });
        if (stopped || (stopRequested && stopRequested()))
        {
            stopped = true;
            break;
        }
        auto* chunk = filled.front();
        filled.pop_front();
        lock.unlock();
        process (*chunk);
        lock.lock();
        finished.push_back (chunk);
        changed.notify_all();
    }
    processingEnded = true;
    changed.notify_all();
    lock.unlock();
    io.join();
    return ! stopped;
}
