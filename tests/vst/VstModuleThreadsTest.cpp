// The module on a host's several threads at once (the ThreadSanitizer build runs these too).

#include "VstTestHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using twvsttest::dispatch;

// Two audio threads process at once, one buffer for both outputs (so the effect is handed scratch
// outputs), while the host's thread suspends and resumes the effect and announces other block sizes.
TEST(VstModuleThreads, ProcessesOnTwoThreadsWhileAnotherSuspendsAndResumes)
{
    AEffect* effect = twvsttest::makeRunningEffect(twvsttest::bareHost, 256);
    ASSERT_NE(effect, nullptr);

    std::atomic<bool> stop{false};
    std::atomic<int> notFinite{0};
    auto audio = [&](float level)
    {
        std::vector<float> in(1000, level), out(1000);
        float* ins[2] = {in.data(), in.data()};
        float* outs[2] = {out.data(), out.data()};
        while (!stop.load())
        {
            effect->processReplacing(effect, ins, outs, static_cast<int>(out.size()));
            if (!std::all_of(out.begin(), out.end(), [](float x) { return std::isfinite(x); }))
                ++notFinite;
        }
    };
    std::thread first(audio, 0.25f), second(audio, -0.5f);
    for (int round = 0; round < 100; ++round)
    {
        dispatch(effect, effMainsChanged, 0);
        dispatch(effect, effSetBlockSize, round % 2 == 0 ? 64 : 512);
        dispatch(effect, effMainsChanged, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stop.store(true);
    first.join();
    second.join();
    EXPECT_EQ(notFinite.load(), 0);
    dispatch(effect, effMainsChanged, 0);
    dispatch(effect, effClose);
}
