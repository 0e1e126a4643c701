#include "plugin/TWPluginProcessor.h"
#include "tests/support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>

namespace
{
// Set by a thread around the calls whose yields are counted.
thread_local bool watching = false;
std::atomic<int> watchedYields{0};
} // namespace

// This program's own sched_yield, found before the C library's: it counts the yields made inside watched
// calls. A lock that spins gives up its time slice this way when it finds the lock taken for long.
extern "C" int sched_yield() noexcept
{
    if (watching)
        watchedYields.fetch_add(1, std::memory_order_relaxed);
    return static_cast<int>(syscall(SYS_sched_yield));
}

// Three writers (the audio thread setting parameters, the editor and a state restore pushing codes) and the
// editor reading on a fourth thread: every code arrives, in each writer's order, and the audio thread never
// waits for the others.
TEST(ChangeQueue, ConcurrentWritersAndReaderLoseNothingAndTheAudioThreadNeverWaits)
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
    constexpr int writers = 3;
    std::atomic<int> popped{0};
    std::atomic<int> pushed{0};
    std::atomic<bool> failed{false};
    // Keeps the writers within the queue's capacity of the reader, so nothing is dropped by design.
    const auto throttle = [&]
    {
        while (pushed.load() - popped.load() > 1000)
            std::this_thread::yield();
    };
    watchedYields = 0;
    std::thread audioThread(
        [&]
        {
            for (int k = 0; k < perThread; ++k)
            {
                throttle();
                pushed.fetch_add(1);
                watching = true;
                p->setParameter(k % 2, 0.25f); // codes 0 and 1
                watching = false;
            }
        });
    std::thread editor(
        [&]
        {
            for (int k = 0; k < perThread; ++k)
            {
                throttle();
                pushed.fetch_add(1);
                p->pushParameterChange(k % 2 == 0 ? 2 : -1);
            }
        });
    std::thread restore(
        [&]
        {
            for (int k = 0; k < perThread; ++k)
            {
                throttle();
                pushed.fetch_add(1);
                p->pushParameterChange(TWPluginProcessor::codeNamesChanged);
            }
        });
    int next01 = 0, next2m1 = 2, count = 0, names = 0;
    while (count < writers * perThread && !failed.load())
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
        else if (code == TWPluginProcessor::codeNamesChanged)
            ++names;
        else
        {
            failed = failed || code != next2m1;
            next2m1 = next2m1 == 2 ? -1 : 2;
        }
    }
    audioThread.join();
    editor.join();
    restore.join();
    EXPECT_FALSE(failed.load());
    EXPECT_EQ(count, writers * perThread);
    EXPECT_EQ(names, perThread);
    EXPECT_FALSE(p->popParameterChange(leftover));
    EXPECT_EQ(watchedYields.load(), 0);
}
