/*
 * Checks TWImageBank, which holds a row of equal-sized frame images and a list of views that each
 * show one frame at a fixed position. A view's value in [0, 1] picks its frame, frames exist only
 * once both a count and a size are set, and draw paints the dirty views and marks them clean.
 * Tests fill frames with grey levels and read back pixels to see which views were drawn.
 */
#include "widgets/TWImageBank.h"
#include "tests/support/GuiHarness.h"
#include "widgets/TWLookAndFeel.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
const float qnan = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();

class ImageBank : public ::testing::Test
{
protected:
    void SetUp() override { juce::LookAndFeel::setDefaultLookAndFeel(TWLookAndFeel::getInstance()); }
};
} // namespace

// The frame is the value clamped to [0, 1] times the count, truncated and capped at the last
// frame: 0.7 x 16 = 11.2 gives 11, 1.0 gives 15, and NaN gives 0.
TEST_F(ImageBank, FrameForValueIsClampedBeforeConversion)
{
    TWImageBank bank;
    EXPECT_EQ(bank.getFrameForValue(0.5f), -1); // no frames
    bank.setNumFrames(16);
    const struct
    {
        float value;
        int frame;
    } table[] = {{0.0f, 0},  {0.0624f, 0},  {0.0625f, 1}, {0.1f, 1},  {0.5f, 8},
                 {0.7f, 11}, {0.9375f, 15}, {1.0f, 15},   {7.0f, 15}, {1e30f, 15},
                 {inf, 15},  {-0.1f, 0},    {-1e30f, 0},  {-inf, 0},  {qnan, 0}};
    for (const auto& c : table)
        EXPECT_EQ(bank.getFrameForValue(c.value), c.frame) << "value " << c.value;
}

TEST_F(ImageBank, DrawsOnlyDirtyViewsOfExistingFrames)
{
    TWImageBank bank;
    bank.setNumFrames(4);
    EXPECT_FALSE(bank.getImage(0).isValid()); // no size yet: no frames
    bank.setFrameSize(3, 2);
    ASSERT_TRUE(bank.getImage(3).isValid());
    EXPECT_FALSE(bank.getImage(4).isValid());
    EXPECT_FALSE(bank.getImage(-1).isValid());
    for (int i = 0; i < 4; ++i)
    {
        juce::Image frame = bank.getImage(i);
        frame.clear(frame.getBounds(), juce::Colour::greyLevel((float)i / 3.0f));
    }

    bank.addView(0, 0);
    bank.addView(5, 1);
    EXPECT_TRUE(bank.isViewDirty(0));
    EXPECT_FALSE(bank.isViewDirty(2));
    bank.setViewValue(1, 1.0f);
    bank.setViewValue(7, 1.0f); // no such view
    juce::Rectangle<int> bounds(9, 9, 9, 9);
    // View 2 does not exist, so the bounds keep what view 1 wrote into them.
    bank.getViewBounds(1, bounds);
    EXPECT_EQ(bounds, juce::Rectangle<int>(5, 1, 3, 2));
    bank.getViewBounds(2, bounds);
    EXPECT_EQ(bounds, juce::Rectangle<int>(5, 1, 3, 2));

    juce::Image target(juce::Image::ARGB, 10, 4, true);
    {
        juce::Graphics g(target);
        bank.draw(g);
    }
    // View 0, never given a value, shows frame 0 (black); view 1 at 1.0 shows frame 3 (white) at
    // (5, 1).
    EXPECT_EQ(target.getPixelAt(0, 0), juce::Colours::black);
    EXPECT_EQ(target.getPixelAt(7, 2), juce::Colours::white);
    EXPECT_FALSE(bank.isViewDirty(0));
    EXPECT_FALSE(bank.isViewDirty(1));

    // The same frame again stays clean; another one is drawn over the old.
    bank.setViewValue(1, 0.99f);
    // 0.99 x 4 = 3.96 still picks frame 3, so the view stays clean; 0.5 picks frame 2 and makes
    // view 0 dirty.
    EXPECT_FALSE(bank.isViewDirty(1));
    bank.setViewValue(0, 0.5f);
    EXPECT_TRUE(bank.isViewDirty(0));
    target.clear(target.getBounds());
    {
        juce::Graphics g(target);
        bank.draw(g);
    }
    EXPECT_EQ(target.getPixelAt(0, 0), juce::Colour::greyLevel(2.0f / 3.0f));
    EXPECT_EQ(target.getPixelAt(7, 2).getAlpha(), 0); // clean view not drawn

    bank.setAllViewsDirty();
    EXPECT_TRUE(bank.isViewDirty(1));

    // Frames gone (size 0): dirty views are skipped and stay dirty.
    bank.setFrameSize(0, 2);
    {
        juce::Graphics g(target);
        bank.draw(g);
    }
    EXPECT_TRUE(bank.isViewDirty(0));
    bank.clearViews();
    EXPECT_EQ(bank.getNumViews(), 0);
}
