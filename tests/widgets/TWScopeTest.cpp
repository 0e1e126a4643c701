// The scope widget: its private scope proc, the trace drawn as an alpha mask, repaints of what changed.
#include "widgets/TWScope.h"
#include "dsp/procs/control/TWProcScope.h"
#include "foundation/TWSignal.h"
#include "foundation/TWSymbol.h"
#include "tests/support/GuiHarness.h"
#include "widgets/TWLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace
{
class Scope : public ::testing::Test
{
protected:
    Scope() { juce::LookAndFeel::setDefaultLookAndFeel(TWLookAndFeel::getInstance()); }

    // The product's scope: 80 by 32, range +-0.666.
    void makeProductScope()
    {
        scope.setSignalSeen();
        scope.setBounds(0, 0, 80, 32);
        scope.setRange(-0.666f, 0.666f, 0.01f);
    }

    void fillSine(float amplitude, float periods, float phase = 0.0f)
    {
        for (int i = 0; i < 512; ++i)
            block.data[i] =
                amplitude * std::sin(phase + juce::MathConstants<float>::twoPi * periods * (float)i / 512.0f);
    }

    int coverage(int x, int y) const
    {
        const auto* bytes = reinterpret_cast<const unsigned char*>(scope.getScopeProc()->getOutput(1)->data);
        return bytes[x + y * 128];
    }

    std::set<int> rowsDrawn() const
    {
        std::set<int> rows;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 80; ++x)
                if (coverage(x, y) != 0)
                    rows.insert(y);
        return rows;
    }

    TWScope scope{"scope"};
    TWSignal block{512};
};
} // namespace

TEST_F(Scope, BuildsItsProcOnTheFirstResize)
{
    EXPECT_EQ(scope.getScopeProc(), nullptr);
    scope.setRange(-2.0f, 2.0f, 0.1f); // no proc yet: no effect
    TWSignal s(512);
    scope.viewSignal(s, 1);
    EXPECT_FALSE(scope.isConnected());

    scope.setBounds(0, 0, 80, 32);
    TWProcScope* proc = scope.getScopeProc();
    ASSERT_NE(proc, nullptr);
    EXPECT_FLOAT_EQ(proc->getParam(TWSymbol("range_min")), -1.0f);
    EXPECT_FLOAT_EQ(proc->getParam(TWSymbol("width")), 80.0f);
    EXPECT_FLOAT_EQ(proc->getParam(TWSymbol("height")), 32.0f);
    scope.setRange(-0.666f, 0.666f, 0.01f);
    EXPECT_FLOAT_EQ(proc->getParam(TWSymbol("range_max")), 0.666f);
    EXPECT_FLOAT_EQ(proc->getParam(TWSymbol("range_interval")), 0.01f);

    scope.viewSignal(s, 1);
    ASSERT_TRUE(scope.isConnected());
    const juce::Image& image = scope.getImage();
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.getWidth(), 80);
    EXPECT_EQ(image.getHeight(), 32);
    juce::Image::BitmapData bitmap(image, juce::Image::BitmapData::readOnly);
    EXPECT_EQ(bitmap.lineStride, 128);
    EXPECT_EQ((const void*)bitmap.data, (const void*)scope.getScopeProc()->getOutput(1)->data);
}

TEST_F(Scope, SineStaysWithinTheValueRowsAndReachesBothEnds)
{
    makeProductScope();
    fillSine(0.666f, 4.0f);
    scope.viewSignal(block, 1);
    // The value rows are 2 (0.666) to 29 (-0.666); only the smoothed edge of a slice just below the top
    // row spills a partial pixel into row 1.
    int rowMax[32] = {};
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 80; ++x)
            rowMax[y] = std::max(rowMax[y], coverage(x, y));
    EXPECT_EQ(rowMax[0], 0);
    EXPECT_LT(rowMax[1], 120);
    EXPECT_EQ(rowMax[2], 240);
    EXPECT_GT(rowMax[29], 0);
    EXPECT_EQ(rowMax[30], 0);
    EXPECT_EQ(rowMax[31], 0);
    // Slices 2 to 77 are drawn, each at most full coverage.
    for (int x = 0; x < 80; ++x)
    {
        int column = 0;
        for (int y = 0; y < 32; ++y)
        {
            EXPECT_LE(coverage(x, y), 240);
            column += coverage(x, y);
        }
        EXPECT_EQ(column > 0, x >= 2 && x <= 77) << "column " << x;
    }
    twtest::writeArtifact(twtest::renderComponent(scope, 1.0f), "signal-widgets-scope-sine");
}

TEST_F(Scope, ZeroBlockAfterATraceDrawsAFlatLineOnce)
{
    makeProductScope();
    auto& recorder = twtest::RepaintRecorder::attach(scope);
    fillSine(0.5f, 2.0f);
    scope.viewSignal(block, 1);
    twtest::renderComponent(scope);

    block.clear();
    recorder.clear();
    scope.viewSignal(block, 0);
    ASSERT_EQ(recorder.getCount(), 1);
    // Every drawn column holds the same flat trace in the middle.
    for (int x = 2; x <= 77; ++x)
        for (int y = 0; y < 32; ++y)
            ASSERT_EQ(coverage(x, y), coverage(2, y)) << x << "," << y;
    const std::set<int> rows = rowsDrawn();
    ASSERT_FALSE(rows.empty());
    EXPECT_LE(*rows.rbegin() - *rows.begin(), 2);
    EXPECT_NEAR((*rows.begin() + *rows.rbegin()) / 2.0, 15.5, 1.5);

    // The identical block again: nothing to repaint.
    recorder.clear();
    scope.viewSignal(block, 0);
    EXPECT_EQ(recorder.getCount(), 0);
    twtest::writeArtifact(twtest::renderComponent(scope, 1.0f), "signal-widgets-scope-flat");
}

TEST_F(Scope, RepaintsTheRectangleTheProcChanged)
{
    makeProductScope();
    auto& recorder = twtest::RepaintRecorder::attach(scope);
    fillSine(0.3f, 1.0f);
    scope.viewSignal(block, 1);
    ASSERT_EQ(recorder.getCount(), 1);
    EXPECT_EQ(recorder.getAreas()[0], scope.getDirtyRect());
    twtest::renderComponent(scope);

    // A flat line moving a little: only the rows of the old and the new line are repainted.
    block.fill(0.3f);
    scope.viewSignal(block, 1);
    block.fill(0.32f); // the slices now remember only the line
    scope.viewSignal(block, 1);
    twtest::renderComponent(scope);
    recorder.clear();
    block.fill(0.35f);
    scope.viewSignal(block, 1);
    ASSERT_EQ(recorder.getCount(), 1);
    const juce::Rectangle<int> dirty = recorder.getAreas()[0];
    EXPECT_EQ(dirty, scope.getDirtyRect());
    EXPECT_EQ(dirty.getX(), 2);
    EXPECT_EQ(dirty.getRight(), 78);
    EXPECT_LE(dirty.getHeight(), 8);
    EXPECT_GE(dirty.getY(), 5);

    // A full repaint while the change is pending draws the whole trace, not only the changed part.
    const juce::Image image = twtest::renderComponent(scope);
    const juce::Colour background = scope.findColour(TWScope::backgroundColourId);
    for (int x = 0; x < 80; ++x)
        for (int y = 0; y < 32; ++y)
            ASSERT_EQ(image.getPixelAt(x, y) != background, coverage(x, y) != 0) << x << "," << y;
}

TEST_F(Scope, TraceIsTheAlphaOfTheTraceColourOverThePlainBackground)
{
    makeProductScope();
    scope.setColour(TWScope::traceColourId, juce::Colour(0xff20e060));
    const juce::Colour background = scope.findColour(TWScope::backgroundColourId);
    EXPECT_EQ(background, TWLookAndFeel::getInstance()->findColour(TWLookAndFeel::trackDarkColourId));
    fillSine(0.666f, 3.0f);
    scope.viewSignal(block, 1);
    const juce::Image image = twtest::renderComponent(scope);
    int full = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 80; ++x)
        {
            const int a = coverage(x, y);
            const juce::Colour pixel = image.getPixelAt(x, y);
            if (a == 0)
                ASSERT_EQ(pixel, background) << x << "," << y;
            else
                ASSERT_LE(
                    twtest::channelDistance(
                        pixel, background.overlaidWith(juce::Colour(0xff20e060).withAlpha((juce::uint8)a))),
                    2)
                    << x << "," << y;
            full += a == 240 ? 1 : 0;
        }
    EXPECT_GT(full, 40);

    // Before any signal was seen only the background shows.
    TWScope unseen("unseen");
    unseen.setBounds(0, 0, 80, 32);
    const juce::Image empty = twtest::renderComponent(unseen);
    EXPECT_EQ(empty.getPixelAt(40, 15), unseen.findColour(TWScope::backgroundColourId));
}

TEST_F(Scope, RewiringAndResizingFollowTheNewSignalAndSize)
{
    makeProductScope();
    fillSine(0.666f, 4.0f);
    scope.viewSignal(block, 1);

    // Another signal object: the trace follows it (a flat line at the top of the range).
    TWSignal other(512);
    other.fill(0.666f);
    scope.viewSignal(other, 1);
    std::set<int> rows = rowsDrawn();
    ASSERT_FALSE(rows.empty());
    EXPECT_LE(*rows.rbegin(), 4);

    // A resize re-makes the image at the new size for the same signal; the range is back to -1..1.
    scope.setBounds(0, 0, 100, 40);
    EXPECT_FLOAT_EQ(scope.getScopeProc()->getParam(TWSymbol("range_max")), 1.0f);
    scope.viewSignal(other, 1);
    ASSERT_TRUE(scope.getImage().isValid());
    EXPECT_EQ(scope.getImage().getWidth(), 100);
    EXPECT_EQ(scope.getImage().getHeight(), 40);
    EXPECT_TRUE(scope.getScopeProc()->imageChanged());
    const juce::Image image = twtest::renderComponent(scope);
    // 0.666 in -1..1 over 40 rows sits at row 7.8.
    EXPECT_NE(image.getPixelAt(90, 7), scope.findColour(TWScope::backgroundColourId));
    EXPECT_EQ(image.getPixelAt(90, 12), scope.findColour(TWScope::backgroundColourId));
}
