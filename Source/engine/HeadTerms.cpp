/*
 * Chooses the mono and stereo term kernels and their frame step for HeadModel: eight frames where
 * the processor reports AVX2, else four.
 */
#include "HeadTerms.h"

#include "Angles.h"
#include "FastMath.h"

#if (defined(__x86_64__) || defined(__i386__)) && GYRIX_HEAD_TERMS_AVX2
 // An undefined GYRIX_HEAD_TERMS_AVX2 counts as 0, leaving the AVX2 kernels unreferenced.
 #define GYRIX_CAN_DISPATCH 1
#else
 #define GYRIX_CAN_DISPATCH 0
#endif

namespace gyrix
{
static_assert (headterms::degToRadF == degToRad, "the factor the engine has always used");
static_assert (headterms::halfPiF == static_cast<float> (halfPi), "the pan angle's factor as it has always been");
static_assert (centreGain == 0.70710678f, "the same float the pan gains have always used");

namespace
{
    void fillMonoFourLanes (const Frames& f, int begin, int end, float itdScale, HeadTerms& out) noexcept
    {
        headterms::fill<fast::FourLanes, 1> (f, begin, end, itdScale, out);
    }

    void fillStereoFourLanes (const Frames& f, int begin, int end, float itdScale, HeadTerms& out) noexcept
    {
        headterms::fill<fast::FourLanes, 2> (f, begin, end, itdScale, out);
    }
} // namespace

HeadTermKernels HeadTermKernels::fourLanes() noexcept
{
    // HeadModel::writeTerms also finishes with this pair: 50 frames pad to 52, an eight-frame
    // kernel takes 48, these the last four.
    return { fillMonoFourLanes, fillStereoFourLanes, 4 };
}

HeadTermKernels HeadTermKernels::forThisProcessor() noexcept
{
#if GYRIX_CAN_DISPATCH
    // Must precede the query in case this runs during static initialisation, before the runtime
    // has filled in the processor data.
    __builtin_cpu_init();
    if (__builtin_cpu_supports ("avx2"))
        return { headterms::fillMonoAvx2, headterms::fillStereoAvx2, 8 };
#endif
    return fourLanes();
}
} // namespace gyrix
