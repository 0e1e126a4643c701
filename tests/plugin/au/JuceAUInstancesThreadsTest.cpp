/*
 * Stresses the instance registry from two threads: each opens a unit through the component entry
 * point, waits on a shared condition variable until both units exist, then closes its own. Across
 * five rounds the GUI must be initialised and shut down exactly once per round and no adapter may
 * remain. This means the registry's first-open and last-close checks must hold when the calls run
 * concurrently.
 */
#include "AUTestHost.h"

#include "tests/support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace au;

namespace
{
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
