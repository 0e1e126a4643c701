/*
 * Checks TWPolyline. addPoint snaps points to pixel centres, while addPointUnsnapped keeps them
 * exact. The default colour is the look-and-feel's text colour. The arrowhead sits at the end of
 * the last segment. Polylines with fewer than two points draw nothing, and fill without stroke
 * paints a closed shape at half alpha.
 */
#include "widgets/TWPolyline.h"
#include "ValueWidgetsTestSupport.h"
#include "tests/support/GuiHarness.h"
#include "widgets/TWLookAndFeel.h"

#include <gtest/gtest.h>

using vwtest::countDifferentPixels;

TEST(TWPolyline, SnapsPointsAndTakesTheTextColour)
{
    auto* laf = TWLookAndFeel::getInstance();
    // Set on the shared look-and-feel before construction, so the new line's colour picks it up.
    laf->setColour(TWLookAndFeel::textColourId, juce::Colour(0xff332d80));
    TWPolyline line(1.0f, false);
    EXPECT_EQ(line.getColour(), juce::Colour(0xff332d80));
    EXPECT_FALSE(line.fill);
    EXPECT_TRUE(line.stroke);
    line.addPoint({3.7f, 2.2f});
    line.addPoint({-0.2f, 5.0f});
    line.addPointUnsnapped(3.7f, 2.2f);
    // Snapping is floor plus 0.5: 3.7 → 3.5, 2.2 → 2.5, −0.2 → −0.5 and 5.0 → 5.5.
    const std::vector<juce::Point<float>> expected = {{3.5f, 2.5f}, {-0.5f, 5.5f}, {3.7f, 2.2f}};
    EXPECT_EQ(line.getPoints(), expected);
}

TEST(TWPolyline, ArrowheadPointsAlongTheLastSegment)
{
    TWPolyline line(1.0f, true);
    line.setColour(juce::Colours::black);
    line.addPointUnsnapped(2.0f, 10.0f);
    line.addPointUnsnapped(20.0f, 10.0f);
    const auto image =
        twtest::renderDrawing(24, 20, juce::Colours::white, [&](juce::Graphics& g) { line.draw(g); });
    // The head spans x 14.5 to 20 and y 7.75 to 12.25 around the line.
    EXPECT_LT(image.getPixelAt(15, 8).getBrightness(), 0.5f);
    EXPECT_LT(image.getPixelAt(15, 11).getBrightness(), 0.5f);
    EXPECT_EQ(image.getPixelAt(12, 8), juce::Colours::white);
    EXPECT_EQ(image.getPixelAt(21, 10), juce::Colours::white);
    EXPECT_EQ(image.getPixelAt(16, 6), juce::Colours::white);
}

TEST(TWPolyline, FillAndTooFewPoints)
{
    const auto bg = juce::Colours::white;
    auto render = [&](const TWPolyline& line)
    { return twtest::renderDrawing(20, 20, bg, [&](juce::Graphics& g) { line.draw(g); }); };

    TWPolyline none(2.0f, true);
    // Two empty polylines render alike whatever their width or arrow setting.
    EXPECT_EQ(countDifferentPixels(render(none), render(TWPolyline(0.0f, false))), 0);
    TWPolyline one(2.0f, true);
    one.addPoint({5.0f, 5.0f});
    auto image = render(one);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(image.getPixelAt(x, y), bg);

    TWPolyline triangle(1.0f, false);
    triangle.setColour(juce::Colours::black);
    triangle.fill = true;
    triangle.stroke = false;
    for (auto p : {juce::Point<float>(2, 2), {18, 2}, {2, 18}})
        triangle.addPoint(p);
    image = render(triangle);
    // Filled at half alpha, closed implicitly, no stroke.
    EXPECT_NEAR(image.getPixelAt(6, 6).getBrightness(), 0.5f, 0.01f);
    // (16,16) is past the edge from (18,2) to (2,18), since 16 + 16 > 20.
    EXPECT_EQ(image.getPixelAt(16, 16), bg);
}
