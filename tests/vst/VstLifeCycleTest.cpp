// The module through a host's whole life: processing around suspends and resumes, buffer layouts that
// would make JUCE's wrapper allocate, the standard opcode numbers, the flags it declares and the strings and
// pointers hosts pass.

#include "VstTestHost.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <random>
#include <utility>
#include <vector>

namespace
{
using twvst::TWVstPlugin;
using twvsttest::dispatch;
using twvsttest::makePlugin;

std::vector<float> noise(int frames, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    std::vector<float> v(static_cast<size_t>(frames));
    for (auto& x : v)
        x = dist(gen);
    return v;
}

// One stereo block through the effect, inputs and outputs apart; the outputs start out as garbage.
struct Block
{
    explicit Block(int frames, unsigned seed = 1)
        : inL(noise(frames, seed)), inR(noise(frames, seed + 1)), outL(inL.size(), 7.0f),
          outR(inL.size(), 7.0f)
    {
    }
    void process(TWVstPlugin& plugin) { process(plugin.effect()); }
    void process(AEffect* effect)
    {
        float* ins[2] = {inL.data(), inR.data()};
        float* outs[2] = {outL.data(), outR.data()};
        effect->processReplacing(effect, ins, outs, static_cast<int>(inL.size()));
    }
    bool silent() const
    {
        auto zero = [](float x) { return x == 0.0f; };
        return std::all_of(outL.begin(), outL.end(), zero) && std::all_of(outR.begin(), outR.end(), zero);
    }

    std::vector<float> inL, inR, outL, outR;
};

// A host whose answer to the effect's next request for the time (which the effect makes while processing,
// on the audio thread) is to do what it is given.
struct TimeAsking
{
    static VstIntPtr callback(AEffect* effect, int opcode, int index, VstIntPtr value, void* ptr, float opt)
    {
        if (opcode == audioMasterGetTime)
            if (const auto act = std::exchange(action, nullptr))
                act(effect);
        return twvsttest::bareHost(effect, opcode, index, value, ptr, opt);
    }
    static inline std::function<void(AEffect*)> action;
};
} // namespace

// Hosts go on calling process for a moment after a suspend (a device change, a track switched off), at the
// old block size or at a new one announced meanwhile. A suspended effect writes silence to every output,
// and after the next resume it sounds as if those calls had not been made.
TEST(VstLifeCycle, ProcessAfterASuspendWritesSilenceUntilTheNextResume)
{
    struct Case
    {
        const char* name;
        int announcedWhileSuspended; // 0: none
        int frames;
    };
    for (const Case& c : {Case{"same size", 0, 512}, Case{"larger size announced", 2048, 2048}})
    {
        SCOPED_TRACE(c.name);
        auto afterResume = [&c](bool processWhileSuspended)
        {
            auto plugin = makePlugin();
            plugin->setSampleRate(48000.0);
            plugin->setBlockSize(512);
            plugin->resume();
            Block(512).process(*plugin);
            plugin->suspend();
            if (c.announcedWhileSuspended > 0)
                plugin->setBlockSize(c.announcedWhileSuspended);
            for (int k = 0; k < 3 && processWhileSuspended; ++k)
            {
                Block block(c.frames, 5u + static_cast<unsigned>(k));
                block.process(*plugin);
                EXPECT_TRUE(block.silent()) << "call " << k;
            }
            plugin->resume();
            std::vector<std::vector<float>> out;
            for (int k = 0; k < 3; ++k)
            {
                Block block(c.frames, 10u + static_cast<unsigned>(k));
                block.process(*plugin);
                out.push_back(block.outL);
                out.push_back(block.outR);
            }
            return out;
        };
        const auto out = afterResume(true);
        EXPECT_EQ(out, afterResume(false));
        EXPECT_NE(out[4], std::vector<float>(out[4].size(), 0.0f));
    }
}

// Audacity resumes the effect at 44100 Hz with a block size of 8192, then, still resumed, sets the
// project's rate and processes. A rate or block size set while the effect is resumed takes effect before
// the next process call: the effect sounds as one the host suspended, set and resumed itself.
TEST(VstLifeCycle, ARateOrBlockSizeSetWhileResumedTakesEffectAtOnce)
{
    struct Case
    {
        int resumedBlock;
        double rate;
        int block;
    };
    for (const Case& c : {Case{8192, 8000.0, 8192}, Case{8192, 22050.0, 8192}, Case{8192, 96000.0, 8192},
                          Case{8192, 192000.0, 8192}, Case{8192, 44100.0, 64}, Case{64, 44100.0, 4096},
                          Case{512, 48000.0, 256}})
    {
        SCOPED_TRACE(testing::Message() << "resumed at 44100 Hz and " << c.resumedBlock << ", then " << c.rate
                                        << " Hz and " << c.block);
        auto render = [&c](bool suspendedForTheChange)
        {
            auto plugin = makePlugin();
            plugin->setSampleRate(44100.0);
            plugin->setBlockSize(c.resumedBlock);
            plugin->resume();
            if (suspendedForTheChange)
                plugin->suspend();
            plugin->setSampleRate(c.rate);
            plugin->setBlockSize(c.block);
            plugin->resume();
            std::vector<std::vector<float>> out;
            for (int pos = 0; pos < 16384; pos += c.block)
            {
                Block block(c.block, 20u + static_cast<unsigned>(pos));
                block.process(*plugin);
                out.push_back(block.outL);
                out.push_back(block.outR);
            }
            return out;
        };
        const auto out = render(false);
        EXPECT_TRUE(out == render(true));
        EXPECT_NE(out.back(), std::vector<float>(out.back().size(), 0.0f));
    }
}

// Audacity applies an effect to each selected track in turn, suspending and resuming between them: two
// identical tracks come out identical, bit for bit, at any rate, tails, glides and all.
TEST(VstLifeCycle, EachTrackBetweenASuspendAndAResumeSoundsAsTheFirst)
{
    for (const double rate : {44100.0, 22050.0, 96000.0})
    {
        SCOPED_TRACE(rate);
        auto plugin = makePlugin();
        plugin->setSampleRate(rate);
        plugin->setBlockSize(8192);
        for (int p = 0; p < plugin->effect()->numParams; ++p)
            plugin->setParameter(p, 0.3f + 0.2f * (float)p);
        std::vector<std::vector<float>> tracks[2];
        for (auto& track : tracks)
        {
            plugin->resume();
            for (int k = 0; k < 4; ++k)
            {
                Block block(8192, 20u + static_cast<unsigned>(k));
                block.process(*plugin);
                track.push_back(block.outL);
                track.push_back(block.outR);
            }
            plugin->suspend();
        }
        EXPECT_EQ(tracks[0], tracks[1]);
        EXPECT_NE(tracks[0][7], std::vector<float>(8192, 0.0f));
    }
}

// A host may suspend, resume or close the effect from its answer to a callback the effect makes while
// processing. The effect is in the middle of that process call: the call goes on to its end, and what the
// host asked is done as it returns.
TEST(VstLifeCycle, TakesASuspendResumeOrCloseAskedFromInsideAProcessCall)
{
    struct Case
    {
        const char* name;
        std::vector<VstIntPtr> mainsChanges; // -1: close
        bool soundsAfterwards;
    };
    for (const Case& c : {Case{"suspend", {0}, false}, Case{"suspend and resume", {0, 1}, true},
                          Case{"resume", {1}, true}, Case{"close", {0, -1}, false}})
    {
        SCOPED_TRACE(c.name);
        AEffect* effect = twvsttest::makeRunningEffect(TimeAsking::callback, 512);
        ASSERT_NE(effect, nullptr);
        Block(512).process(effect);
        TimeAsking::action = [&c](AEffect* e)
        {
            for (const VstIntPtr change : c.mainsChanges)
                dispatch(e, change < 0 ? effClose : effMainsChanged, change);
        };
        Block during(512, 2);
        during.process(effect);
        EXPECT_EQ(TimeAsking::action, nullptr);
        EXPECT_FALSE(during.silent());
        if (c.mainsChanges.back() < 0)
            continue;
        Block after(512, 3);
        after.process(effect);
        EXPECT_EQ(after.silent(), !c.soundsAfterwards);
        dispatch(effect, effMainsChanged, 0);
        dispatch(effect, effClose);
    }
}

// With the second output null or the same buffer as the first, JUCE's wrapper would make scratch channels
// on the first process call after each resume. No process call allocates, whatever the layout and the
// block, with the parameters automated and the bypass going on and off between calls.
TEST(VstLifeCycle, NoProcessCallAllocatesInAnyOutputLayout)
{
    enum Layout
    {
        separate,
        noSecondOutput,
        sameOutput,
        crossedInPlace
    };
    constexpr int setBypass = 44;
    for (const Layout layout : {separate, noSecondOutput, sameOutput, crossedInPlace})
    {
        SCOPED_TRACE(testing::Message() << "layout " << layout);
        auto plugin = makePlugin();
        plugin->setSampleRate(44100.0);
        for (const int blockSize : {256, 1024, 1024})
        {
            plugin->setBlockSize(blockSize);
            plugin->resume();
            Block block(3 * blockSize);
            float* ins[2] = {block.inL.data(), block.inR.data()};
            float* outs[2] = {block.outL.data(), layout == separate ? block.outR.data() : nullptr};
            if (layout == sameOutput)
                outs[1] = outs[0];
            if (layout == crossedInPlace)
                outs[0] = ins[1], outs[1] = ins[0];
            for (int call = 0; call < 60; ++call)
            {
                plugin->setParameter(call % 3, static_cast<float>(call % 10) / 10.0f);
                if (call % 7 == 0)
                    plugin->dispatch(setBypass, 0, call % 2);
                const int frames = std::array<int, 3>{blockSize, 1, 2 * blockSize + 1}[call % 3];
                twtest::AllocationCounter allocations;
                plugin->processReplacing(ins, outs, frames);
                EXPECT_EQ(allocations.count(), 0u) << "block size " << blockSize << ", call " << call;
            }
            plugin->suspend();
        }
    }
}

// Hosts use the standard VST 2.4 opcode numbers, which the interface header leaves out for some opcodes
// the wrapper handles: the bypass (44) the effect says it can do must act.
TEST(VstLifeCycle, TheHostsBypassActs)
{
    auto plugin = makePlugin();
    EXPECT_EQ(plugin->canDo("bypass"), 1);
    plugin->setSampleRate(44100.0);
    plugin->setBlockSize(512);
    plugin->resume();
    constexpr int setBypass = 44;
    EXPECT_EQ(plugin->dispatch(setBypass, 0, 1), 1);
    for (int k = 0; k < 4; ++k)
    {
        Block block(512, static_cast<unsigned>(k));
        block.process(*plugin);
        ASSERT_EQ(block.outL, block.inL) << "block " << k;
        ASSERT_EQ(block.outR, block.inR) << "block " << k;
    }
    plugin->dispatch(setBypass, 0, 0);
    Block block(512);
    block.process(*plugin);
    EXPECT_NE(block.outL, block.inL);
}

// A reverb sounds on after its input stops: the effect must not let a host stop processing it at the
// transport's stop.
TEST(VstLifeCycle, DoesNotDeclareNoSoundInStop)
{
    auto plugin = makePlugin();
    EXPECT_FALSE(plugin->hasFlag(effFlagsNoSoundInStop));
}

// The program name opcodes write a terminated name (the effect has one program, without a name).
TEST(VstLifeCycle, ProgramNamesAreTerminated)
{
    auto plugin = makePlugin();
    ASSERT_EQ(plugin->numPrograms(), 1);
    for (const int opcode : {effGetProgramName, effGetProgramNameIndexed})
    {
        std::vector<char> name(64, 'x');
        plugin->dispatch(opcode, 0, 0, name.data());
        EXPECT_EQ(name[0], '\0') << "opcode " << opcode;
    }
}

// An opcode that reads or writes through a pointer the host left null answers 0.
TEST(VstLifeCycle, NullPointersAnswerZero)
{
    auto plugin = makePlugin();
    VstSpeakerArrangement* arrangement = nullptr;
    const auto someArrangement = reinterpret_cast<VstIntPtr>(&arrangement);
    struct Case
    {
        int opcode;
        int index;
        VstIntPtr value;
        void* ptr;
    };
    for (const Case& c :
         {Case{effCanDo, 0, 0, nullptr}, Case{effGetChunk, 0, 0, nullptr}, Case{effGetChunk, 1, 0, nullptr},
          Case{effEditGetRect, 0, 0, nullptr}, Case{effGetInputProperties, 0, 0, nullptr},
          Case{effGetOutputProperties, 1, 0, nullptr}, Case{effGetSpeakerArrangement, 0, 0, nullptr},
          Case{effGetSpeakerArrangement, 0, someArrangement, nullptr},
          Case{effGetSpeakerArrangement, 0, 0, &arrangement}, Case{effGetProgramName, 0, 0, nullptr},
          Case{effGetProgramNameIndexed, 0, 0, nullptr}})
        EXPECT_EQ(plugin->dispatch(c.opcode, c.index, c.value, c.ptr), 0)
            << "opcode " << c.opcode << ", index " << c.index << ", value " << c.value << ", pointer "
            << c.ptr;
    // The effect goes on as before.
    plugin->setSampleRate(44100.0);
    plugin->setBlockSize(512);
    plugin->resume();
    Block block(512);
    block.process(*plugin);
    EXPECT_FALSE(block.silent());
}
