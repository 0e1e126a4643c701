// The module on a host's several threads at once (the ThreadSanitizer build runs these too).

#include "VstTestHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using twvsttest::dispatch;

namespace
{
// Calls call(0), call(1), ... on a thread of its own until closed; started counts the threads past their
// third call.
template <typename Call>
std::thread callUntil(const std::atomic<bool>& closed, std::atomic<int>& started, Call call)
{
    return std::thread(
        [&closed, &started, call]
        {
            for (int k = 0; !closed.load(); ++k)
            {
                call(k);
                if (k == 2)
                    ++started;
            }
        });
}
} // namespace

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

// While the host's main thread closes the effect, its audio thread goes on automating parameters and
// processing, another thread saves the state and another sets new rates, each through what it read before.
// Nothing touches the effect from the moment the close begins (AddressSanitizer and ThreadSanitizer see any
// call that does).
TEST(VstModuleThreads, CallsOnOtherThreadsDuringACloseTouchNoFreedEffect)
{
    for (int round = 0; round < 50; ++round)
    {
        AEffect* effect = twvsttest::makeRunningEffect(twvsttest::bareHost, 64);
        ASSERT_NE(effect, nullptr);
        const AEffectDispatcherProc dispatcher = effect->dispatcher;
        const AEffectProcessProc process = effect->processReplacing;
        const AEffectSetParameterProc setParameter = effect->setParameter;
        const AEffectGetParameterProc getParameter = effect->getParameter;
        std::atomic<int> started{0};
        std::atomic<bool> closed{false};
        auto loop = [&](auto call) { return callUntil(closed, started, call); };
        std::thread audio = loop(
            [&](int k)
            {
                std::vector<float> left(64, 0.25f), right(64, 0.25f);
                float* channels[2] = {left.data(), right.data()};
                setParameter(effect, 0, k % 2 == 0 ? 0.25f : 0.75f);
                getParameter(effect, 0);
                process(effect, channels, channels, 64);
            });
        std::thread saving = loop(
            [&](int)
            {
                void* data = nullptr;
                dispatcher(effect, effGetChunk, 0, 0, &data, 0.0f);
            });
        std::thread rates =
            loop([&](int k)
                 { dispatcher(effect, effSetSampleRate, 0, 0, nullptr, k % 2 == 0 ? 44100.0f : 48000.0f); });
        while (started.load() < 3)
            std::this_thread::yield();
        dispatch(effect, effClose);
        closed.store(true);
        audio.join();
        saving.join();
        rates.join();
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

// Some hosts set the rate or block size in their answer to a callback the effect makes while processing, on
// the audio thread, while their main thread sets them too (ThreadSanitizer sees a race).
TEST(VstModuleThreads, RatesAndBlockSizesFromInsideProcessCallsWhileAnotherThreadSetsThem)
{
    static std::atomic<int> asked{0};
    const audioMasterCallback host = [](AEffect* e, int opcode, int index, VstIntPtr value, void* ptr,
                                        float opt) -> VstIntPtr
    {
        if (opcode != audioMasterGetTime || e == nullptr)
            return twvsttest::bareHost(e, opcode, index, value, ptr, opt);
        const int k = ++asked;
        if (k % 2 == 0)
            e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, k % 4 == 0 ? 44100.0f : 88200.0f);
        else
            e->dispatcher(e, effSetBlockSize, 0, k % 4 == 1 ? 128 : 256, nullptr, 0.0f);
        return 0;
    };
    AEffect* effect = twvsttest::makeRunningEffect(host, 256);
    ASSERT_NE(effect, nullptr);
    std::atomic<bool> stop{false};
    std::atomic<int> notFinite{0};
    std::thread audio(
        [&]
        {
            std::vector<float> left(300, 0.25f), right(300, -0.25f);
            float* channels[2] = {left.data(), right.data()};
            while (!stop.load())
            {
                effect->processReplacing(effect, channels, channels, 300);
                if (!std::all_of(left.begin(), left.end(), [](float x) { return std::isfinite(x); }))
                    ++notFinite;
            }
        });
    while (asked.load() < 4)
        std::this_thread::yield();
    for (int round = 0; round < 200; ++round)
    {
        dispatch(effect, effSetSampleRate, 0, nullptr, round % 2 == 0 ? 22050.0f : 96000.0f);
        dispatch(effect, effSetBlockSize, round % 2 == 0 ? 64 : 512);
    }
    stop.store(true);
    audio.join();
    EXPECT_EQ(notFinite.load(), 0);
    dispatch(effect, effMainsChanged, 0);
    dispatch(effect, effClose);
}

// A host's thread saves while its main thread closes the effect: the close waits for the save under way, and
// the saving thread reads its chunk once the close is done. What it reads is still the state it was handed.
TEST(VstModuleThreads, AChunkSavedAsAnotherThreadClosesTheEffectStaysReadable)
{
    AEffect* effect = twvsttest::makeRunningEffect(twvsttest::bareHost, 256);
    ASSERT_NE(effect, nullptr);
    void* data = nullptr;
    VstIntPtr size = 0;
    std::thread saving([&] { size = dispatch(effect, effGetChunk, 0, &data); });
    saving.join();
    ASSERT_GT(size, 8);
    const std::vector<char> handed(static_cast<const char*>(data), static_cast<const char*>(data) + size);
    dispatch(effect, effMainsChanged, 0);
    dispatch(effect, effClose);
    // Memory freed by the close would hold the allocator's links by now.
    EXPECT_EQ(std::memcmp(data, handed.data(), handed.size()), 0);
}

namespace
{
// A state chunk in JUCE's binary form, as a host stores it.
std::vector<char> chunkOf(const std::string& xml)
{
    std::vector<char> chunk{'V', 'C', '2', '!'};
    const auto size = static_cast<uint32_t>(xml.size() + 1);
    for (int b = 0; b < 4; ++b)
        chunk.push_back(static_cast<char>((size >> (8 * b)) & 0xff));
    chunk.insert(chunk.end(), xml.begin(), xml.end());
    chunk.push_back('\0');
    return chunk;
}

std::string attribute(const std::string& text, const std::string& name)
{
    const auto at = text.find(" " + name + "=\"");
    if (at == std::string::npos)
        return "(none)";
    const auto begin = at + name.size() + 3;
    return text.substr(begin, text.find('"', begin) - begin);
}
} // namespace

// As hosts load a project: one thread restores states before and while the effect's first resume runs and
// then the rate changes while resumed (a suspend, the rate and a resume each), another saves, the audio
// thread processes from the start (the wrapper resumes itself at its first call), and the close comes in the
// middle of it all. Nothing waits for ever, and every save is one whole state: one given, or the one before
// any.
TEST(VstModuleThreads, RestoresSavesRateChangesAndACloseAroundTheFirstResume)
{
    const std::vector<char> states[2] = {
        chunkOf(R"(<Quorvel pluginVersion="65793" presetName="Alpha" dry_mix="0.25" wet_mix="0.75"/>)"),
        chunkOf(R"(<Quorvel pluginVersion="65793" presetName="Beta" wet_mix="0.125" brightness="0.625"/>)")};
    using Saved = std::array<std::string, 4>;
    const Saved expected[3] = {{"none", "(none)", "(none)", "(none)"},
                               {"Alpha", "0.25", "0.75", "(none)"},
                               {"Beta", "(none)", "0.125", "0.625"}};
    for (int round = 0; round < 12; ++round)
    {
        AEffect* effect = twvsttest::theModule()->entryPoint()(twvsttest::bareHost);
        ASSERT_NE(effect, nullptr);
        dispatch(effect, effOpen);
        const AEffectDispatcherProc dispatcher = effect->dispatcher;
        const AEffectProcessProc process = effect->processReplacing;
        std::atomic<bool> closed{false};
        std::atomic<int> wrong{0};
        std::atomic<int> started{0};
        auto loop = [&](auto call) { return callUntil(closed, started, call); };
        std::thread restoring = loop(
            [&](int k)
            {
                std::vector<char> chunk = states[k % 2];
                dispatcher(effect, effSetChunk, 0, static_cast<VstIntPtr>(chunk.size()), chunk.data(), 0.0f);
            });
        std::thread saving = loop(
            [&](int)
            {
                void* data = nullptr;
                const VstIntPtr size = dispatcher(effect, effGetChunk, 0, 0, &data, 0.0f);
                if (size <= 0 || data == nullptr)
                    return; // closed meanwhile
                const std::string text(static_cast<const char*>(data), static_cast<size_t>(size));
                const Saved saved = {attribute(text, "presetName"), attribute(text, "dry_mix"),
                                     attribute(text, "wet_mix"), attribute(text, "brightness")};
                if (std::find(std::begin(expected), std::end(expected), saved) == std::end(expected))
                    ++wrong;
            });
        std::thread audio = loop(
            [&](int)
            {
                std::vector<float> left(300, 0.25f), right(300, -0.25f);
                float* channels[2] = {left.data(), right.data()};
                process(effect, channels, channels, 300);
            });
        std::thread host = loop(
            [&](int k)
            {
                if (k == 0)
                {
                    dispatcher(effect, effSetSampleRate, 0, 0, nullptr, 44100.0f);
                    dispatcher(effect, effSetBlockSize, 0, 8192, nullptr, 0.0f);
                    dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
                }
                else
                    dispatcher(effect, effSetSampleRate, 0, 0, nullptr, k % 2 == 0 ? 22050.0f : 96000.0f);
            });
        while (started.load() < 4)
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 5));
        dispatch(effect, effClose);
        closed.store(true);
        restoring.join();
        saving.join();
        audio.join();
        host.join();
        EXPECT_EQ(wrong.load(), 0) << "round " << round;
    }
}

// Some hosts idle every effect's editor, open or not, on a thread of their own while another thread closes
// the effect. JUCE's wrapper runs its message loop on the idling thread, stopping its own message thread and
// starting it again, and the close waits for whichever runs the loop: the close returns, touching nothing
// freed (AddressSanitizer sees any call that does).
TEST(VstModuleThreads, EditorIdleWithoutAnEditorWhileAnotherThreadCloses)
{
    for (int round = 0; round < 20; ++round)
    {
        AEffect* effect = twvsttest::makeRunningEffect(twvsttest::bareHost, 256);
        ASSERT_NE(effect, nullptr);
        const AEffectDispatcherProc dispatcher = effect->dispatcher;
        std::atomic<bool> closed{false};
        std::atomic<int> idles{0};
        std::thread idle(
            [&]
            {
                while (!closed.load())
                {
                    dispatcher(effect, effEditIdle, 0, 0, nullptr, 0.0f);
                    ++idles;
                }
            });
        while (idles.load() < 3)
            std::this_thread::yield();
        std::thread closing(
            [&]
            {
                dispatch(effect, effMainsChanged, 0);
                dispatch(effect, effClose);
                closed.store(true);
            });
        // A close that waits for ever can be neither joined nor left running: it ends the test program.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!closed.load())
        {
            if (std::chrono::steady_clock::now() > deadline)
            {
                std::fprintf(stderr, "the close waits for ever (round %d)\n", round);
                std::_Exit(1);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        closing.join();
        idle.join();
    }
}
