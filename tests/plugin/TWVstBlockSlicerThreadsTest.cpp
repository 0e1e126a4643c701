#include "plugin/TWVstBlockSlicer.h"

#include <gtest/gtest.h>
#include <pluginterfaces/vst2.x/aeffectx.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
// An effect that, like JUCE's wrapper, frees its channel array at a suspend and makes it again at a resume,
// and counts the process calls that find it changing or gone, or that overlap another.
struct ChannelArrayEffect
{
    ChannelArrayEffect()
    {
        effect.magic = kEffectMagic;
        effect.object = this;
        effect.numInputs = 2;
        effect.numOutputs = 2;
        effect.dispatcher = [](AEffect* e, int opcode, int, VstIntPtr value, void*, float) -> VstIntPtr
        {
            auto& self = of(e);
            if (opcode == effMainsChanged)
            {
                self.changing.store(true);
                if (self.inProcess.load() != 0)
                    ++self.faults;
                std::this_thread::yield();
                self.channels.reset(value != 0 ? new float*[2] : nullptr);
                self.changing.store(false);
            }
            return 0;
        };
        effect.processReplacing = [](AEffect* e, float** in, float** out, int frames)
        {
            auto& self = of(e);
            if (self.inProcess++ != 0 || self.changing.load() || self.channels == nullptr)
                ++self.faults;
            else
                for (int c = 0; c < 2; ++c)
                {
                    self.channels[c] = out[c];
                    std::copy_n(in[c], frames, self.channels[c]);
                }
            --self.inProcess;
        };
        beingMade = this;
        TWVstBlockSlicer::makeEffect([](AEffect*, int, int, VstIntPtr, void*, float) -> VstIntPtr
                                     { return 0; },
                                     [](TWVstBlockSlicer::HostCallback) { return &beingMade->effect; });
    }
    ~ChannelArrayEffect() { dispatch(effClose, 0); }

    static ChannelArrayEffect& of(AEffect* e) { return *static_cast<ChannelArrayEffect*>(e->object); }
    void dispatch(int opcode, VstIntPtr value)
    {
        effect.dispatcher(&effect, opcode, 0, value, nullptr, 0.0f);
    }

    static inline ChannelArrayEffect* beingMade = nullptr;
    AEffect effect{};
    std::unique_ptr<float*[]> channels;
    std::atomic<bool> changing{false};
    std::atomic<int> inProcess{0};
    std::atomic<int> faults{0};
};

// An effect that, like JUCE's wrapper, keeps one chunk and writes it anew at every save, each save with a
// stamp of its own, and counts the saves that overlap another.
struct OneChunkEffect
{
    OneChunkEffect()
    {
        effect.magic = kEffectMagic;
        effect.object = this;
        effect.numInputs = 2;
        effect.numOutputs = 2;
        effect.dispatcher = [](AEffect* e, int opcode, int, VstIntPtr, void* ptr, float) -> VstIntPtr
        {
            auto& self = *static_cast<OneChunkEffect*>(e->object);
            if (opcode != effGetChunk)
                return 0;
            if (self.saving++ != 0)
                ++self.overlaps;
            const int stamp = ++self.saves;
            for (int& word : self.chunk)
            {
                word = stamp;
                std::this_thread::yield();
            }
            *static_cast<void**>(ptr) = self.chunk.data();
            --self.saving;
            return static_cast<VstIntPtr>(self.chunk.size() * sizeof(int));
        };
        beingMade = this;
        TWVstBlockSlicer::makeEffect([](AEffect*, int, int, VstIntPtr, void*, float) -> VstIntPtr
                                     { return 0; },
                                     [](TWVstBlockSlicer::HostCallback) { return &beingMade->effect; });
    }
    ~OneChunkEffect() { effect.dispatcher(&effect, effClose, 0, 0, nullptr, 0.0f); }

    static inline OneChunkEffect* beingMade = nullptr;
    AEffect effect{};
    std::vector<int> chunk = std::vector<int>(16);
    std::atomic<int> saving{0};
    std::atomic<int> saves{0};
    std::atomic<int> overlaps{0};
};
} // namespace

// A host's audio thread goes on processing while another thread suspends and resumes the effect: no
// process call reaches the effect while it is suspended or being suspended or resumed, and every call
// leaves either the effect's output or silence.
TEST(VstBlockSlicerThreads, SuspendAndResumeWaitForProcessCallsUnderWay)
{
    ChannelArrayEffect fake;
    fake.dispatch(effSetBlockSize, 64);
    fake.dispatch(effMainsChanged, 1);
    std::atomic<bool> stop{false};
    std::atomic<int> badOutputs{0};
    std::thread audio(
        [&]
        {
            std::vector<float> inL(256, 0.5f), inR(256, 0.5f), outL(256), outR(256);
            float* ins[2] = {inL.data(), inR.data()};
            float* outs[2] = {outL.data(), outR.data()};
            while (!stop.load())
            {
                fake.effect.processReplacing(&fake.effect, ins, outs, 256);
                if (outL.front() != outL.back() || (outL.back() != 0.5f && outL.back() != 0.0f))
                    ++badOutputs;
            }
        });
    for (int round = 0; round < 2000; ++round)
    {
        fake.dispatch(effMainsChanged, 0);
        fake.dispatch(effMainsChanged, 1);
    }
    stop.store(true);
    audio.join();
    EXPECT_EQ(fake.faults.load(), 0);
    EXPECT_EQ(badOutputs.load(), 0);
}

// Hosts that move processing between threads may let two calls overlap. One call at a time reaches the
// effect, and one that overlaps it writes silence: each call's output is its own or silence, also where a
// scratch output stands in for a repeated one.
TEST(VstBlockSlicerThreads, OneProcessCallAtATimeReachesTheEffect)
{
    ChannelArrayEffect fake;
    fake.dispatch(effSetBlockSize, 64);
    fake.dispatch(effMainsChanged, 1);
    std::atomic<int> badOutputs{0};
    std::atomic<int> ready{0};
    auto audio = [&](float right)
    {
        std::vector<float> inL(256, 0.5f), inR(256, right), out(256);
        float* ins[2] = {inL.data(), inR.data()};
        float* outs[2] = {out.data(), out.data()};
        for (++ready; ready.load() < 2;)
            std::this_thread::yield();
        for (int call = 0; call < 100000; ++call)
        {
            fake.effect.processReplacing(&fake.effect, ins, outs, 256);
            if (std::any_of(out.begin(), out.end(), [&](float x) { return x != out[0]; }) ||
                (out[0] != right && out[0] != 0.0f))
                ++badOutputs;
        }
    };
    std::thread first(audio, 1.0f), second(audio, 2.0f);
    first.join();
    second.join();
    EXPECT_EQ(fake.faults.load(), 0);
    EXPECT_EQ(badOutputs.load(), 0);
}

// Hosts may make effects on several threads at once. An effect that calls its host while it is being made,
// before the host can know it, reaches the host it is being made for.
TEST(VstBlockSlicerThreads, EffectsMadeAtOnceCallTheirOwnHosts)
{
    static std::atomic<int> beingMade{0};
    static thread_local int expectedAnswer = 0;
    static std::atomic<int> wrongHost{0};
    const TWVstBlockSlicer::HostCallback hosts[2] = {
        [](AEffect*, int, int, VstIntPtr, void*, float) -> VstIntPtr { return 1; },
        [](AEffect*, int, int, VstIntPtr, void*, float) -> VstIntPtr { return 2; },
    };
    auto make = [&](int k)
    {
        AEffect effect{};
        effect.dispatcher = [](AEffect*, int, int, VstIntPtr, void*, float) -> VstIntPtr { return 0; };
        static thread_local AEffect* made = nullptr;
        made = &effect;
        expectedAnswer = k + 1;
        TWVstBlockSlicer::makeEffect(hosts[k],
                                     [](TWVstBlockSlicer::HostCallback callHost)
                                     {
                                         for (++beingMade; beingMade.load() % 2 != 0;)
                                             std::this_thread::yield();
                                         if (callHost(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) !=
                                             expectedAnswer)
                                             ++wrongHost;
                                         return made;
                                     });
        effect.dispatcher(&effect, effClose, 0, 0, nullptr, 0.0f);
    };
    for (int round = 0; round < 100; ++round)
    {
        std::thread first(make, 0), second(make, 1);
        first.join();
        second.join();
    }
    EXPECT_EQ(wrongHost.load(), 0);
}

// A host's audio thread may call process, through the function it read before, while another thread closes
// the effect; JUCE's wrapper frees the effect inside its close. From the moment the close begins no call
// touches the effect (AddressSanitizer sees any that does): the calls write silence.
TEST(VstBlockSlicerThreads, ProcessCallsDuringACloseTouchNoFreedEffect)
{
    struct Closing
    {
        std::atomic<bool> freed{false};
        std::atomic<int> callsSinceFreed{0}; // made wholly between the free and the close's return
        std::atomic<bool> returned{false};
    };
    static Closing* closing = nullptr;
    for (int round = 0; round < 20; ++round)
    {
        Closing state;
        closing = &state;
        auto* effect = new AEffect{};
        effect->magic = kEffectMagic;
        effect->numInputs = 2;
        effect->numOutputs = 2;
        // Frees the effect at its close, then lets the audio thread call a few times before it returns.
        effect->dispatcher = [](AEffect* e, int opcode, int, VstIntPtr, void*, float) -> VstIntPtr
        {
            if (opcode != effClose)
                return 0;
            delete e;
            closing->freed.store(true);
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (closing->callsSinceFreed.load() < 3 && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::yield();
            closing->returned.store(true);
            return 1;
        };
        effect->processReplacing = [](AEffect*, float**, float** out, int frames)
        {
            for (int c = 0; c < 2; ++c)
                std::fill_n(out[c], frames, 1.0f);
        };
        static AEffect* made = nullptr;
        made = effect;
        TWVstBlockSlicer::makeEffect([](AEffect*, int, int, VstIntPtr, void*, float) -> VstIntPtr
                                     { return 0; },
                                     [](TWVstBlockSlicer::HostCallback) { return made; });
        const AEffectDispatcherProc dispatcher = effect->dispatcher;
        const AEffectProcessProc process = effect->processReplacing;
        dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);

        std::atomic<bool> closed{false};
        std::atomic<int> notSilent{0};
        std::thread audio(
            [&]
            {
                std::vector<float> left(64), right(64);
                float* outs[2] = {left.data(), right.data()};
                while (!closed.load())
                {
                    const bool freed = state.freed.load();
                    std::fill(left.begin(), left.end(), 5.0f);
                    std::fill(right.begin(), right.end(), 5.0f);
                    process(effect, outs, outs, 64);
                    if (!freed || state.returned.load())
                        continue;
                    if (left != std::vector<float>(64, 0.0f) || right != std::vector<float>(64, 0.0f))
                        ++notSilent;
                    ++state.callsSinceFreed;
                }
            });
        dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
        closed.store(true);
        audio.join();
        EXPECT_GE(state.callsSinceFreed.load(), 3) << "round " << round;
        EXPECT_EQ(notSilent.load(), 0) << "round " << round;
    }
}

// Hosts save from several threads at once (a project save beside an undo snapshot). JUCE's wrapper keeps one
// chunk per effect and replaces it at every save. One save at a time reaches the effect, and the chunk each
// thread is handed stays as it was until that thread's next save.
TEST(VstBlockSlicerThreads, EachThreadsChunkStaysUntilItsNextSave)
{
    OneChunkEffect fake;

    std::atomic<int> changed{0};
    std::atomic<int> ready{0};
    auto save = [&]
    {
        for (++ready; ready.load() < 2;)
            std::this_thread::yield();
        for (int k = 0; k < 2000; ++k)
        {
            void* data = nullptr;
            const VstIntPtr size = fake.effect.dispatcher(&fake.effect, effGetChunk, 0, 0, &data, 0.0f);
            ASSERT_EQ(size, static_cast<VstIntPtr>(16 * sizeof(int)));
            std::vector<int> seen(16);
            std::memcpy(seen.data(), data, static_cast<size_t>(size));
            std::this_thread::yield();
            if (std::memcmp(seen.data(), data, static_cast<size_t>(size)) != 0 ||
                std::count(seen.begin(), seen.end(), seen[0]) != 16)
                ++changed;
        }
    };
    std::thread first(save), second(save);
    first.join();
    second.join();
    EXPECT_EQ(fake.overlaps.load(), 0);
    EXPECT_EQ(changed.load(), 0);
}

namespace
{
// An effect whose close stands for JUCE's, which frees it: it counts the calls that are inside it when its
// close begins or that reach it afterwards. Its saves and suspends take a moment, and its close waits a
// moment for late calls.
struct ClosingEffect
{
    ClosingEffect()
    {
        effect.magic = kEffectMagic;
        effect.object = this;
        effect.numInputs = 2;
        effect.numOutputs = 2;
        effect.numParams = 1;
        effect.dispatcher = [](AEffect* e, int opcode, int, VstIntPtr, void* ptr, float) -> VstIntPtr
        {
            auto& self = of(e);
            if (opcode == effClose)
            {
                if (self.closing.exchange(true) || self.inside.load() != 0)
                    ++self.faults;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                return 1;
            }
            const Inside inside(self);
            if (opcode == effGetChunk)
            {
                for (int& word : self.chunk)
                {
                    word = opcode;
                    std::this_thread::yield();
                }
                *static_cast<void**>(ptr) = self.chunk.data();
                return static_cast<VstIntPtr>(self.chunk.size() * sizeof(int));
            }
            if (opcode == effMainsChanged || opcode == effSetChunk)
                for (int k = 0; k < 16; ++k)
                    std::this_thread::yield();
            return 0;
        };
        effect.processReplacing = [](AEffect* e, float**, float** out, int frames)
        {
            const Inside inside(of(e));
            for (int c = 0; c < 2; ++c)
                std::fill_n(out[c], frames, 1.0f);
        };
        effect.setParameter = [](AEffect* e, int, float value)
        {
            const Inside inside(of(e));
            of(e).value.store(value);
        };
        effect.getParameter = [](AEffect* e, int)
        {
            const Inside inside(of(e));
            return of(e).value.load();
        };
        beingMade = this;
        TWVstBlockSlicer::makeEffect([](AEffect*, int, int, VstIntPtr, void*, float) -> VstIntPtr
                                     { return 0; },
                                     [](TWVstBlockSlicer::HostCallback) { return &beingMade->effect; });
    }

    // Counts a call in the effect; one that finds the effect closing is a fault.
    struct Inside
    {
        explicit Inside(ClosingEffect& e) : self(e)
        {
            ++self.inside;
            if (self.closing.load())
                ++self.faults;
        }
        ~Inside() { --self.inside; }
        ClosingEffect& self;
    };

    static ClosingEffect& of(AEffect* e) { return *static_cast<ClosingEffect*>(e->object); }
    VstIntPtr dispatch(int opcode, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f)
    {
        return effect.dispatcher(&effect, opcode, 0, value, ptr, opt);
    }

    static inline ClosingEffect* beingMade = nullptr;
    AEffect effect{};
    std::vector<int> chunk = std::vector<int>(64);
    std::atomic<float> value{0.0f};
    std::atomic<bool> closing{false};
    std::atomic<int> inside{0};
    std::atomic<int> faults{0};
};
} // namespace

// While one thread closes the effect, others go on with what hosts do on their threads: saving and
// restoring the state, setting a new rate or block size while the audio thread processes, automating
// parameters and asking the effect from the audio thread, suspending and resuming. From the moment the close
// begins no call is inside the effect or reaches it (JUCE's wrapper frees the effect inside its close).
TEST(VstBlockSlicerThreads, NoCallIsInTheEffectOnceItsCloseBegins)
{
    using Activity = void (*)(ClosingEffect&, int);
    struct Case
    {
        const char* name;
        std::vector<Activity> threads; // each called with a count until the close has returned
    };
    const Activity process = [](ClosingEffect& fake, int)
    {
        std::vector<float> left(64), right(64);
        float* outs[2] = {left.data(), right.data()};
        fake.effect.processReplacing(&fake.effect, outs, outs, 64);
    };
    const Activity save = [](ClosingEffect& fake, int)
    {
        void* data = nullptr;
        fake.dispatch(effGetChunk, 0, &data);
    };
    for (const Case& c :
         {
             Case{"saving on two threads", {save, save}},
             Case{"saving and restoring",
                  {save,
                   [](ClosingEffect&fake, int)
                   {
                       std::vector<char> state(16, 'x');
                       fake.dispatch(effSetChunk, static_cast<VstIntPtr>(state.size()), state.data());
                   }}},
             Case{"a new rate while processing",
                  {process, [](ClosingEffect&fake, int k)
                   { fake.dispatch(effSetSampleRate, 0, nullptr, k % 2 == 0 ? 44100.0f : 48000.0f); }}},
             Case{"a new block size while processing",
                  {process,
                   [](ClosingEffect&fake, int k) { fake.dispatch(effSetBlockSize, k % 2 == 0 ? 64 : 128); }}},
             Case{"suspending and resuming while processing",
                  {process, [](ClosingEffect&fake, int k) { fake.dispatch(effMainsChanged, k % 2); }}},
             Case{"asking the effect from the audio thread",
                  {[](ClosingEffect&fake, int)
                   {
                       char text[64] = {};
                       fake.dispatch(effGetTailSize);
                       fake.dispatch(effStartProcess);
                       fake.dispatch(effGetParamDisplay, 0, text);
                       fake.dispatch(effStopProcess);
                   },
                   process}},
             Case{"automating from the audio thread",
                  {[](ClosingEffect&fake, int k)
                   {
                       fake.effect.setParameter(&fake.effect, 0, static_cast<float>(k % 2));
                       fake.effect.getParameter(&fake.effect, 0);
                   }}},
         })
    {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < 20; ++round)
        {
            ClosingEffect fake;
            fake.dispatch(effSetSampleRate, 0, nullptr, 44100.0f);
            fake.dispatch(effSetBlockSize, 64);
            fake.dispatch(effMainsChanged, 1);
            std::atomic<bool> closed{false};
            std::atomic<int> started{0};
            std::vector<std::thread> threads;
            for (const Activity activity : c.threads)
                threads.emplace_back(
                    [&, activity]
                    {
                        for (int k = 0; !closed.load(); ++k)
                        {
                            if (k == 4)
                                ++started;
                            activity(fake, k);
                        }
                    });
            while (started.load() < static_cast<int>(threads.size()))
                std::this_thread::yield();
            fake.dispatch(effClose);
            closed.store(true);
            for (std::thread& t : threads)
                t.join();
            EXPECT_EQ(fake.faults.load(), 0) << "round " << round;
        }
    }
}

// Some hosts announce the block size from the audio thread, in their answer to a callback the effect makes
// while processing, while their main thread suspends and resumes the effect (ThreadSanitizer sees a race).
TEST(VstBlockSlicerThreads, BlockSizesFromInsideProcessCallsWhileAnotherThreadSuspends)
{
    struct AskingEffect
    {
        AEffect effect{};
        TWVstBlockSlicer::HostCallback host = nullptr;
        std::atomic<int> announced{0};
    };
    static AskingEffect* made = nullptr;
    AskingEffect fake;
    fake.effect.magic = kEffectMagic;
    fake.effect.object = &fake;
    fake.effect.numInputs = 2;
    fake.effect.numOutputs = 2;
    fake.effect.dispatcher = [](AEffect*, int, int, VstIntPtr, void*, float) -> VstIntPtr { return 0; };
    fake.effect.processReplacing = [](AEffect* e, float**, float** out, int frames)
    {
        static_cast<AskingEffect*>(e->object)->host(e, audioMasterGetTime, 0, 0, nullptr, 0.0f);
        for (int c = 0; c < 2; ++c)
            std::fill_n(out[c], frames, 1.0f);
    };
    made = &fake;
    TWVstBlockSlicer::makeEffect(
        [](AEffect* e, int opcode, int, VstIntPtr, void*, float) -> VstIntPtr
        {
            if (opcode == audioMasterGetTime && e != nullptr)
            {
                const int k = ++static_cast<AskingEffect*>(e->object)->announced;
                e->dispatcher(e, effSetBlockSize, 0, k % 2 == 0 ? 64 : 128, nullptr, 0.0f);
            }
            return 0;
        },
        [](TWVstBlockSlicer::HostCallback host)
        {
            made->host = host;
            return &made->effect;
        });
    fake.effect.dispatcher(&fake.effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    std::atomic<bool> stop{false};
    std::atomic<int> badOutputs{0};
    std::thread audio(
        [&]
        {
            std::vector<float> left(256), right(256);
            float* outs[2] = {left.data(), right.data()};
            while (!stop.load())
            {
                fake.effect.processReplacing(&fake.effect, outs, outs, 256);
                if (std::any_of(left.begin(), left.end(), [&](float x) { return x != left[0]; }) ||
                    (left[0] != 0.0f && left[0] != 1.0f))
                    ++badOutputs;
            }
        });
    while (fake.announced.load() < 4)
        std::this_thread::yield();
    for (int round = 0; round < 2000; ++round)
        fake.effect.dispatcher(&fake.effect, effMainsChanged, 0, round % 2, nullptr, 0.0f);
    stop.store(true);
    audio.join();
    EXPECT_EQ(badOutputs.load(), 0);
    fake.effect.dispatcher(&fake.effect, effClose, 0, 0, nullptr, 0.0f);
}

// An effect that, like JUCE's wrapper, holds its callback lock while it processes and calls the host from
// there, and whose restore waits for that lock while it holds the restore lock a save takes. Its host
// saves and restores in its answer to that callback, and counts the answers that reached the effect.
struct SavingEffect
{
    SavingEffect()
    {
        effect.magic = kEffectMagic;
        effect.object = this;
        effect.numInputs = 2;
        effect.numOutputs = 2;
        effect.dispatcher = [](AEffect* e, int opcode, int, VstIntPtr, void* ptr, float) -> VstIntPtr
        {
            auto& self = of(e);
            if (opcode != effGetChunk && opcode != effSetChunk)
                return 0;
            const std::lock_guard<std::mutex> restoring(self.restoreLock);
            if (opcode == effSetChunk)
            {
                const std::lock_guard<std::mutex> handOver(self.callbackLock);
                return 1;
            }
            *static_cast<void**>(ptr) = self.chunk.data();
            return static_cast<VstIntPtr>(self.chunk.size());
        };
        effect.processReplacing = [](AEffect* e, float**, float** out, int frames)
        {
            auto& self = of(e);
            const std::lock_guard<std::mutex> processing(self.callbackLock);
            for (int c = 0; c < 2; ++c)
                std::fill_n(out[c], frames, 1.0f);
            std::this_thread::yield();
            self.host(e, audioMasterGetTime, 0, 0, nullptr, 0.0f);
            ++self.blocks;
        };
        beingMade = this;
        TWVstBlockSlicer::makeEffect(
            [](AEffect* e, int opcode, int, VstIntPtr, void*, float) -> VstIntPtr
            {
                if (opcode == audioMasterGetTime && e != nullptr)
                {
                    void* data = nullptr;
                    std::vector<char> state(16, 'y');
                    if (e->dispatcher(e, effGetChunk, 0, 0, &data, 0.0f) != 0 ||
                        e->dispatcher(e, effSetChunk, 0, static_cast<VstIntPtr>(state.size()), state.data(),
                                      0.0f) != 0)
                        ++of(e).answered;
                }
                return 0;
            },
            [](TWVstBlockSlicer::HostCallback callback)
            {
                beingMade->host = callback;
                return &beingMade->effect;
            });
        effect.dispatcher(&effect, effMainsChanged, 0, 1, nullptr, 0.0f);
        audio = std::thread(
            [this]
            {
                std::vector<float> left(256), right(256);
                float* outs[2] = {left.data(), right.data()};
                while (!stop.load())
                    effect.processReplacing(&effect, outs, outs, 256);
            });
    }
    ~SavingEffect()
    {
        stop.store(true);
        audio.join();
        effect.dispatcher(&effect, effClose, 0, 0, nullptr, 0.0f);
    }

    static SavingEffect& of(AEffect* e) { return *static_cast<SavingEffect*>(e->object); }

    // Waits until the audio thread has run that many blocks. Threads that wait for each other for ever
    // run no block at all: they can be neither joined nor left running, so they end the test program. A
    // busy machine only slows the blocks down: the wait gives up on no block for a long time, never on
    // the count's total time.
    void waitForBlocks(int count)
    {
        const int target = blocks.load() + count;
        int seen = blocks.load();
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (seen < target)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const int now = blocks.load();
            if (now != seen)
            {
                seen = now;
                deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            }
            else if (std::chrono::steady_clock::now() > deadline)
            {
                std::fprintf(stderr, "the threads wait for each other after %d blocks\n", now);
                std::_Exit(1);
            }
        }
    }

    static inline SavingEffect* beingMade = nullptr;
    AEffect effect{};
    TWVstBlockSlicer::HostCallback host = nullptr;
    std::mutex callbackLock, restoreLock;
    std::vector<char> chunk = std::vector<char>(16, 'x');
    std::atomic<int> blocks{0};
    std::atomic<int> answered{0};
    std::atomic<bool> stop{false};
    std::thread audio;
};

// A host may save or restore the state in its answer to a callback the effect makes while processing, while
// its main thread suspends and resumes the effect, which waits for that process call to end. Neither waits
// for the other for ever.
TEST(VstBlockSlicerThreads, SavesFromInsideProcessCallsWhileAnotherThreadSuspends)
{
    SavingEffect fake;
    fake.waitForBlocks(4);
    for (int round = 0; round < 2000; ++round)
        fake.effect.dispatcher(&fake.effect, effMainsChanged, 0, round % 2, nullptr, 0.0f);
    fake.effect.dispatcher(&fake.effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    fake.waitForBlocks(4);
    EXPECT_EQ(fake.answered.load(), 0);
}

// The process call holds the effect's callback lock, and a restore made on another thread (the editor's
// preset menu) holds what a save needs while it waits for that lock: a save or restore asked from inside a
// process call answers 0, without reaching the effect.
TEST(VstBlockSlicerThreads, SavesAndRestoresFromInsideAProcessCallWaitForNothingTheCallHolds)
{
    SavingEffect fake;
    std::atomic<bool> stop{false};
    // The editor's restores, straight to the effect.
    std::thread editor(
        [&]
        {
            while (!stop.load())
            {
                const std::lock_guard<std::mutex> restoring(fake.restoreLock);
                const std::lock_guard<std::mutex> handOver(fake.callbackLock);
            }
        });
    fake.waitForBlocks(20000);
    stop.store(true);
    editor.join();
    EXPECT_EQ(fake.answered.load(), 0);
}

// Before the host's first resume the wrapper resumes itself at its first process call, at the rate and block
// size it holds then. A host's audio thread may make that call while its main thread sets the rate or block
// size: the wrapper neither reads one as it is being set, nor keeps one older than the last set.
TEST(VstBlockSlicerThreads, RateOrBlockSizeSetAsTheFirstProcessCallResumesTheEffect)
{
    // Takes the rate and block size at a resume, its own at its first process call as JUCE's wrapper does.
    // The setting it is handed first makes the audio thread's first process call and waits for it to end.
    struct SelfResumingEffect
    {
        AEffect effect{};
        float rate = 44100.0f;
        VstIntPtr blockSize = 512;
        bool resumed = false;
        float resumedRate = 0.0f;
        VstIntPtr resumedBlockSize = 0;
        bool setting = false;

        static SelfResumingEffect& of(AEffect* e) { return *static_cast<SelfResumingEffect*>(e->object); }
        void resume()
        {
            resumed = true;
            resumedRate = rate;
            resumedBlockSize = blockSize;
        }
        void process()
        {
            std::vector<float> left(64), right(64);
            float* outs[2] = {left.data(), right.data()};
            effect.processReplacing(&effect, outs, outs, 64);
        }
    };
    static SelfResumingEffect* made = nullptr;
    for (const int opcode : {effSetSampleRate, effSetBlockSize})
    {
        SCOPED_TRACE(opcode == effSetSampleRate ? "rate" : "block size");
        SelfResumingEffect fake;
        fake.effect.magic = kEffectMagic;
        fake.effect.object = &fake;
        fake.effect.numInputs = 2;
        fake.effect.numOutputs = 2;
        fake.effect.dispatcher = [](AEffect* e, int op, int, VstIntPtr value, void*, float opt) -> VstIntPtr
        {
            auto& self = SelfResumingEffect::of(e);
            if (op == effMainsChanged)
            {
                if (value != 0)
                    self.resume();
                else
                    self.resumed = false;
            }
            if (op != effSetSampleRate && op != effSetBlockSize)
                return 0;
            if (std::exchange(self.setting, false))
                std::thread([&self] { self.process(); }).join();
            if (op == effSetSampleRate)
                self.rate = opt;
            else
                self.blockSize = value;
            return 0;
        };
        fake.effect.processReplacing = [](AEffect* e, float**, float** out, int frames)
        {
            auto& self = SelfResumingEffect::of(e);
            if (!self.resumed)
                self.resume();
            for (int c = 0; c < 2; ++c)
                std::fill_n(out[c], frames, 1.0f);
        };
        made = &fake;
        TWVstBlockSlicer::makeEffect([](AEffect*, int, int, VstIntPtr, void*, float) -> VstIntPtr
                                     { return 0; },
                                     [](TWVstBlockSlicer::HostCallback) { return &made->effect; });
        fake.effect.dispatcher(&fake.effect, effSetSampleRate, 0, 0, nullptr, 44100.0f);
        fake.effect.dispatcher(&fake.effect, effSetBlockSize, 0, 512, nullptr, 0.0f);
        fake.setting = true;
        fake.effect.dispatcher(&fake.effect, opcode, 0, 256, nullptr, 96000.0f);
        fake.process();
        EXPECT_TRUE(fake.resumed);
        EXPECT_EQ(fake.resumedRate, opcode == effSetSampleRate ? 96000.0f : 44100.0f);
        EXPECT_EQ(fake.resumedBlockSize, opcode == effSetBlockSize ? 256 : 512);
        fake.effect.dispatcher(&fake.effect, effClose, 0, 0, nullptr, 0.0f);
    }
}
