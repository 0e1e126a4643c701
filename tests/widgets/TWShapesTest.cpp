// Rounded rectangles, shaded shapes and shadow lines.
#include "ValueWidgetsTestSupport.h"
#include "tests/support/GuiHarness.h"
#include "widgets/TWLookAndFeel.h"

#include <gtest/gtest.h>

using vwtest::countDifferentPixels;

namespace
{
using Flags = TWLookAndFeel::ShapeFlags;

// Collects the end point of each path element in drawing order: x1/y1 for a start or a line, x2/y2
// for a quadratic and x3/y3 for a cubic. Control points and close elements add nothing, so a
// straight-edged outline gives exactly its corners and each arc adds only its end.
std::vector<juce::Point<float>> vertices(const juce::Path& path)
{
    std::vector<juce::Point<float>> points;
    juce::Path::Iterator it(path);
    while (it.next())
    {
        if (it.elementType == juce::Path::Iterator::startNewSubPath ||
            it.elementType == juce::Path::Iterator::lineTo)
            points.emplace_back(it.x1, it.y1);
        else if (it.elementType == juce::Path::Iterator::quadraticTo)
            points.emplace_back(it.x2, it.y2);
        else if (it.elementType == juce::Path::Iterator::cubicTo)
            points.emplace_back(it.x3, it.y3);
    }
    return points;
}

// makeRoundedRect fills the path it is handed; the tip coordinates default to 0 for calls that set
// no notch flag.
juce::Path roundedRect(float x, float y, float w, float h, float r, int flags, float tipX = 0, float tipY = 0)
{
    juce::Path p;
    TWLookAndFeel::makeRoundedRect(p, x, y, w, h, r, flags, tipX, tipY);
    return p;
}

// Renders drawShadedShape with a fixed corner radius of 3 onto a w by h picture over the given
// background. The lambda captures by reference and is run inside renderDrawing, before this
// function returns.
juce::Image shaded(int w, int h, juce::Colour background, float sx, float sy, float sw, float sh,
                   juce::Colour fill, juce::Colour line, float t, int flags)
{
    return twtest::renderDrawing(
        w, h, background,
        [&](juce::Graphics& g)
        { TWLookAndFeel::drawShadedShape(g, sx, sy, sw, sh, 3.0f, fill, line, t, flags); });
}

} // namespace

TEST(TWShapes, RoundedRectIsSnappedToPixelCentres)
{
    // An origin of (0.3, 0.9) and a size of 10.7 by 6.2 come out as 0.5 to 10.5 by 0.5 to 6.5: a
    // whole-pixel size with every edge on a pixel centre.
    const auto rounded = roundedRect(0.3f, 0.9f, 10.7f, 6.2f, 2.0f, 0);
    EXPECT_EQ(rounded.getBounds(), juce::Rectangle<float>(0.5f, 0.5f, 10.0f, 6.0f));
    // Rounded corners cut the corner point off; squared ones keep it.
    EXPECT_FALSE(rounded.contains(0.7f, 0.7f));
    // With flags 0x0aa the same outline keeps its corner point at (0.7, 0.7), 0.2 px inside the
    // top-left corner.
    const auto square = roundedRect(0.0f, 0.0f, 10.0f, 6.0f, 2.0f, 0x0aa);
    EXPECT_EQ(square.getBounds(), juce::Rectangle<float>(0.5f, 0.5f, 10.0f, 6.0f));
    EXPECT_TRUE(square.contains(0.7f, 0.7f));
    const std::vector<juce::Point<float>> corners = {
        {0.5f, 0.5f}, {10.5f, 0.5f}, {10.5f, 6.5f}, {0.5f, 6.5f}};
    // Squared corners add no arcs, so the vertex list is exactly the four pixel-centred corners:
    // top left, top right, bottom right, bottom left.
    EXPECT_EQ(vertices(square), corners);
    // Each corner squares on its own.
    struct Corner
    {
        int flag;
        float x, y;
    };
    // Each probe point sits 0.2 px inside one corner (0.7 from 0.5, 10.3 from 10.5, 6.3 from 6.5).
    // The sum of the four contains() results must be 1, which proves that the one flag squares its
    // own corner and leaves the other three rounded.
    for (auto c :
         {Corner{Flags::squareTopLeft, 0.7f, 0.7f}, Corner{Flags::squareTopRight, 10.3f, 0.7f},
          Corner{Flags::squareBottomRight, 10.3f, 6.3f}, Corner{Flags::squareBottomLeft, 0.7f, 6.3f}})
    {
        const auto p = roundedRect(0.0f, 0.0f, 10.0f, 6.0f, 2.0f, c.flag);
        // Streaming c.flag names the failing corner in the test output.
        EXPECT_TRUE(p.contains(c.x, c.y)) << c.flag;
        EXPECT_EQ(p.contains(0.7f, 0.7f) + p.contains(10.3f, 0.7f) + p.contains(10.3f, 6.3f) +
                      p.contains(0.7f, 6.3f),
                  1)
            << c.flag;
    }
}

TEST(TWShapes, NotchPointsAtTheTipAndIsLimitedToHalfTheEdge)
{
    // Tip 20 px above a 20 px top edge: the base spans half the edge each side of the middle.
    auto points = vertices(
        roundedRect(0.0f, 0.0f, 20.0f, 10.0f, 2.0f, Flags::notchTop | Flags::joinedTop, 10.0f, -20.0f));
    // Every coordinate shifts by 0.5, so the tip (10, -20) becomes (10.5, -19.5). The tip is 20 px
    // from the edge, but the base half-width is capped at half the 20 px edge, 10. The base
    // therefore runs from 0.5 to 20.5, and each base end lands on a top corner, which appears
    // twice in the list.
    const std::vector<juce::Point<float>> top = {
        {0.5f, 0.5f}, {0.5f, 0.5f}, {10.5f, -19.5f}, {20.5f, 0.5f}, {20.5f, 0.5f}};
    // The ASSERT stops the test before points.begin() + 5 can run past the end of a short vertex
    // list.
    ASSERT_GE(points.size(), top.size());
    EXPECT_EQ(std::vector<juce::Point<float>>(points.begin(), points.begin() + 5), top);

    // Tip 3 px off the middle of the right edge: a base of half-width 3.
    points = vertices(roundedRect(0.0f, 0.0f, 20.0f, 10.0f, 0.0f, Flags::notchRight | 0x0aa, 23.0f, 5.0f));
    // The tip (23, 5) is 3 px beyond the right edge at x 20, so the half-width is 3, which is
    // under the cap of 5 for a 10 px edge. The base therefore sits at y 5.5 - 3 = 2.5 and 5.5 + 3
    // = 8.5, around the tip (23.5, 5.5).
    const std::vector<juce::Point<float>> right = {{0.5f, 0.5f},  {20.5f, 0.5f}, {20.5f, 2.5f},
                                                   {23.5f, 5.5f}, {20.5f, 8.5f}, {20.5f, 10.5f},
                                                   {0.5f, 10.5f}};
    EXPECT_EQ(points, right);

    // A tip on the edge gives a degenerate notch: every notch point is the tip.
    points = vertices(roundedRect(0.0f, 0.0f, 20.0f, 10.0f, 0.0f, Flags::notchBottom | 0x0aa, 10.0f, 10.0f));
    // The tip lies on the bottom edge at distance 0, so the half-width is 0 and both base ends and
    // the tip collapse to (10.5, 10.5).
    const std::vector<juce::Point<float>> bottom = {{0.5f, 0.5f},   {20.5f, 0.5f},  {20.5f, 10.5f},
                                                    {10.5f, 10.5f}, {10.5f, 10.5f}, {10.5f, 10.5f},
                                                    {0.5f, 10.5f}};
    EXPECT_EQ(points, bottom);

    // The left notch closes the outline back at the start.
    points = vertices(roundedRect(0.0f, 0.0f, 20.0f, 10.0f, 0.0f, Flags::notchLeft | 0x0aa, -6.0f, 5.0f));
    // On the left edge the notch is the last part drawn: the tip (-6, 5) becomes (-5.5, 5.5) third
    // from the end, followed by the upper base end and then the starting corner.
    EXPECT_EQ(points.back(), juce::Point<float>(0.5f, 0.5f));
    EXPECT_EQ(points[points.size() - 3], juce::Point<float>(-5.5f, 5.5f));
    // With a rounded top-left corner it ends at the start of that corner's arc, the notch centred on the
    // straight part: from (0.5, 8.5) up to (0.5, 2.5), middle 5.5, half-width 3.
    points = vertices(roundedRect(0.0f, 0.0f, 20.0f, 10.0f, 2.0f, Flags::notchLeft, -6.0f, 5.0f));
    // The last four vertices are the lower base end at 5.5 + 3, the tip, the upper base end at 5.5
    // - 3 and that same point again, where the outline closes at its start.
    const std::vector<juce::Point<float>> left = {{0.5f, 8.5f}, {-5.5f, 5.5f}, {0.5f, 2.5f}, {0.5f, 2.5f}};
    EXPECT_EQ(std::vector<juce::Point<float>>(points.end() - 4, points.end()), left);
    EXPECT_EQ(points.front(), juce::Point<float>(0.5f, 2.5f));
}

TEST(TWShapes, ShadedShapeHaloWithoutOutline)
{
    const juce::Colour fill(0xff3060c0), bg(0xff000000);
    const auto clearLine = juce::Colours::black.withAlpha(0.0f);
    // Reference picture: the shape covers x 4 to 24 and y 4 to 14, with no line thickness and no
    // flags.
    const auto plain = shaded(30, 20, bg, 4, 4, 20, 10, fill, clearLine, 0.0f, 0);
    // A clear line colour with a thickness draws no outline...
    EXPECT_EQ(countDifferentPixels(plain, shaded(30, 20, bg, 4, 4, 20, 10, fill, clearLine, 0.65f, 0)), 0);
    // ...but the halo still lightens the edge.
    const auto withHalo = shaded(30, 20, bg, 4, 4, 20, 10, fill, clearLine, 0.65f, Flags::halo);
    EXPECT_GT(countDifferentPixels(plain, withHalo), 20);
    // Pixel (4, 10) lies on the shape's left edge at mid height, where the halo must raise the
    // brightness.
    EXPECT_GT(withHalo.getPixelAt(4, 10).getBrightness(), plain.getPixelAt(4, 10).getBrightness());
    // Both colours nearly clear: nothing at all.
    const auto nothing =
        shaded(30, 20, bg, 4, 4, 20, 10, fill.withAlpha(0.04f), clearLine, 1.0f, Flags::halo | Flags::glare);
    // Both this picture and the blank one are drawn on the same black background, so any drawn
    // pixel would show up as a difference.
    EXPECT_EQ(countDifferentPixels(nothing, twtest::renderDrawing(30, 20, bg, [](juce::Graphics&) {})), 0);
}

TEST(TWShapes, FlatSunkenShapeIsFilledWithTheDarkenedFill)
{
    const juce::Colour fill(0xff3060c0);
    // Expected colour c8: the fill's saturation raised by 0.06 but held at or below 0.99, then
    // overlaid with a very dark, fully saturated version of the fill at alpha 0.1.
    const auto s2 = juce::jmin(fill.getSaturation() + 0.06f, 0.99f);
    const auto dark = fill.withSaturation(0.99f).withBrightness(0.25f);
    const auto c8 = fill.withSaturation(s2).overlaidWith(dark.withAlpha(0.1f));
    // The shape spans 2 to 46 by 2 to 36 on white. The 0.0 thickness and the clear line keep any
    // outline out of the sampled pixels.
    const auto image =
        shaded(50, 40, juce::Colours::white, 2, 2, 44, 34, fill, juce::Colours::black.withAlpha(0.0f), 0.0f,
               Flags::flat | Flags::sunken | 0x0aa);
    // Inside the inner shadow's rings (8 rings along the top and the sides).
    for (int y = 12; y < 36; y += 2)
        for (int x = 12; x < 37; x += 2)
            ASSERT_LE(twtest::channelDistance(image.getPixelAt(x, y), c8), 1) << x << "," << y;
}

TEST(TWShapes, GradientOfLowShapesKeepsItsStopsInOrder)
{
    // At height 3 the light band (2 / h of the gradient) would pass the middle and put the plain fill above
    // the lighter stop; capped at half, the upper rows stay between the two light colours.
    const juce::Colour fill(0xff203080);
    const auto clearLine = juce::Colours::black.withAlpha(0.0f);
    const auto s2 = juce::jmin(fill.getSaturation() + 0.06f, 0.99f);
    // c6 is the lighter of the light colours: the saturation-raised fill overlaid with white at
    // alpha 0.1. The 0.005 tolerance below absorbs rounding in the rendered brightness.
    const auto c6 = fill.withSaturation(s2).overlaidWith(juce::Colours::white.withAlpha(0.1f));
    const auto image = shaded(20, 6, juce::Colours::black, 0, 0, 16, 3, fill, clearLine, 0.0f, 0x0aa);
    // Pixel (8, 1) is in the upper half of the 3 px high shape.
    EXPECT_GE(image.getPixelAt(8, 1).getBrightness(), c6.getBrightness() - 0.005f);
    // Height 0 fills nothing; low shapes draw.
    const auto empty = shaded(20, 6, juce::Colours::black, 0, 0, 16, 0, fill, clearLine, 0.0f, 0);
    EXPECT_EQ(countDifferentPixels(
                  empty, twtest::renderDrawing(20, 6, juce::Colours::black, [](juce::Graphics&) {})),
              0);
    // Heights under one pixel and up to two, drawn with a white outline and every effect flag,
    // must still change the top-row pixel (8, 0) away from the black background.
    for (float h : {0.5f, 1.0f, 2.0f})
        EXPECT_NE(shaded(20, 6, juce::Colours::black, 0, 0, 16, h, fill, juce::Colours::white, 1.0f,
                         Flags::sunken | Flags::halo | Flags::glare)
                      .getPixelAt(8, 0),
                  juce::Colours::black)
            << h;
}

TEST(TWShapes, ShadowLineFadesAwayFromTheLine)
{
    const auto image = twtest::renderDrawing(
        20, 12, juce::Colours::white,
        [](juce::Graphics& g)
        { TWLookAndFeel::drawShadowLine(g, 2.0f, 2.5f, 18.0f, 2.5f, juce::Colours::black, 4); });
    // Direction +x: the normal is +y, so the lines step down from y = 2.5, strongest first.
    float previous = 0.0f;
    for (int y = 2; y < 6; ++y)
    {
        const float brightness = image.getPixelAt(10, y).getBrightness();
        EXPECT_GT(brightness, previous) << y;
        EXPECT_LT(brightness, 1.0f) << y;
        previous = brightness;
    }
    // The darkest row, row 2, is close to 0.6 brightness. Rows 1 and 6 stay white, so the four
    // rows 2 to 5 are the only ones shaded, all on the +y side.
    EXPECT_NEAR(image.getPixelAt(10, 2).getBrightness(), 0.6f, 0.01f);
    EXPECT_EQ(image.getPixelAt(10, 6), juce::Colours::white);
    EXPECT_EQ(image.getPixelAt(10, 1), juce::Colours::white);
}

TEST(TWShapes, FlagGrid)
{
    // One column per flag set. The 17 entries must match the col < 17 loop and the picture width
    // of cellW * 17.
    const int flagSets[] = {0,
                            Flags::halo,
                            Flags::sunken,
                            Flags::glare,
                            Flags::flat,
                            Flags::flat | Flags::sunken,
                            Flags::halo | Flags::glare,
                            Flags::joinedLeft,
                            Flags::joinedTop,
                            Flags::joinedRight,
                            Flags::joinedBottom,
                            0x0aa,
                            Flags::notchTop,
                            Flags::notchBottom | Flags::glare,
                            Flags::notchLeft | Flags::joinedLeft,
                            Flags::notchRight | Flags::halo,
                            Flags::notchLeft};
    const juce::Colour fills[] = {juce::Colour(0xffe0dc70), juce::Colour(0xff62aed9),
                                  juce::Colour(0xffeb6068), juce::Colour(0xff8c8c8c)};
    const int cellW = 56, cellH = 40;
    // Four fill colours by 17 flag sets; each 36 by 20 shape sits 10 px into its 56 by 40 cell,
    // with radius 5 and a thickness-1 dark outline.
    auto image = twtest::renderDrawing(
        cellW * 17, cellH * 4, juce::Colour(0xffa6a6a6),
        [&](juce::Graphics& g)
        {
            for (int row = 0; row < 4; ++row)
                for (int col = 0; col < 17; ++col)
                {
                    const float x = (float)(col * cellW + 10), y = (float)(row * cellH + 10);
                    const float w = 36.0f, h = 20.0f;
                    const int flags = flagSets[col];
                    // By default the tip is the shape's centre. Each notch flag moves the tip 6 px
                    // beyond the matching edge, so that notch points outward.
                    float tipX = x + w * 0.5f, tipY = y + h * 0.5f;
                    if ((flags & Flags::notchTop) != 0)
                        tipY = y - 6.0f;
                    if ((flags & Flags::notchBottom) != 0)
                        tipY = y + h + 6.0f;
                    if ((flags & Flags::notchLeft) != 0)
                        tipX = x - 6.0f;
                    if ((flags & Flags::notchRight) != 0)
                        tipX = x + w + 6.0f;
                    TWLookAndFeel::drawShadedShape(g, x, y, w, h, 5.0f, fills[row], juce::Colour(0xff262626),
                                                   1.0f, flags, tipX, tipY);
                }
        });
    // Nothing is asserted here; the picture is written out to be looked at.
    twtest::writeArtifact(image, "shaded-shape-flags");
}
