/*
 * Checks TWEnvelope, a display-only envelope graph, through its computed layout and its rendered
 * pixels. computeLayout turns the stored values into a total duration, a baseline, a sustain
 * height and the x positions of the segment corners, and timeToX maps a time onto that axis.
 * Setting a value repaints only on a real change, the repeat field stores a period rather than a
 * rate, and a repeat period widens the axis and adds a bracket beneath the graph. Drawing is
 * judged by the strongest alpha found in pixel columns.
 */
#include "widgets/TWEnvelope.h"
#include "foundation/TWSignal.h"
#include "tests/support/GuiHarness.h"
#include "widgets/TWLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

// Installs the shared look-and-feel as default so the envelope paints with its theme.
class EnvelopeDisplay : public ::testing::Test
{
protected:
    void SetUp() override { juce::LookAndFeel::setDefaultLookAndFeel(TWLookAndFeel::getInstance()); }
};

// Writes values to indices 0 upward in order, so a shorter list leaves the later fields as they
// were.
void setEnvelope(TWEnvelope& env, std::vector<double> values)
{
    for (int i = 0; i < (int)values.size(); ++i)
        env.setEnvelopeValue(values[(size_t)i], i);
}

// Strongest alpha in column x from y0 to y1 inclusive; 0 means nothing was drawn there.
int columnAlpha(const juce::Image& image, int x, int y0, int y1)
{
    int most = 0;
    for (int y = y0; y <= y1; ++y)
        most = std::max(most, (int)image.getPixelAt(x, y).getAlpha());
    return most;
}

} // namespace

TEST_F(EnvelopeDisplay, TotalsFollowTheSegments)
{
    TWEnvelope env;
    env.setSize(200, 60);
    TWEnvelope::Layout l = env.computeLayout();
    EXPECT_NEAR(l.total, 1.0303f, 1e-6f);
    EXPECT_FALSE(l.bracket);
    // On a 200 by 60 widget the graph is 191 wide, its last corner sits at 200 - 9 = 191, and the
    // baseline is at 55.
    EXPECT_FLOAT_EQ(l.graphWidth, 191.0f);
    EXPECT_FLOAT_EQ(l.baseline, 55.0f);
    EXPECT_FLOAT_EQ(l.sustainY, 55.0f); // sustain 0: the plateau lies on the baseline
    EXPECT_FLOAT_EQ(l.x[5], 200.0f - 9.0f);

    setEnvelope(env, {0.5, 0.1, 0.2, 0.5, 0.4});
    l = env.computeLayout();
    EXPECT_NEAR(l.total, 0.5f + 0.1001f + 0.1001f + 1.0f + 0.2001f + 0.03f, 1e-5f);
    EXPECT_NEAR(l.x[0], l.timeToX(0.51f), 1e-4f);
    EXPECT_NEAR(l.x[4], l.timeToX(l.total - 0.02f), 1e-3f); // 0.02 s of baseline after the release
    EXPECT_NEAR(l.x[5], 191.0f, 1e-4f);

    setEnvelope(env, {0.0, 0.0, 0.3, 1.0, 0.0});
    l = env.computeLayout();
    EXPECT_FLOAT_EQ(l.sustainY, 4.0f); // sustain 1: the plateau at the top
    // With zero attack and decay, the corner at x2 sits 0.0001 s after x1.
    EXPECT_NEAR(l.x[2] - l.x[1], l.timeToX(0.0001f) - 4.0f, 1e-4f);
}

TEST_F(EnvelopeDisplay, RepeatIsKeptAsItsPeriodAndWidensTheAxis)
{
    const struct
    {
        double rate;
        double stored;
    } table[] = {{0.0005, 0.0}, {0.0, 0.0}, {-3.0, 0.0}, {2.0, 0.5}, {0.00051, 1.0 / 0.00051}};
    for (const auto& c : table)
    {
        TWEnvelope env;
        env.setEnvelopeValue(c.rate, TWEnvelope::repeatIndex);
        // Rates of 0 or below, and 0.0005, store 0; larger positive rates store the period 1 /
        // rate, so 2.0 stores 0.5.
        EXPECT_DOUBLE_EQ(env.getEnvelopeValue(TWEnvelope::repeatIndex), c.stored) << c.rate;
    }

    TWEnvelope env;
    env.setSize(200, 60);
    env.setEnvelopeValue(0.2, TWEnvelope::repeatIndex); // a 5 s period, longer than the envelope
    const TWEnvelope::Layout l = env.computeLayout();
    EXPECT_TRUE(l.bracket);
    // The 5 s period exceeds the envelope, so the axis stretches to 5.02 s and x[6] lands at 5.01
    // s.
    EXPECT_NEAR(l.total, 5.02f, 1e-5f);
    EXPECT_NEAR(l.x[6], l.timeToX(5.01f), 1e-4f);
}

TEST_F(EnvelopeDisplay, RepaintsOnChangesOnly)
{
    TWEnvelope env;
    env.setSize(100, 40);
    auto& recorder = twtest::RepaintRecorder::attach(env);
    env.setEnvelopeValue(0.0, TWEnvelope::attackIndex);
    env.setEnvelopeValue(1.0, 6);
    env.setEnvelopeValue(1.0, -1);
    // Setting attack to the 0 it already holds and writing to indices 6 and -1 all leave the
    // display unrepainted.
    EXPECT_EQ(recorder.getCount(), 0);
    env.setEnvelopeValue(0.3, TWEnvelope::attackIndex);
    env.setEnvelopeValue(0.3, TWEnvelope::attackIndex);
    // Only the first of two equal attack values repaints.
    EXPECT_EQ(recorder.getCount(), 1);
    // The repeat field holds the period, so the same rate twice repaints twice; a NaN is always new.
    env.setEnvelopeValue(2.0, TWEnvelope::repeatIndex);
    env.setEnvelopeValue(2.0, TWEnvelope::repeatIndex);
    env.setEnvelopeValue(std::nan(""), TWEnvelope::delayIndex);
    env.setEnvelopeValue(std::nan(""), TWEnvelope::delayIndex);
    // One repaint for the attack plus two for the repeat and two for the NaNs makes five.
    EXPECT_EQ(recorder.getCount(), 5);
    bool self = true, children = true;
    env.getInterceptsMouseClicks(self, children);
    // Both flags false: the envelope takes no mouse clicks for itself or its children.
    EXPECT_FALSE(self || children); // display only

    // Not-a-number times draw nothing rather than garbage.
    const juce::Image image = twtest::renderComponent(env);
    for (int x = 0; x < 100; ++x)
        ASSERT_EQ(columnAlpha(image, x, 0, 39), 0) << x;
}

TEST_F(EnvelopeDisplay, BracketSpansOneRepeatPeriod)
{
    TWEnvelope env;
    env.setSize(200, 60);
    setEnvelope(env, {0.5, 0.1, 0.2, 0.5, 0.4});
    const juce::Image plain = twtest::renderComponent(env);
    env.setEnvelopeValue(2.0, TWEnvelope::repeatIndex);
    const TWEnvelope::Layout l = env.computeLayout();
    const juce::Image repeating = twtest::renderComponent(env);

    // The bracket's ends are expected one pixel outside x[0] and x[6]; each is checked across two
    // neighbouring columns whose alphas are summed, allowing for antialiasing.
    const int left = (int)std::floor(l.x[0] - 1.0f);
    const int right = (int)std::floor(l.x[6] + 1.0f);
    EXPECT_NEAR(l.x[6], l.timeToX(1.01f), 1e-4f); // delay + 0.5 + 0.01
    // Its upright ends run from floor(hh - 6) to floor(hh) = 49 to 55; nothing is there without a repeat.
    EXPECT_GT(columnAlpha(repeating, left - 1, 50, 53) + columnAlpha(repeating, left, 50, 53), 200);
    EXPECT_GT(columnAlpha(repeating, right - 1, 50, 53) + columnAlpha(repeating, right, 50, 53), 200);
    EXPECT_EQ(columnAlpha(plain, left - 1, 50, 53), 0);
    // Without a repeat the right column may still catch faint outline, but it stays below 100.
    EXPECT_LT(columnAlpha(plain, right, 50, 53), 100);
    EXPECT_EQ(columnAlpha(repeating, left - 1, 40, 47), 0); // not above floor(hh - 6)

    // Outline: the attack peak reaches the top at x1.
    EXPECT_GT(columnAlpha(plain, (int)l.x[1], 3, 6), 0);
    // Two envelopes stacked in one 200 by 120 parent are written out for people to look at.
    juce::Component both;
    both.setSize(200, 120);
    TWEnvelope a, b;
    both.addAndMakeVisible(a);
    both.addAndMakeVisible(b);
    a.setBounds(0, 0, 200, 60);
    b.setBounds(0, 60, 200, 60);
    setEnvelope(a, {0.5, 0.1, 0.2, 0.5, 0.4});
    setEnvelope(b, {0.1, 0.05, 0.3, 0.7, 0.6, 0.4});
    twtest::writeArtifact(twtest::renderComponent(both, 1.0f, juce::Colour(0xffe8e8e8)),
                          "signal-widgets-envelope");
}
