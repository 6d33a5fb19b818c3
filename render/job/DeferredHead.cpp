#include "DeferredHead.h"

#include "FastMath.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace
{
using gyrix::fast::copySamples;

constexpr int numGliding = DeferredHead::numGliding;

bool sameBits (float a, float b) noexcept
{
    uint32_t x, y;
    std::memcpy (&x, &a, sizeof x);
    std::memcpy (&y, &b, sizeof y);
    return x == y;
}

/** The parameters that glide, in the order their bits are noted: the frames' gliding lanes. */
std::array<float*, numGliding> gliding (gyrix::Frames& f) noexcept
{
    std::array<float*, numGliding> lanes {};
    std::size_t k = 0;
    for (const auto& lane : gyrix::frameLanes)
        if (lane.kind == gyrix::LaneKind::gliding)
            lanes[k++] = f.*lane.values;
    return lanes;
}

bool holdsStill (const float* v, int n) noexcept
{
    // Bit for bit (-0 and 0 are told apart), over the whole chunk without a branch.
    uint32_t first, differ = 0;
    std::memcpy (&first, v, sizeof first);
    int i = 0;
#if defined(__SSE2__)
    const __m128i firstBits = _mm_set1_epi32 (static_cast<int> (first));
    __m128i differs = _mm_setzero_si128();
    for (; i + 4 <= n; i += 4)
        differs = _mm_or_si128 (differs, _mm_xor_si128 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (v + i)), firstBits));
    differ = _mm_movemask_epi8 (_mm_cmpeq_epi32 (differs, _mm_setzero_si128())) == 0xffff ? 0u : 1u;
#endif
    for (; i < n; ++i)
    {
        uint32_t bits;
        std::memcpy (&bits, v + i, sizeof bits);
        differ |= bits ^ first;
    }
    return differ == 0;
}
} // namespace

void DeferredHead::takeNotesInto (Notes* notes) noexcept
{
    taking = notes;
    if (taking != nullptr)
    {
        taking->events.clear();
        taking->used = 0;
    }
}

void DeferredHead::reset() noexcept
{
    if (taking == nullptr)
        head.reset();
    else
        taking->events.push_back ({ Notes::Kind::reset, false, false, 0, 0, 0.0, 0.0, 0, false, 0 });
}

void DeferredHead::clearOverflowedSources (bool stereo) noexcept
{
    if (taking == nullptr)
        head.clearOverflowedSources (stereo);
    else
        taking->events.push_back ({ Notes::Kind::clearOverflowed, stereo, false, 0, 0, 0.0, 0.0, 0, false, 0 });
}

void DeferredHead::render (gyrix::Frames& f, int m, bool stereo, bool monoSafe) noexcept
{
    if (taking == nullptr)
    {
        head.render (f, m, stereo, monoSafe);
        return;
    }
    // Memory grows only until each record has held its longest stretch.
    auto& notes = *taking;
    const auto note = [&notes] (const float* v, int n) {
        const auto count = static_cast<size_t> (n);
        if (notes.used + count > notes.values.size())
            notes.values.resize (std::max (2 * notes.values.size(), notes.used + count));
        copySamples (v, notes.values.data() + notes.used, n);
        notes.used += count;
    };
    for (const auto& lane : gyrix::frameLanes)
        if (lane.kind == gyrix::LaneKind::direction)
            note (f.*lane.values, m);
    unsigned short moving = 0;
    const auto params = gliding (f);
    for (int k = 0; k < numGliding; ++k)
    {
        const bool still = m > 0 && holdsStill (params[static_cast<size_t> (k)], m);
        moving |= still ? 0 : static_cast<unsigned short> (1u << k);
        note (params[static_cast<size_t> (k)], still ? 1 : m);
    }
    taking->events.push_back ({ Notes::Kind::render, stereo, monoSafe, moving, m, f.position, f.positionStep, f.path, f.doppler, f.room });
    // The inputs go on in the stream, where the real head will find them.
    copySamples (f.xL, f.outL, m);
    copySamples (f.xR, f.outR, m);
}

bool DeferredHead::play (const Notes& notes, const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output) noexcept
{
    // Subnormals flushed as the engine flushes them in its own call: the same bits, and no
    // slow arithmetic on a decaying tail.
    const gyrix::fast::ScopedFlushToZero flushToZero;
    const int length = std::min (input.getNumSamples(), output.getNumSamples());
    const float* const left = input.getReadPointer (0);
    const float* const right = input.getReadPointer (1);
    float* const outLeft = output.getWritePointer (0);
    float* const outRight = output.getWritePointer (1);
    const float* next = notes.values.data();
    const float* const end = next + notes.used;
    int written = 0;

    auto& f = replay;
    const auto take = [&] (float* into, int n) {
        copySamples (next, into, n);
        next += n;
    };
    for (const auto& e : notes.events)
    {
        if (e.kind == Notes::Kind::reset)
        {
            head.reset();
            continue;
        }
        if (e.kind == Notes::Kind::clearOverflowed)
        {
            head.clearOverflowedSources (e.stereo);
            continue;
        }

        const int m = e.frames;
        int needed = m * gyrix::lanesOf (gyrix::LaneKind::direction);
        for (int k = 0; k < numGliding; ++k)
            needed += (e.moving >> k) & 1 ? m : 1;
        if (m < 1 || m > gyrix::chunkSize || m > length - written || needed > end - next)
            return false;

        // The chunk as the engine handed it: zeros past its last frame to a multiple of four.
        copySamples (left + written, f.xL, m);
        copySamples (right + written, f.xR, m); // a mono input's repeats the left
        for (const auto& lane : gyrix::frameLanes)
            if (lane.kind == gyrix::LaneKind::direction)
                take (f.*lane.values, m);
        const auto params = gliding (f);
        const int padded = (m + 3) & ~3;
        for (int k = 0; k < numGliding; ++k)
        {
            const auto K = static_cast<size_t> (k);
            float* const p = params[K];
            if ((e.moving >> k) & 1)
            {
                take (p, m);
                heldFrames[K] = 0;
            }
            else if (const float v = *next++; ! (heldFrames[K] >= m && sameBits (v, held[K])))
            {
                std::fill (p, p + gyrix::chunkSize, v);
                held[K] = v;
                heldFrames[K] = gyrix::chunkSize;
            }
            if (padded > m)
                heldFrames[K] = std::min (heldFrames[K], m);
        }
        gyrix::padLanes (f, m, padded);
        f.position = e.position;
        f.positionStep = e.positionStep;
        f.path = e.path;
        f.doppler = e.doppler;
        f.room = e.room;

        head.render (f, m, e.stereo, e.monoSafe);
        copySamples (f.outL, outLeft + written, m);
        copySamples (f.outR, outRight + written, m);
        written += m;
    }
    return written == length && next == end;
}
