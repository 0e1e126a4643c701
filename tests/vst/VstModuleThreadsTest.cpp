// The module on a host's several threads at once (the ThreadSanitizer build runs these too).

#include "VstTestHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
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

// A host's audio thread may go on calling process, through the function it read before, while another
// thread closes the effect: JUCE's wrapper frees the effect inside its close. No call touches it from the
// moment the close begins (AddressSanitizer and ThreadSanitizer see any that does).
TEST(VstModuleThreads, ProcessCallsDuringACloseTouchNoFreedEffect)
{
    for (int round = 0; round < 100; ++round)
    {
        AEffect* effect = twvsttest::makeRunningEffect(twvsttest::bareHost, 64);
        ASSERT_NE(effect, nullptr);
        const AEffectProcessProc process = effect->processReplacing;
        std::atomic<bool> started{false};
        std::atomic<bool> closed{false};
        std::thread audio(
            [&]
            {
                std::vector<float> left(64, 0.25f), right(64, 0.25f);
                float* channels[2] = {left.data(), right.data()};
                while (!closed.load())
                {
                    process(effect, channels, channels, 64);
                    started.store(true);
                }
            });
        while (!started.load())
            std::this_thread::yield();
        dispatch(effect, effClose);
        closed.store(true);
        audio.join();
    }
}

// Two host threads save the effect's state at once. Each thread's chunk holds the state, and stays as it was
// until that thread saves again (JUCE's wrapper keeps one chunk per effect and replaces it at every save).
TEST(VstModuleThreads, TwoThreadsSaveAtOnce)
{
    AEffect* effect = twvsttest::makeRunningEffect(twvsttest::bareHost, 256);
    ASSERT_NE(effect, nullptr);
    auto getChunk = [effect]
    {
        void* data = nullptr;
        const VstIntPtr size = dispatch(effect, effGetChunk, 0, &data);
        return std::vector<char>(static_cast<const char*>(data), static_cast<const char*>(data) + size);
    };
    const std::vector<char> expected = getChunk();
    ASSERT_FALSE(expected.empty());

    std::atomic<int> ready{0};
    std::atomic<int> wrong{0};
    auto save = [&]
    {
        for (++ready; ready.load() < 2;)
            std::this_thread::yield();
        for (int k = 0; k < 500; ++k)
        {
            void* data = nullptr;
            const VstIntPtr size = dispatch(effect, effGetChunk, 0, &data);
            std::this_thread::yield();
            if (size != static_cast<VstIntPtr>(expected.size()) ||
                std::memcmp(data, expected.data(), expected.size()) != 0)
                ++wrong;
        }
    };
    std::thread first(save), second(save);
    first.join();
    second.join();
    EXPECT_EQ(wrong.load(), 0);
    dispatch(effect, effMainsChanged, 0);
    dispatch(effect, effClose);
}
