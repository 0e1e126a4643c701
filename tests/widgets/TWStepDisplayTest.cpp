/*
 * Tests TWStepDisplay through its public calls: each test builds a display, sets a step count and
 * bounds, feeds voice values through viewSignal, then checks step levels, lamp-bank views and
 * frames, repainted areas or rendered pixels. Block fills the front of a 512-sample TWSignal from
 * a list, and litSteps reduces the levels to the indices above zero. Bounds are set after
 * setNumSteps because a new count reaches the lamp bank only at the next resize.
 */
#include "widgets/TWStepDisplay.h"
#include "foundation/TWSignal.h"
#include "tests/support/GuiHarness.h"
#include "widgets/TWLookAndFeel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace
{
const float qnan = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();

class StepDisplay : public ::testing::Test
{
protected:
    // Lamp colours come from the default look-and-feel, so the shared instance is installed before
    // each test.
    void SetUp() override { juce::LookAndFeel::setDefaultLookAndFeel(TWLookAndFeel::getInstance()); }
};

// One block of values, as the editor hands it over.
struct Block
{
    TWSignal signal{512};
    Block(std::initializer_list<float> values)
    {
        int i = 0;
        for (float v : values)
            signal.data[i++] = v;
    }
};

// Steps with a level above zero, in ascending order.
std::vector<int> litSteps(const TWStepDisplay& d)
{
    std::vector<int> lit;
    for (int i = 0; i < d.getNumSteps(); ++i)
        if (d.getStep(i) > 0.0f)
            lit.push_back(i);
    return lit;
}
} // namespace

TEST_F(StepDisplay, PositionModeLightsTheStepOfEachVoice)
{
    // With 8 steps values are truncated, so 3.7 lights step 3 and 7.99 step 7; negatives, minus
    // infinity and NaN land on step 0; 8 and above, up to infinity, light nothing.
    const struct
    {
        std::vector<float> values;
        std::vector<int> lit;
    } table[] = {
        {{3.7f}, {3}}, {{-2.0f}, {0}}, {{0.0f}, {0}}, {{7.99f}, {7}}, {{8.0f}, {}},           {{100.0f}, {}},
        {{1e30f}, {}}, {{inf}, {}},    {{-inf}, {0}}, {{qnan}, {0}},  {{1.0f, 6.5f}, {1, 6}},
    };
    for (const auto& c : table)
    {
        // A new display per row, so no step stays lit from the row before.
        TWStepDisplay d("steps");
        d.setNumSteps(8);
        d.setBounds(0, 0, 80, 10);
        TWSignal signal(512);
        for (size_t i = 0; i < c.values.size(); ++i)
            signal.data[i] = c.values[i];
        d.viewSignal(signal, (int)c.values.size());
        EXPECT_EQ(litSteps(d), c.lit) << "first value " << c.values[0];
    }

    // Voices on the same step add up and show the fully lit lamp.
    TWStepDisplay d("steps");
    d.setNumSteps(8);
    d.setBounds(0, 0, 80, 10);
    Block two{5.0f, 5.2f};
    d.viewSignal(two.signal, 2);
    // 5.0 and 5.2 both truncate to step 5, whose level is then the sum of two voices.
    EXPECT_FLOAT_EQ(d.getStep(5), 2.0f);
    EXPECT_EQ(d.getLampBank().getViewFrame(5), 15);
    EXPECT_EQ(d.getLampBank().getViewFrame(4), 0);

    // More voices than steps: only as many as there are steps count; none darkens everything.
    d.setNumSteps(1);
    // The new count reaches the lamps only at a resize, so it is triggered by hand with the bounds
    // unchanged.
    d.resized();
    Block three{0.0f, 0.0f, 0.0f};
    d.viewSignal(three.signal, 3);
    // Three voices sit on step 0, yet with one step only one adds: 1, not 3.
    EXPECT_FLOAT_EQ(d.getStep(0), 1.0f);
    d.viewSignal(three.signal, 0);
    EXPECT_FLOAT_EQ(d.getStep(0), 0.0f);
}

TEST_F(StepDisplay, GateModeFollowsEachVoice)
{
    TWStepDisplay d("gates");
    d.setMode(TWStepDisplay::gateMode);
    d.setNumSteps(4);
    d.setBounds(0, 0, 40, 10);
    Block all{1.0f, 1.0f, 1.0f, 1.0f};
    d.viewSignal(all.signal, 4);
    EXPECT_EQ(litSteps(d), (std::vector<int>{0, 1, 2, 3}));

    // In gate mode only the first numVoices steps change: 0.5 keeps step 0 lit, 0.00005 darkens
    // step 1, steps 2 and 3 keep their state, and a count of 0 changes nothing.
    Block two{0.5f, 0.00005f};
    d.viewSignal(two.signal, 2);
    EXPECT_EQ(litSteps(d), (std::vector<int>{0, 2, 3}));
    d.viewSignal(two.signal, 0);
    EXPECT_EQ(litSteps(d), (std::vector<int>{0, 2, 3}));
    // -1 and NaN darken steps 0 and 1 while 0.0002 keeps step 2 lit, so the gate threshold lies
    // between 0.00005 and 0.0002.
    Block negative{-1.0f, qnan, 0.0002f};
    d.viewSignal(negative.signal, 3);
    EXPECT_EQ(litSteps(d), (std::vector<int>{2, 3}));

    // Another mode leaves the steps alone.
    d.setMode(5);
    d.viewSignal(all.signal, 4);
    EXPECT_EQ(litSteps(d), (std::vector<int>{2, 3}));
}

TEST_F(StepDisplay, LaysOutItsLamps)
{
    TWStepDisplay d("steps");
    d.setNumSteps(16);
    d.setBounds(0, 0, 160, 10);
    // 160 pixels over 16 steps gives 10-pixel cells; each lamp sits 2 pixels in from its cell
    // corner, lamp 3 at (32, 2).
    EXPECT_EQ(d.getStepWidth(), 10);
    EXPECT_EQ(d.getStepHeight(), 10);
    const TWImageBank& bank = d.getLampBank();
    ASSERT_EQ(bank.getNumViews(), 16);
    for (int k = 0; k < 16; ++k)
    {
        juce::Rectangle<int> r;
        bank.getViewBounds(k, r);
        EXPECT_EQ(r, juce::Rectangle<int>(10 * k + 2, 2, 10, 10)) << k;
    }

    // A cell smaller than a lamp shrinks the lamp to fit: 3 wide at 48 / 16, or 3 high with no
    // inset in a 3-pixel display.
    const struct
    {
        int layout, steps, w, h;
        int views;
        juce::Rectangle<int> last; // bounds of the last view
    } table[] = {
        {TWStepDisplay::columnLayout, 4, 10, 40, 4, {2, 32, 10, 10}},
        {TWStepDisplay::twoRowLayout, 8, 40, 20, 8, {32, 12, 10, 10}},
        {TWStepDisplay::twoRowLayout, 5, 40, 20, 4, {27, 12, 20, 10}}, // odd: the last step has no lamp
        {TWStepDisplay::rowLayout, 16, 48, 10, 16, {45, 2, 3, 10}},    // cells narrower than a lamp
        {TWStepDisplay::rowLayout, 3, 30, 3, 3, {22, 0, 10, 3}},
    };
    for (const auto& c : table)
    {
        TWStepDisplay e("e");
        e.setNumSteps(c.steps);
        e.setBounds(0, 0, c.w, c.h);
        e.setLayout(c.layout);
        ASSERT_EQ(e.getLampBank().getNumViews(), c.views) << c.layout << " " << c.steps;
        juce::Rectangle<int> r;
        e.getLampBank().getViewBounds(c.views - 1, r);
        EXPECT_EQ(r, c.last) << c.layout << " " << c.steps;
    }

    // A count at or below 0 is ignored; a new count reaches the lamps at the next resize.
    d.setNumSteps(0);
    d.setNumSteps(-5);
    EXPECT_EQ(d.getNumSteps(), 16);
    d.setNumSteps(8);
    // The earlier bank reference still shows 16 views until setBounds resizes.
    EXPECT_EQ(bank.getNumViews(), 16);
    d.setBounds(0, 0, 80, 10);
    EXPECT_EQ(bank.getNumViews(), 8);
}

TEST_F(StepDisplay, RepaintsTheUnionOfChangedLamps)
{
    TWStepDisplay d("steps");
    d.setNumSteps(16);
    d.setBounds(0, 0, 160, 10);
    auto& recorder = twtest::RepaintRecorder::attach(d);
    Block at2{2.0f};
    d.viewSignal(at2.signal, 1);
    twtest::renderComponent(d);
    recorder.clear();

    // 2.9 still truncates to step 2, so no lamp changes and nothing repaints.
    d.viewSignal(at2.signal, 1);
    Block at2b{2.9f};
    d.viewSignal(at2b.signal, 1);
    EXPECT_EQ(recorder.getCount(), 0);

    Block at5{5.0f};
    d.viewSignal(at5.signal, 1);
    // Both changed lamps go in one repaint: lamp 2 starts at x 22 and lamp 5 ends at 62, a union
    // 40 wide.
    ASSERT_EQ(recorder.getCount(), 1);
    // Lamps 2 and 5, as far as they lie inside the display.
    EXPECT_EQ(recorder.getAreas()[0],
              juce::Rectangle<int>(22, 2, 40, 10).getIntersection(d.getLocalBounds()));
    twtest::renderComponent(d);

    recorder.clear();
    Block two{9.0f, 12.0f};
    d.viewSignal(two.signal, 2);
    // Lamp 5 darkens, 9 and 12 light: from 52 to 12 * 10 + 2 + 10 = 132, 80 wide.
    ASSERT_EQ(recorder.getCount(), 1);
    // Lamps 5, 9 and 12.
    EXPECT_EQ(recorder.getAreas()[0],
              juce::Rectangle<int>(52, 2, 80, 10).getIntersection(d.getLocalBounds()));
}

TEST_F(StepDisplay, LampColours)
{
    TWStepDisplay d("steps");
    const juce::Colour base(0xff3366cc);
    d.setFillColour(base);
    const float g = base.getFloatGreen();
    const juce::Colour lit = d.findColour(TWStepDisplay::litColourId);
    EXPECT_NEAR(lit.getHue(), base.getHue(), 0.01f);
    // Saturation drops by 0.2 times the missing green, not below 0.
    EXPECT_NEAR(lit.getSaturation(), std::max(0.0f, base.getSaturation() - 0.2f * (1.0f - g)), 0.01f);
    EXPECT_FLOAT_EQ(lit.getBrightness(), 1.0f);
    EXPECT_EQ(d.findColour(TWStepDisplay::unlitColourId),
              base.overlaidWith(juce::Colour(0xff555555).withAlpha(0.75f)));

    d.setNumSteps(8);
    d.setBounds(0, 0, 80, 10);
    Block at3{3.0f};
    d.viewSignal(at3.signal, 1);
    const juce::Image image = twtest::renderComponent(d, 1.0f, juce::Colours::white);
    // Lamp centres at (10k + 4, 4): the lit one is the bright one.
    const juce::Colour litLamp = image.getPixelAt(34, 4);
    const juce::Colour darkLamp = image.getPixelAt(24, 4);
    EXPECT_GT(litLamp.getBrightness(), darkLamp.getBrightness() + 0.2f);
    // Halfway between lamps 2 and 3 only the white background given to renderComponent shows.
    EXPECT_EQ(image.getPixelAt(29, 4), juce::Colours::white); // between lamps
    twtest::writeArtifact(twtest::renderComponent(d, 1.0f, juce::Colour(0xff202030)), "signal-widgets-steps");
}
