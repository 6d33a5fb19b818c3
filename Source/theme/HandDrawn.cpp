#include "HandDrawn.h"

#include "Palette.h"

#include <cmath>
#include <cstdint>

namespace theme
{
namespace
{
    constexpr float twoPi = juce::MathConstants<float>::twoPi;

    // How far along the noise each step moves: smaller is a slower, rounder wobble.
    constexpr float ellipseStride = 0.35f;
    constexpr float rectStride = 0.9f;
    constexpr float lineStride = 0.8f;
} // namespace

float latticeValue (int seed, int k) noexcept
{
    uint32_t v = static_cast<uint32_t> (seed) * 374761393u + static_cast<uint32_t> (k) * 668265263u;
    v ^= v >> 13;
    v *= 1274126177u;
    const uint32_t m = (v & 0xFFFFu) ^ (v >> 16);
    return static_cast<float> (m) / 32767.5f - 1.0f;
}

float valueNoise (int seed, float x) noexcept
{
    const int k = static_cast<int> (std::floor (x));
    const float f = x - static_cast<float> (k);
    const float l0 = latticeValue (seed, k);
    const float l1 = latticeValue (seed, k + 1);
    return l0 + (l1 - l0) * (3.0f - 2.0f * f) * f * f;
}

juce::Path wobblyEllipse (float cx, float cy, float radius, int seed, float amplitude, int segments)
{
    juce::Path p;
    if (segments < 1)
        return p;

    auto point = [&] (int u) {
        const float theta = twoPi * static_cast<float> (u) / static_cast<float> (segments);
        const float rho = radius + amplitude * valueNoise (seed, ellipseStride * static_cast<float> (u));
        return juce::Point<float> (cx + rho * std::cos (theta), cy + rho * std::sin (theta));
    };

    p.startNewSubPath (point (0));
    for (int i = 1; i <= segments; ++i)
        p.lineTo (point (i == segments ? 0 : i));
    p.closeSubPath();
    return p;
}

juce::Path wobblyRect (juce::Rectangle<float> rect, int seed, float amplitude, float segmentLength)
{
    juce::Path p;
    if (rect.isEmpty() || ! (segmentLength > 0.0f))
        return p;

    const juce::Point<float> corners[] = { rect.getTopLeft(), rect.getTopRight(), rect.getBottomRight(), rect.getBottomLeft() };
    int step = 0;
    for (int e = 0; e < 4; ++e)
    {
        const auto a = corners[e];
        const auto b = corners[(e + 1) % 4];
        const float length = a.getDistanceFrom (b);
        const int n = std::max (2, static_cast<int> (length / segmentLength));
        const auto d = (b - a) / length;
        const juce::Point<float> inward (-d.y, d.x);

        if (e == 0)
            p.startNewSubPath (a);
        else
            p.lineTo (a);

        for (int j = 1; j < n; ++j)
            p.lineTo (a + d * (length * static_cast<float> (j) / static_cast<float> (n))
                      + inward * (amplitude * valueNoise (seed, rectStride * static_cast<float> (step + j))));
        step += n;
    }
    p.closeSubPath();
    return p;
}

juce::Path wobblyLine (juce::Point<float> a, juce::Point<float> b, int seed, float amplitude, float segmentLength)
{
    juce::Path p;
    const float length = a.getDistanceFrom (b);
    if (! (length > 0.0f) || ! (segmentLength > 0.0f))
        return p;

    const int n = std::max (2, static_cast<int> (length / segmentLength));
    const auto d = (b - a) / length;
    const juce::Point<float> side (-d.y, d.x);
    for (int i = 0; i <= n; ++i)
    {
        const auto point = a + d * (length * static_cast<float> (i) / static_cast<float> (n))
                           + side * (amplitude * valueNoise (seed, lineStride * static_cast<float> (i)));
        if (i == 0)
            p.startNewSubPath (point);
        else
            p.lineTo (point);
    }
    return p;
}

juce::Path liquify (const juce::Path& source, int seed, float amountX, float amountY)
{
    const float s = static_cast<float> (seed);
    auto warp = [=] (float x, float y) {
        return juce::Point<float> (x + amountX * std::sin (0.012f * x + 0.075f * y + s),
                                   y + amountY * std::sin (0.04f * x + 0.02f * y + 0.7f * s));
    };

    juce::Path p;
    for (juce::Path::Iterator it (source); it.next();)
    {
        switch (it.elementType)
        {
            case juce::Path::Iterator::startNewSubPath: p.startNewSubPath (warp (it.x1, it.y1)); break;
            case juce::Path::Iterator::lineTo: p.lineTo (warp (it.x1, it.y1)); break;
            case juce::Path::Iterator::quadraticTo: p.quadraticTo (warp (it.x1, it.y1), warp (it.x2, it.y2)); break;
            case juce::Path::Iterator::cubicTo: p.cubicTo (warp (it.x1, it.y1), warp (it.x2, it.y2), warp (it.x3, it.y3)); break;
            case juce::Path::Iterator::closePath: p.closeSubPath(); break;
            default: break;
        }
    }
    return p;
}

juce::Image makeRipple (int size, int rings, int seed)
{
    juce::Image image (juce::Image::ARGB, size, size, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        if (rings > 0)
        {
            const juce::Colour cycle[] = { pink, violet, goldDim };
            const float half = static_cast<float> (size) * 0.5f;
            const float strokeWidth = half / static_cast<float> (rings) * 0.3f;
            const float amplitude = 0.9f * strokeWidth;
            for (int k = 1; k <= rings; ++k)
            {
                const float radius = static_cast<float> (k) * half / static_cast<float> (rings);
                const float alpha = juce::jlimit (0.0f, 1.0f, (1.0f - radius / half) / 0.45f);
                g.setColour (cycle[(k - 1) % 3].withAlpha (alpha));
                g.strokePath (wobblyEllipse (half, half, radius, seed + k - 1, amplitude, 96), juce::PathStrokeType (strokeWidth));
            }
        }
    }

    juce::ImageConvolutionKernel blur (7);
    blur.createGaussianBlur (2.5f);
    blur.applyToImage (image, image, image.getBounds());
    return image;
}

void drawSpiralSun (juce::Graphics& g, float cx, float cy, float radius, juce::Colour colour)
{
    juce::Path spiral;
    spiral.startNewSubPath (cx, cy);
    for (int i = 1; i <= 160; ++i)
    {
        const float t = static_cast<float> (i) / 160.0f;
        const float rho = (radius - 4.0f) * t;
        const float theta = t * 3.2f * twoPi;
        spiral.lineTo (cx + rho * std::cos (theta), cy + rho * std::sin (theta));
    }
    g.setColour (colour);
    g.strokePath (spiral, juce::PathStrokeType (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    juce::Path rays;
    for (int i = 0; i < 14; ++i)
    {
        const float a = static_cast<float> (i) / 14.0f * twoPi;
        rays.addTriangle (cx + (radius + 6.0f) * std::cos (a), cy + (radius + 6.0f) * std::sin (a),
                          cx + (radius + 14.0f) * std::cos (a), cy + (radius + 14.0f) * std::sin (a),
                          cx + (radius + 6.0f) * std::cos (a + 0.16f), cy + (radius + 6.0f) * std::sin (a + 0.16f));
    }
    g.fillPath (rays);
}

void drawDrip (juce::Graphics& g, float x, float y, float length, juce::Colour colour)
{
    const int seed = static_cast<int> (std::trunc (7.0f * x)) + static_cast<int> (std::trunc (13.0f * length));
    float r[9];
    for (int k = 1; k <= 8; ++k)
        r[k] = latticeValue (seed, k);

    const float w = 4.4f + r[1];
    const float half = 2.2f * w + std::max (0.0f, 0.08f * length);
    const float cx = x + 2.5f;
    const float b = 4.5f + 0.07f * length;
    const float dx = cx + r[2] * 0.07f * length;
    const float dropRadius = 1.05f * w + 0.035f * length;
    const float bottom = y + length;
    const float neck = 0.55f * w;

    juce::Path body;
    body.startNewSubPath (cx - half, y);
    body.cubicTo (cx - half, y + 0.85f * b, cx - 1.8f * w, y + b, cx - 0.5f * w, y + b + 1.5f);
    body.cubicTo (cx - neck, y + 0.35f * length, dx - 0.55f * neck, y + 0.62f * length, dx - 0.5f * neck, bottom - 0.6f * dropRadius);
    body.lineTo (dx + 0.5f * neck, bottom - 0.6f * dropRadius);
    body.cubicTo (dx + 0.55f * neck, y + 0.62f * length, cx + neck, y + 0.35f * length, cx + 0.5f * w, y + b + 1.5f);
    body.cubicTo (cx + 1.8f * w, y + b, cx + half, y + 0.85f * b, cx + half, y);
    body.closeSubPath();

    g.setColour (colour);
    g.fillPath (body);
    g.fillEllipse (dx - dropRadius, bottom - 1.15f * dropRadius, 2.0f * dropRadius, 2.3f * dropRadius);

    const float splash1 = 3.2f + r[5];
    g.fillEllipse (cx + half + 3.0f + 2.0f * r[4], y + 0.6f * b, splash1, splash1);
    if (r[3] > -0.2f)
    {
        const float splash2 = 2.4f + 0.6f * r[7];
        g.fillEllipse (cx - half - 5.0f + 2.0f * r[6], y + 0.4f * b, splash2, splash2);
    }
    if (length > 30.0f)
        g.fillEllipse (dx + dropRadius + 2.0f + 2.0f * r[8], bottom + 0.9f * dropRadius, 2.6f, 2.6f);

    g.setColour (colour.brighter (0.55f).withAlpha (0.45f * colour.getFloatAlpha()));
    g.drawLine (cx - 0.15f * w, y + b + 4.0f, dx - 0.15f * neck, bottom - 1.6f * dropRadius, 1.2f);
    g.fillEllipse (dx - 0.45f * dropRadius - 0.8f, bottom - 0.35f * dropRadius - 0.8f, 1.9f, 1.9f);
}

void drawPanelFrame (juce::Graphics& g, juce::Rectangle<float> rect, int seed)
{
    g.setColour (pink.withAlpha (0.55f));
    g.strokePath (wobblyRect (rect.translated (4.0f, 4.0f), seed + 1, 1.4f, 14.0f), juce::PathStrokeType (2.0f));
    g.setColour (ink90);
    g.fillRect (rect);
    g.setColour (paper.withAlpha (0.28f));
    g.strokePath (wobblyRect (rect, seed, 1.2f, 14.0f), juce::PathStrokeType (1.0f));
}
} // namespace theme
