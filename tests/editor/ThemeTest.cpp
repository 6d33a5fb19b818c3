// The house look's pure parts: seeded noise, hand-drawn shapes, the ripple and the
// embedded typefaces.

#include "theme/Fonts.h"
#include "theme/HandDrawn.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// One step of a path with just the coordinates that its type uses, so two paths can be compared
// step by step.
struct Element
{
    juce::Path::Iterator::PathElementType type;
    std::vector<juce::Point<float>> points;
};

// Copies each step out of the iterator, because next() overwrites the iterator's fields.
std::vector<Element> elementsOf (const juce::Path& path)
{
    std::vector<Element> out;
    for (juce::Path::Iterator it (path); it.next();)
    {
        Element e { it.elementType, {} };
        switch (it.elementType)
        {
            // The two control points come first and the end point last, in the order the path
            // stores them.
            case juce::Path::Iterator::cubicTo: e.points = { { it.x1, it.y1 }, { it.x2, it.y2 }, { it.x3, it.y3 } }; break;
            case juce::Path::Iterator::quadraticTo: e.points = { { it.x1, it.y1 }, { it.x2, it.y2 } }; break;
            case juce::Path::Iterator::closePath: break;
            // Covers starts of sub-paths and straight lines, which both carry a single point.
            default: e.points = { { it.x1, it.y1 } }; break;
        }
        out.push_back (e);
    }
    return out;
}

// Flattens the path in drawing order. Curve control points are included and a close adds nothing,
// so a closed polygon yields its start plus one point per line.
std::vector<juce::Point<float>> pointsOf (const juce::Path& path)
{
    std::vector<juce::Point<float>> out;
    for (const auto& e : elementsOf (path))
        out.insert (out.end(), e.points.begin(), e.points.end());
    return out;
}

// Compares the text form, which carries the step types and the coordinates, so differences below
// the printed precision do not count.
bool samePath (const juce::Path& a, const juce::Path& b) { return a.toString() == b.toString(); }
} // namespace

TEST (Theme, LatticeValuesAreFixedHashes)
{
    struct Case { int seed, k; double expected; };
    // Pinned because every wobble built on these hashes would change its look with them. Negative
    // seeds and positions are included, as both are valid input.
    const Case cases[] = { { 0, 0, -1.0 },
                           { 0, 1, 0.2823987182421608 },
                           { 1, 0, -0.1106431677729458 },
                           { 41, 7, -0.5789730678263523 },
                           { 77, -3, -0.5667048142214084 },
                           { -5, 123456, -0.8233920805676356 } };
    for (const auto& c : cases)
        EXPECT_NEAR (theme::latticeValue (c.seed, c.k), c.expected, 1e-6) << c.seed << ", " << c.k;
}

TEST (Theme, ValueNoiseIsSmoothBetweenTheLatticeValues)
{
    struct Case { int seed; float x; double expected; };
    // The fractional part decides the blend: 2.5 lies half way between lattice points 2 and 3. For
    // -1.75 the cell starts at -2, so the position has to be rounded down; cutting off the
    // fraction would pick the cell at -1.
    const Case cases[] = { { 41, 2.5f, -0.10077058060578314 },
                           { 41, 0.25f, -0.7980287251087205 },
                           { 19, -1.75f, 0.3694981689173723 },
                           { 3, 33.6f, 0.22067463187609662 } };
    for (const auto& c : cases)
        EXPECT_NEAR (theme::valueNoise (c.seed, c.x), c.expected, 1e-5) << c.seed << ", " << c.x;

    for (int seed : { 3, 19, 41, 77, 107 })
    {
        // The range crosses zero, where rounding towards zero instead of down would show.
        for (int k = -20; k <= 20; ++k)
        {
            // At a whole number the noise has to equal the lattice value itself. The slope is then
            // measured across both neighbouring cells, from 0.001 before to 0.001 after, and a
            // straight-line blend would usually fail it.
            const float x = static_cast<float> (k);
            EXPECT_FLOAT_EQ (theme::valueNoise (seed, x), theme::latticeValue (seed, k));
            // Flat at the integers: no kinks where two lattice cells meet.
            const float slope = (theme::valueNoise (seed, x + 1e-3f) - theme::valueNoise (seed, x - 1e-3f)) / 2e-3f;
            EXPECT_NEAR (slope, 0.0f, 0.02f) << seed << " at " << k;
        }
        // The step gives about 77 samples in each lattice cell, so the range is checked well
        // inside the cells and not only at their ends.
        for (float x = -10.0f; x < 10.0f; x += 0.013f)
        {
            const float v = theme::valueNoise (seed, x);
            ASSERT_GE (v, -1.0f);
            ASSERT_LE (v, 1.0f);
            // A move of 0.0001 may change the value by at most 0.001, which a jump between cells
            // would exceed.
            ASSERT_NEAR (theme::valueNoise (seed, x + 1e-4f), v, 1e-3f) << "continuous at " << x;
        }
    }
}

TEST (Theme, EveryWobbleIsDeterministicAndMovesWithItsSeed)
{
    const juce::Rectangle<float> rect (10.5f, 20.5f, 455.0f, 137.0f);
    // Fixes every argument but the seed, so the loop below can treat the four generators alike.
    struct Shape { const char* what; std::function<juce::Path (int seed)> make; };
    const Shape shapes[] = {
        { "ellipse", [] (int s) { return theme::wobblyEllipse (160.0f, 160.0f, 156.0f, s, 1.6f, 96); } },
        { "rect", [rect] (int s) { return theme::wobblyRect (rect, s, 1.0f, 14.0f); } },
        { "line", [] (int s) { return theme::wobblyLine ({ 20.0f, 58.0f }, { 840.0f, 58.0f }, s, 0.9f, 12.0f); } },
        { "liquify", [] (int s) {
             juce::Path p;
             p.addStar ({ 50.0f, 50.0f }, 7, 20.0f, 45.0f);
             return theme::liquify (p, s, 2.2f, 1.6f);
         } },
    };
    for (const auto& shape : shapes)
    {
        // Two separate calls must agree, which rules out a random source or state kept between
        // calls. The next line takes a neighbouring seed, where a weak hash would be most likely
        // to repeat itself.
        EXPECT_TRUE (samePath (shape.make (41), shape.make (41))) << shape.what;
        EXPECT_FALSE (samePath (shape.make (41), shape.make (42))) << shape.what;
        // A new seed changes the wobble, not the shape's place or size.
        const auto a = shape.make (41).getBounds();
        const auto b = shape.make (42).getBounds();
        EXPECT_NEAR (a.getCentreX(), b.getCentreX(), 4.0f) << shape.what;
        EXPECT_NEAR (a.getCentreY(), b.getCentreY(), 4.0f) << shape.what;
        EXPECT_NEAR (a.getWidth(), b.getWidth(), 6.0f) << shape.what;
    }
}

TEST (Theme, WobblyEllipseStaysNearItsCircleAndCloses)
{
    // Radius 100 with amplitude 1.6 keeps each point between 98.4 and 101.6 from the centre.
    const auto path = theme::wobblyEllipse (160.0f, 160.0f, 100.0f, 41, 1.6f, 96);
    const auto elements = elementsOf (path);
    ASSERT_EQ (elements.size(), 98u) << "a start, 96 lines and a close";
    EXPECT_EQ (elements.back().type, juce::Path::Iterator::closePath);
    // Step 0 is the start, 1 to 96 are the lines and 97 is the close. Exact equality means that
    // the noise has to repeat after a full turn, or a small notch would show at the seam.
    EXPECT_EQ (elements[96].points[0], elements[0].points[0]) << "the last line returns exactly to the start";
    for (const auto& p : pointsOf (path))
        EXPECT_NEAR (p.getDistanceFrom ({ 160.0f, 160.0f }), 100.0f, 1.6f + 1e-3f);

    // A negative segment count gives an empty path.
    EXPECT_TRUE (theme::wobblyEllipse (0.0f, 0.0f, 10.0f, 1, 1.0f, -3).isEmpty());
}

TEST (Theme, WobblyRectPassesThroughItsCornersExactly)
{
    // Each edge has len / segment parts, at least two: one corner and the nudged points between.
    struct Case { juce::Rectangle<float> rect; int horizontalParts, verticalParts; };
    // The length is divided by 14 and the fraction dropped: 455 / 14 = 32.5 gives 32 parts and 137
    // / 14 = 9.8 gives 9. In the last row 20 / 14 would give 1 and 10 / 14 would give 0, so the
    // minimum of 2 applies to both.
    const Case cases[] = {
        { { 0.5f, 0.5f, 455.0f, 137.0f }, 32, 9 },
        { { 360.0f, 72.0f, 480.0f, 176.0f }, 34, 12 },
        { { 5.0f, 5.0f, 20.0f, 10.0f }, 2, 2 },
    };
    for (const auto& c : cases)
    {
        const auto path = theme::wobblyRect (c.rect, 77, 1.2f, 14.0f);
        const auto points = pointsOf (path);
        const size_t h = static_cast<size_t> (c.horizontalParts), v = static_cast<size_t> (c.verticalParts);
        // Each edge contributes its starting corner and one point fewer than its parts, so 32 and
        // 9 parts make 2 * 41 = 82 points. The first corner is not repeated, because the close
        // draws the way back to it. This stays an assertion, as the indexing below depends on it.
        ASSERT_EQ (points.size(), 2 * (h + v)) << c.rect.toString();
        EXPECT_EQ (elementsOf (path).back().type, juce::Path::Iterator::closePath);

        // The corners run clockwise from the top left. With 32 and 9 parts they sit at 0, 32, 41
        // and 73.
        EXPECT_EQ (points[0], c.rect.getTopLeft());
        EXPECT_EQ (points[h], c.rect.getTopRight());
        EXPECT_EQ (points[h + v], c.rect.getBottomRight());
        EXPECT_EQ (points[2 * h + v], c.rect.getBottomLeft());

        // Everything else is nudged sideways by at most the amplitude.
        for (const auto& p : points)
        {
            // How far the point lies beyond the nearest side it has crossed, or 0 for a point
            // inside or on the rectangle.
            const float outside = std::max ({ c.rect.getX() - p.x, p.x - c.rect.getRight(), c.rect.getY() - p.y, p.y - c.rect.getBottom(), 0.0f });
            EXPECT_LE (outside, 1.2f + 1e-3f);
        }
    }
}

TEST (Theme, WobblyLineDisplacesItsEndsSideways)
{
    const juce::Point<float> a { 20.0f, 58.0f }, b { 840.0f, 58.0f };
    const auto path = theme::wobblyLine (a, b, 19, 0.9f, 12.0f);
    const auto points = pointsOf (path);
    // The length of 820 divided by 12 is 68.3, which is cut to 68 segments and so 69 points.
    ASSERT_EQ (points.size(), 69u) << "68 segments of about 12 pixels";
    EXPECT_NE (elementsOf (path).back().type, juce::Path::Iterator::closePath) << "left open";

    // The line is level, so sideways means vertical and the x of both ends stays untouched.
    EXPECT_FLOAT_EQ (points.front().x, a.x);
    EXPECT_FLOAT_EQ (points.back().x, b.x);
    // Ties the line to the shared noise: the start moves by the amplitude times the lattice value
    // at position 0. Unlike the corners of wobblyRect, the ends are not pinned.
    EXPECT_NEAR (points.front().y, a.y + 0.9f * theme::latticeValue (19, 0), 1e-4f) << "the start moves too";
    EXPECT_NE (points.front().y, a.y);
    for (const auto& p : points)
        EXPECT_NEAR (p.y, 58.0f, 0.9f + 1e-4f);
}

TEST (Theme, LiquifyWarpsGentlyAndKeepsTheStructure)
{
    EXPECT_TRUE (theme::liquify ({}, 5, 2.2f, 1.6f).isEmpty());

    // Mixes straight lines, both kinds of curve, closed sub-paths and an open one, so that each
    // step type passes through the warp.
    juce::Path source;
    source.addRectangle (10.0f, 10.0f, 40.0f, 20.0f);
    source.startNewSubPath (100.0f, 100.0f);
    source.quadraticTo (120.0f, 80.0f, 140.0f, 100.0f);
    source.cubicTo (150.0f, 120.0f, 160.0f, 80.0f, 170.0f, 100.0f);
    source.closeSubPath();
    source.startNewSubPath (200.0f, 10.0f);
    source.lineTo (220.0f, 30.0f); // an open sub-path stays open

    const auto warped = elementsOf (theme::liquify (source, 5, 2.2f, 1.6f));
    const auto original = elementsOf (source);
    // The sizes have to match before the steps are compared by index.
    ASSERT_EQ (warped.size(), original.size());
    for (size_t i = 0; i < warped.size(); ++i)
    {
        EXPECT_EQ (warped[i].type, original[i].type) << i;
        ASSERT_EQ (warped[i].points.size(), original[i].points.size());
        // Control points are moved too, and each axis has its own limit: 2.2 across and 1.6 down.
        for (size_t j = 0; j < warped[i].points.size(); ++j)
        {
            EXPECT_LE (std::abs (warped[i].points[j].x - original[i].points[j].x), 2.2f + 1e-4f);
            EXPECT_LE (std::abs (warped[i].points[j].y - original[i].points[j].y), 1.6f + 1e-4f);
        }
    }
}

TEST (Theme, RippleFadesOutwardAndIsEmptyWithoutRings)
{
    // Zero rings still give an image of the requested size, only fully transparent, so a caller
    // can draw it without a special case.
    const auto none = theme::makeRipple (64, 0, 3);
    ASSERT_EQ (none.getWidth(), 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ (none.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;

    const auto ripple = theme::makeRipple (200, 9, 3);
    EXPECT_EQ (ripple.getWidth(), 200);
    EXPECT_EQ (ripple.getHeight(), 200);
    // The inner half of the radius is summed, where any paint will do. Beyond 96 of 100 the
    // strongest single pixel counts, since a sum could hide one hard edge among many clear pixels.
    // The band between is not judged.
    int innerPaint = 0, outerPaint = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
        {
            const float r = juce::Point<float> (static_cast<float> (x) - 100.0f, static_cast<float> (y) - 100.0f).getDistanceFromOrigin();
            const int alpha = ripple.getPixelAt (x, y).getAlpha();
            if (r < 50.0f)
                innerPaint += alpha;
            else if (r > 96.0f)
                outerPaint = std::max (outerPaint, alpha);
        }
    EXPECT_GT (innerPaint, 0) << "the inner rings are opaque";
    EXPECT_LT (outerPaint, 8) << "the outermost ring has faded out";
}

TEST (Theme, TypefacesComeFromTheEmbeddedFilesOncePerProcess)
{
    struct Case { const char* what; juce::Typeface::Ptr typeface; const char* family; bool italic; };
    // The family name tells an embedded face from a system fallback. The two mono faces share a
    // family and differ only in style, which the check for "bold" below covers.
    const Case cases[] = { { "mono", theme::tfMono(), "Space Mono", false },
                           { "mono semi", theme::tfMonoSemi(), "Space Mono", false },
                           { "display", theme::tfDisplay(), "Anton", false },
                           { "serif italic", theme::tfSerifItalic(), "Barlow Condensed", true } };
    for (const auto& c : cases)
    {
        // Has to stop the test on null, because the next lines dereference the pointer.
        ASSERT_NE (c.typeface, nullptr) << c.what;
        EXPECT_EQ (c.typeface->getName(), c.family) << c.what;
        EXPECT_EQ (c.typeface->getStyle().containsIgnoreCase ("italic"), c.italic) << c.what;
    }
    EXPECT_TRUE (theme::tfMonoSemi()->getStyle().containsIgnoreCase ("bold"));

    // Compares pointers, not names: two fonts made separately must hold the same typeface object.
    EXPECT_EQ (theme::mono (9.0f).getTypefacePtr(), theme::mono (9.0f).getTypefacePtr()) << "shared, never reloaded";
    EXPECT_EQ (theme::tfDisplay(), theme::tfDisplay());
    EXPECT_FLOAT_EQ (theme::serifItalic (13.0f).getHeight(), 13.0f) << "heights pass through unchanged";
    EXPECT_FLOAT_EQ (theme::display (42.7f).getHeight(), 42.7f);
    EXPECT_FLOAT_EQ (theme::mono (9.0f).getExtraKerningFactor(), 0.0f) << "callers add kerning";
}
