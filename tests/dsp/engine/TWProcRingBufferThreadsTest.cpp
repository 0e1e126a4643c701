// The ring-buffer tap read on another thread than the one that runs it.

#include "ContainerTestProcs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace cttest;

namespace
{
// A reader on another thread while the ring is re-made and the graph cleared again and again, as the
// engine prepares (the sanitizer build catches a read of freed storage).
TEST(ContainerRingBuffer, ReadingWhilePreparingAndClearingIsSafe)
{
    Root root(128, 44100);
    build(root, R"(<rootproc><proc class="test_ramp" name="r"/>
        <signal proc="r" output="out" alias="mon"/></rootproc>)");
    root.compile();
    ASSERT_EQ(root.prepare(), 0);
    std::atomic<bool> stop{false};
    std::thread reader(
        [&]
        {
            TWSignal out(128);
            while (!stop.load())
                root.readPublishedSignal(TWSymbol("mon"), out);
        });
    for (int i = 0; i < 300; ++i)
    {
        root.setSampleRate(i % 2 == 0 ? 96000 : 22050);
        root.prepare();
        root.clear();
        root.process(128);
    }
    stop.store(true);
    reader.join();
    SUCCEED();
}
} // namespace
