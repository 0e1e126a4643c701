#include "AUTestHost.h"

#include "tests/support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

using namespace au;

namespace
{
class FakeView : public JuceAUViewHook
{
public:
    void filterBeingDeleted(JuceAU* adapter) override
    {
        told.push_back(adapter);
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

TEST(JuceAUInstances, TwoThreadsOpeningAndClosingStartAndStopTheGuiOnce)
{
    autest::GuiCounter::install();
    ASSERT_EQ(JuceAUInstances::numAdapters(), 0);
    for (int round = 0; round < 5; ++round)
    {
        const auto before = counts();
        std::mutex m;
        std::condition_variable cv;
        int opened = 0;
        auto run = [&]
        {
            auto unit = OpenComponent(QuorvelEntry, JuceAU::componentDescription());
            ASSERT_NE(unit, nullptr);
            {
                // Both instances are alive together before either closes.
                std::unique_lock<std::mutex> lock(m);
                ++opened;
                cv.notify_all();
                cv.wait(lock, [&] { return opened == 2; });
            }
            CloseComponent(unit);
        };
        {
            twtest::StdoutCapture quiet;
            std::thread a(run), b(run);
            a.join();
            b.join();
        }
        EXPECT_EQ(counts().initialised - before.initialised, 1) << round;
        EXPECT_EQ(counts().shutDown - before.shutDown, 1) << round;
        EXPECT_EQ(JuceAUInstances::numAdapters(), 0);
    }
}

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
