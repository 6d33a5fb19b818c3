#include "SplitMeasuredHead.h"

SplitMeasuredHead::SplitMeasuredHead (std::shared_ptr<const gyrix::MeasuredSet> set, bool placesOffThePlane, gyrix::MeasuredHead::Equalisation eq)
    : firstHead (set, placesOffThePlane, eq), secondHead (std::move (set), placesOffThePlane, eq)
{
}

void SplitMeasuredHead::takeSecondInputFrom (const float* left, const float* right) noexcept
{
    secondLeft = left;
    secondRight = right;
}

void SplitMeasuredHead::FirstPart::prepare (double sampleRate)
{
    owner.firstHead.prepare (sampleRate);
    owner.secondHead.prepare (sampleRate);
}

void SplitMeasuredHead::FirstPart::render (gyrix::Frames& f, int m, bool stereo, bool) noexcept
{
    owner.firstHead.renderWithSecondInput (f, m, stereo, owner.secondLeft, owner.secondRight);
    if (owner.secondLeft != nullptr)
    {
        owner.secondLeft += m;
        owner.secondRight += m;
    }
}
