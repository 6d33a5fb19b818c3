#include "MeasuredHeadParts.h"

#include "Angles.h"
#include "DelayLineReader.h"
#include "FastMath.h"

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>

namespace gyrix
{
MeasuredHead::Place MeasuredHead::Prepared::placeOf (float degrees) const noexcept
{
    float a = wrap360 (degrees);
    if (a >= 360.0f) // a tiny negative angle can round up to 360
        a = 0.0f;
    const auto n = ring.size();
    const auto step = std::min<std::size_t> (static_cast<std::size_t> (a * (placeSteps / 360.0f)), placeSteps - 1);
    std::size_t lower = placeTable[step];
    std::size_t upper = lower + 1 == n ? 0 : lower + 1;
    // The table is exact to a tenth of a degree; a ring direction inside that tenth moves it on.
    while (upper != 0 && ring.degrees[upper] <= a)
    {
        lower = upper;
        upper = upper + 1 == n ? 0 : upper + 1;
    }
    float along = a - ring.degrees[lower];
    if (along < 0.0f)
        along += 360.0f;
    return { lower, upper, std::clamp (along * inverseGaps[lower], 0.0f, 1.0f) };
}

MeasuredHead::Prepared::Span MeasuredHead::Prepared::spanAt (float unrolled) const noexcept
{
    const float first = ring.degrees[0];
    const Place place = placeOf (unrolled);
    Span s;
    s.from = ring.degrees[place.lower];
    s.from += s.from < first ? 360.0f : 0.0f;
    s.to = place.upper == 0 ? first + 360.0f : ring.degrees[place.upper];
    s.inverseGap = inverseGaps[place.lower];
    s.left = ring.delay (place.lower, 0);
    s.leftAcross = ring.delay (place.upper, 0) - s.left;
    s.right = ring.delay (place.lower, 1);
    s.rightAcross = ring.delay (place.upper, 1) - s.right;
    return s;
}

void MeasuredHead::Prepared::delaysAt (const float* directions, int n, float* left, float* right) const noexcept
{
    constexpr auto half = static_cast<float> (DelayLineReader::halfTaps);
    if (ring.size() == 0)
    {
        std::fill (left, left + n, half);
        std::fill (right, right + n, half);
        return;
    }
    const float first = ring.degrees[0];
    Span span;
    const auto oneFrame = [&] (int i, float unrolled) {
        if (! (unrolled >= span.from && unrolled < span.to))
            span = spanAt (unrolled);
        const float t = std::min ((unrolled - span.from) * span.inverseGap, 1.0f);
        left[i] = span.left + t * span.leftAcross + half;
        right[i] = span.right + t * span.rightAcross + half;
    };
    int i = 0;
#if defined(__SSE2__)
    const __m128 turn = _mm_set1_ps (360.0f), firstV = _mm_set1_ps (first), one = _mm_set1_ps (1.0f), halfV = _mm_set1_ps (half);
    for (; i + 4 <= n; i += 4)
    {
        // wrap360() four at a time; a tiny negative angle that rounds up to 360 counts as 0.
        __m128 w = fast::wrap360x4 (_mm_loadu_ps (directions + i));
        w = _mm_andnot_ps (_mm_cmpge_ps (w, turn), w);
        const __m128 u = _mm_add_ps (w, _mm_and_ps (_mm_cmplt_ps (w, firstV), turn));
        const __m128 inSpan = _mm_and_ps (_mm_cmpge_ps (u, _mm_set1_ps (span.from)), _mm_cmplt_ps (u, _mm_set1_ps (span.to)));
        if (_mm_movemask_ps (inSpan) != 0xf)
        {
            alignas (16) float unrolled[4];
            _mm_store_ps (unrolled, u);
            for (int k = 0; k < 4; ++k)
                oneFrame (i + k, unrolled[k]);
            continue;
        }
        const __m128 t = _mm_min_ps (_mm_mul_ps (_mm_sub_ps (u, _mm_set1_ps (span.from)), _mm_set1_ps (span.inverseGap)), one);
        _mm_storeu_ps (left + i, _mm_add_ps (_mm_add_ps (_mm_set1_ps (span.left), _mm_mul_ps (t, _mm_set1_ps (span.leftAcross))), halfV));
        _mm_storeu_ps (right + i, _mm_add_ps (_mm_add_ps (_mm_set1_ps (span.right), _mm_mul_ps (t, _mm_set1_ps (span.rightAcross))), halfV));
    }
#endif
    for (; i < n; ++i)
    {
        float a = wrap360 (directions[i]);
        a = a >= 360.0f ? 0.0f : a;
        oneFrame (i, a + (a < first ? 360.0f : 0.0f));
    }
}

SpherePlace MeasuredHead::Prepared::placeOnSphere (const Vec3& direction, std::uint32_t lastTriangle) const noexcept
{
    return triangulation->place (direction, lastTriangle);
}

std::array<float, 2> MeasuredHead::Prepared::delaysAt (const SpherePlace& place) const noexcept
{
    constexpr auto half = static_cast<float> (DelayLineReader::halfTaps);
    std::array<float, 2> d { half, half };
    for (int ear = 0; ear < 2; ++ear)
        for (int i = 0; i < 3; ++i)
            d[static_cast<size_t> (ear)] += place.weights[static_cast<size_t> (i)] * delayOf (place.measurements[static_cast<size_t> (i)], ear);
    return d;
}

MeasuredHead::Where MeasuredHead::whereAtTheBlocksEnd (Source& s, int ear) noexcept
{
    const auto& p = *prepared;
    auto& e = s.ears[static_cast<std::size_t> (ear)];
    const float* const elevations = s.elevationsFor (ear);
    // A block whose frames all lie on the plane plays the ring, as the first release did;
    // any other plays the sphere.
    bool onPlane = true;
    if (p.hasSphere())
        for (int i = 0; i < B && onPlane; ++i)
            onPlane = elevations[i] == 0.0f;
    Where where;
    where.onSphere = ! onPlane;
    if (onPlane)
    {
        where.ring = p.placeOf (s.directionsFor (ear)[B - 1]);
    }
    else
    {
        where.sphere = p.placeOnSphere (s.directionOf (B - 1, ear), e.triangle);
        e.triangle = where.sphere.triangle;
    }
    return where;
}

void MeasuredHead::sphereDelays (Source& s, int ear, const SpherePlace& last, float* delays) const noexcept
{
    // Read every `step` frames, where the source's direction has moved little (five degrees
    // at the fastest motion), and joined by straight lines from the last block's last frame:
    // within a few hundredths of a sample of reading every frame.
    constexpr int step = 32;
    static_assert (B % step == 0, "the last frame is read");
    const auto& p = *prepared;
    auto& e = s.ears[static_cast<std::size_t> (ear)];
    const auto E = static_cast<std::size_t> (ear);
    int done = 0;
    float at = e.lastDelay;
    if (! s.delaysKnown)
        at = p.delaysAt (p.placeOnSphere (s.directionOf (0, ear), e.triangle))[E];
    for (int k = step - 1; k < B; k += step)
    {
        SpherePlace place = last; // the block's last frame is where the block ends
        if (k < B - 1)
        {
            place = p.placeOnSphere (s.directionOf (k, ear), e.triangle);
            e.triangle = place.triangle;
        }
        const float d = p.delaysAt (place)[E];
        const float stepBy = (d - at) / static_cast<float> (k + 1 - done);
        for (int i = done; i <= k; ++i)
            delays[i] = at + static_cast<float> (i + 1 - done) * stepBy;
        delays[k] = d;
        at = d;
        done = k + 1;
    }
    e.triangle = last.triangle;
}
} // namespace gyrix
