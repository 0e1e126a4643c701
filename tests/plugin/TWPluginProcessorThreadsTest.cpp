#include "plugin/TWPluginProcessor.h"
#include "tests/support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace
{
std::unique_ptr<TWPluginProcessor> makeQuiet()
{
    twtest::StdoutCapture quiet;
    return std::make_unique<TWPluginProcessor>();
}

void prepareQuiet(TWPluginProcessor& p)
{
    twtest::StdoutCapture quiet;
    p.prepareToPlay(44100.0, 512);
}

std::vector<int> drain(TWPluginProcessor& p)
{
    std::vector<int> codes;
    int code;
    while (p.popParameterChange(code))
        codes.push_back(code);
    return codes;
}
} // namespace

// Setters on two threads and the editor reading on a third: every code arrives, in each setter's order,
// and the setters never wait for the reader.
TEST(ChangeQueue, ConcurrentSettersAndReaderLoseNothing)
{
    auto p = makeQuiet();
    prepareQuiet(*p);
    drain(*p);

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
    EXPECT_TRUE(drain(*p).empty());
}
