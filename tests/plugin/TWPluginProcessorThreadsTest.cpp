#include "plugin/TWPluginProcessor.h"
#include "tests/support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

// Setters on two threads and the editor reading on a third: every code arrives, in each setter's order,
// and the setters never wait for the reader.
TEST(ChangeQueue, ConcurrentSettersAndReaderLoseNothing)
{
    std::unique_ptr<TWPluginProcessor> p;
    {
        twtest::StdoutCapture quiet;
        p = std::make_unique<TWPluginProcessor>();
        p->prepareToPlay(44100.0, 512);
    }
    int leftover;
    while (p->popParameterChange(leftover))
    {
    }

    constexpr int perThread = 100000;
    std::atomic<int> popped{0};
    std::atomic<int> pushed{0};
    std::atomic<bool> failed{false};
    // Keeps the setters within the queue's capacity of the reader, so nothing is dropped by design.
    const auto throttle = [&]
    {
        while (pushed.load() - popped.load() > 1000)
            std::this_thread::yield();
    };
    std::thread parameterSetter(
        [&]
        {
            for (int k = 0; k < perThread; ++k)
            {
                throttle();
                pushed.fetch_add(1);
                p->setParameter(k % 2, 0.25f); // codes 0 and 1
            }
        });
    std::thread nameSetter(
        [&]
        {
            for (int k = 0; k < perThread; ++k)
            {
                throttle();
                pushed.fetch_add(1);
                p->pushParameterChange(k % 2 == 0 ? 2 : -1);
            }
        });
    int next01 = 0, next2m1 = 2, count = 0;
    while (count < 2 * perThread && !failed.load())
    {
        int code;
        if (!p->popParameterChange(code))
        {
            std::this_thread::yield();
            continue;
        }
        ++count;
        popped.fetch_add(1);
        if (code == 0 || code == 1)
        {
            failed = failed || code != next01;
            next01 ^= 1;
        }
        else
        {
            failed = failed || code != next2m1;
            next2m1 = next2m1 == 2 ? -1 : 2;
        }
    }
    parameterSetter.join();
    nameSetter.join();
    EXPECT_FALSE(failed.load());
    EXPECT_EQ(count, 2 * perThread);
    EXPECT_FALSE(p->popParameterChange(leftover));
}
