/*
 * Checks how the shared instance registry ties the GUI's lifetime to adapters and views: two hosts
 * start the GUI once, a registered view hears of an adapter's deletion while that adapter still
 * counts as alive, and shutdown waits for the last view as well as the last adapter. The
 * GuiCounter totals are compared as differences from the test's start, so earlier tests in the
 * same process do not skew them.
 */
#include "AUTestHost.h"

#include "tests/support/StdoutCapture.h"

#include <gtest/gtest.h>

using namespace au;

namespace
{
class FakeView : public JuceAUViewHook
{
public:
    void filterBeingDeleted(JuceAU* adapter) override
    {
        told.push_back(adapter);
        // Sampled inside the callback, so the test can tell the view is told before the adapter
        // leaves the registry.
        adapterWasAliveWhenTold = JuceAUInstances::isAdapterAlive(adapter);
    }
    std::vector<JuceAU*> told;
    bool adapterWasAliveWhenTold = false;
};

struct Counts
{
    int initialised, shutDown;
};

Counts counts() { return {autest::GuiCounter::initialised.load(), autest::GuiCounter::shutDown.load()}; }
} // namespace

TEST(JuceAUInstances, TheGuiStopsWithTheLastAdapterOrView)
{
    const auto start = counts();
    FakeView view;
    {
        twtest::StdoutCapture quiet;
        auto first = std::make_unique<autest::Host>();
        auto second = std::make_unique<autest::Host>();
        EXPECT_EQ(counts().initialised - start.initialised, 1);
        JuceAUInstances::viewOpened(&view);
        EXPECT_EQ(JuceAUInstances::numViews(), 1);
        EXPECT_EQ(counts().initialised - start.initialised, 1);

        JuceAU* firstAdapter = &first->adapter();
        first.reset();
        ASSERT_EQ(view.told.size(), 1u);
        EXPECT_EQ(view.told[0], firstAdapter);
        EXPECT_TRUE(view.adapterWasAliveWhenTold);
        EXPECT_FALSE(JuceAUInstances::isAdapterAlive(firstAdapter));
        second.reset();
    }
    // The view still shows an editor: the GUI stays up until it goes too.
    EXPECT_EQ(counts().shutDown - start.shutDown, 0);
    JuceAUInstances::viewClosed(&view);
    EXPECT_EQ(counts().shutDown - start.shutDown, 1);
    EXPECT_EQ(JuceAUInstances::numViews(), 0);
}
