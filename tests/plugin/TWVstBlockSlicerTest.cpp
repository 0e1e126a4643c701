#include "plugin/TWVstBlockSlicer.h"
#include "plugin/TWPluginProcessor.h"

#include <gtest/gtest.h>
#include <pluginterfaces/vst2.x/aeffectx.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace
{
using Dispatched = std::vector<std::pair<int, VstIntPtr>>; // opcode and value

// An effect that records what reaches it and fills each output channel c it is given with c + 1. Like JUCE's
// wrapper, it asks its host for the time at the start of each process call.
struct FakeEffect
{
    struct Call
    {
        int frames;
        float* in[2];
        float* out[2];
    };

    FakeEffect()
    {
        effect.magic = kEffectMagic;
        effect.object = this;
        effect.numInputs = 2;
        effect.numOutputs = 2;
        effect.flags = effFlagsCanReplacing | effFlagsNoSoundInStop;
        effect.dispatcher = [](AEffect* e, int opcode, int, VstIntPtr value, void*, float opt) -> VstIntPtr
        {
            // A rate is recorded as its value.
            of(e).dispatched.emplace_back(opcode,
                                          opcode == effSetSampleRate ? static_cast<VstIntPtr>(opt) : value);
            if (opcode == effSetBlockSize)
                of(e).blockSizes.push_back(value);
            return opcode == effEditOpen ? 1 : 0;
        };
        effect.processReplacing = [](AEffect* e, float** in, float** out, int frames)
        {
            of(e).host(e, audioMasterGetTime, 0, 0, nullptr, 0.0f);
            of(e).calls.push_back({frames, {in[0], in[1]}, {out[0], out[1]}});
            for (int c = 0; c < 2; ++c)
                std::fill_n(out[c], frames, static_cast<float>(c + 1));
        };
        beingMade = this;
        TWVstBlockSlicer::makeEffect(recordHostCall,
                                     [](TWVstBlockSlicer::HostCallback host) -> AEffect*
                                     {
                                         beingMade->host = host;
                                         return &beingMade->effect;
                                     });
    }
    ~FakeEffect()
    {
        if (!closed)
            dispatch(effClose, 0);
    }

    static FakeEffect& of(AEffect* e) { return *static_cast<FakeEffect*>(e->object); }
    // A rate is given as the value, and passed as the interface passes it.
    VstIntPtr dispatch(int opcode, VstIntPtr value, void* ptr = nullptr)
    {
        closed = closed || opcode == effClose;
        if (opcode == effSetSampleRate)
            return effect.dispatcher(&effect, opcode, 0, 0, ptr, static_cast<float>(value));
        return effect.dispatcher(&effect, opcode, 0, value, ptr, 0.0f);
    }
    void process(float** in, float** out, int frames) { effect.processReplacing(&effect, in, out, frames); }
    // A call the effect makes to its host.
    VstIntPtr callHost(int opcode) { return host(&effect, opcode, 0, 0, nullptr, 0.0f); }

    static VstIntPtr recordHostCall(AEffect* e, int opcode, int, VstIntPtr, void*, float)
    {
        of(e).hostOpcodes.push_back(opcode);
        if (const auto action = std::exchange(of(e).onHostCall, nullptr))
            action();
        return 1;
    }

    static inline FakeEffect* beingMade = nullptr;
    AEffect effect{};
    TWVstBlockSlicer::HostCallback host = nullptr;
    bool closed = false;
    Dispatched dispatched;
    std::vector<VstIntPtr> blockSizes;
    std::vector<Call> calls;
    std::vector<int> hostOpcodes;
    // What the host does the next time the effect calls it.
    std::function<void()> onHostCall;
};
} // namespace

// The effect is told the default host block until the host announces one, and for an announcement of 0 or
// less; an announcement beyond the processor's largest buffer becomes that buffer.
TEST(VstBlockSlicer, PassesOnABlockSizeTheEffectCanHold)
{
    FakeEffect fake;
    for (const VstIntPtr announced : {VstIntPtr{0}, VstIntPtr{-1}, VstIntPtr{64}, VstIntPtr{1} << 40})
        fake.dispatch(effSetBlockSize, announced);
    const VstIntPtr standard = TWPluginProcessor::defaultBlockSize;
    EXPECT_EQ(fake.blockSizes,
              (std::vector<VstIntPtr>{standard, standard, standard, 64, TWPluginProcessor::maxBufferSize}));
}

// A long block reaches the effect in slices of at most the size passed on, the pointers advanced; a size
// announced while suspended counts from the next resume. A null input reads silence.
TEST(VstBlockSlicer, SlicesLongBlocksAndFillsInMissingInputs)
{
    FakeEffect fake;
    fake.dispatch(effSetBlockSize, 64);
    fake.dispatch(effMainsChanged, 1);
    std::vector<float> left(300), right(300);
    float* ins[2] = {left.data(), nullptr};
    float* outs[2] = {left.data(), right.data()};
    fake.process(ins, outs, 300);
    ASSERT_EQ(fake.calls.size(), 5u);
    for (size_t k = 0; k < 5; ++k)
    {
        const auto& call = fake.calls[k];
        EXPECT_EQ(call.frames, k < 4 ? 64 : 44);
        EXPECT_EQ(call.in[0], left.data() + 64 * k);
        EXPECT_EQ(call.out[0], left.data() + 64 * k);
        EXPECT_EQ(call.out[1], right.data() + 64 * k);
        ASSERT_NE(call.in[1], nullptr);
        EXPECT_EQ(call.in[1][0], 0.0f);
        EXPECT_EQ(call.in[1][63], 0.0f);
    }

    fake.calls.clear();
    fake.dispatch(effMainsChanged, 0);
    fake.dispatch(effSetBlockSize, 256);
    fake.dispatch(effMainsChanged, 1);
    fake.process(nullptr, nullptr, 300);
    ASSERT_EQ(fake.calls.size(), 2u);
    EXPECT_EQ(fake.calls[0].frames, 256);
    EXPECT_EQ(fake.calls[1].frames, 44);
    EXPECT_NE(fake.calls[1].in[0], nullptr);

    // A block of no frames (or a negative count) still reaches the effect once, as no frames.
    fake.calls.clear();
    float* none[2] = {nullptr, nullptr};
    fake.process(none, none, -5);
    ASSERT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(fake.calls[0].frames, 0);
}

// A rate or block size the host sets while the effect is resumed reaches it as a suspend, the setting and a
// resume, so that it takes effect before the next process call. A value the effect holds already, one set
// while suspended and one set before the first resume are only passed on. The effect holds no known rate
// until one is set.
TEST(VstBlockSlicer, TakesARateOrBlockSizeSetWhileResumedAtOnce)
{
    const Dispatched resumed = {{effSetSampleRate, 44100}, {effSetBlockSize, 64}, {effMainsChanged, 1}};
    struct Case
    {
        const char* name;
        Dispatched before;
        std::pair<int, VstIntPtr> set;
        Dispatched reached;
        int sliceAfterwards; // 0: no process call reaches the effect
    };
    for (const Case& c : {
             Case{"rate while resumed",
                  resumed,
                  {effSetSampleRate, 8000},
                  {{effMainsChanged, 0}, {effSetSampleRate, 8000}, {effMainsChanged, 1}},
                  64},
             Case{"the same rate while resumed",
                  resumed,
                  {effSetSampleRate, 44100},
                  {{effSetSampleRate, 44100}},
                  64},
             Case{"a first rate while resumed",
                  {{effSetBlockSize, 64}, {effMainsChanged, 1}},
                  {effSetSampleRate, 44100},
                  {{effMainsChanged, 0}, {effSetSampleRate, 44100}, {effMainsChanged, 1}},
                  64},
             Case{"larger block size while resumed",
                  resumed,
                  {effSetBlockSize, 256},
                  {{effMainsChanged, 0}, {effSetBlockSize, 256}, {effMainsChanged, 1}},
                  256},
             Case{"smaller block size while resumed",
                  resumed,
                  {effSetBlockSize, 32},
                  {{effMainsChanged, 0}, {effSetBlockSize, 32}, {effMainsChanged, 1}},
                  32},
             Case{"the same block size while resumed",
                  resumed,
                  {effSetBlockSize, 64},
                  {{effSetBlockSize, 64}},
                  64},
             Case{"none announced while resumed at the default",
                  {{effSetBlockSize, TWPluginProcessor::defaultBlockSize}, {effMainsChanged, 1}},
                  {effSetBlockSize, 0},
                  {{effSetBlockSize, TWPluginProcessor::defaultBlockSize}},
                  TWPluginProcessor::defaultBlockSize},
             Case{"rate while suspended",
                  {{effSetSampleRate, 44100}, {effMainsChanged, 1}, {effMainsChanged, 0}},
                  {effSetSampleRate, 8000},
                  {{effSetSampleRate, 8000}},
                  0},
             Case{"larger block size before the first resume",
                  {{effSetBlockSize, 64}},
                  {effSetBlockSize, 256},
                  {{effSetBlockSize, 256}},
                  64},
         })
    {
        SCOPED_TRACE(c.name);
        FakeEffect fake;
        for (const auto& [opcode, value] : c.before)
            fake.dispatch(opcode, value);
        fake.dispatched.clear();
        fake.dispatch(c.set.first, c.set.second);
        EXPECT_EQ(fake.dispatched, c.reached);

        // Both outputs in one buffer: the second is a scratch output, as long as the slice.
        std::vector<float> buffer(300, 5.0f);
        float* outs[2] = {buffer.data(), buffer.data()};
        fake.process(nullptr, outs, 300);
        if (c.sliceAfterwards == 0)
        {
            EXPECT_TRUE(fake.calls.empty());
            EXPECT_EQ(buffer, std::vector<float>(300, 0.0f));
            continue;
        }
        ASSERT_FALSE(fake.calls.empty());
        EXPECT_EQ(fake.calls[0].frames, std::min(c.sliceAfterwards, 300));
        EXPECT_EQ(buffer, std::vector<float>(300, 2.0f));
    }
}

// Some hosts never resume the effect and process at once: the wrapper then resumes itself at its first
// process call. A rate or block size set after that reaches the effect as a suspend, the setting and a
// resume too.
TEST(VstBlockSlicer, TakesARateOrBlockSizeSetAfterProcessingWithoutAResume)
{
    for (const auto& [opcode, value] :
         {std::pair<int, VstIntPtr>{effSetSampleRate, 8000}, {effSetBlockSize, 32}})
    {
        SCOPED_TRACE(opcode);
        FakeEffect fake;
        fake.dispatch(effSetSampleRate, 44100);
        fake.dispatch(effSetBlockSize, 64);
        fake.dispatch(opcode, value);
        std::vector<float> left(64), right(64);
        float* outs[2] = {left.data(), right.data()};
        fake.process(nullptr, outs, 64);
        fake.dispatched.clear();
        fake.dispatch(opcode, value == 8000 ? 22050 : 128);
        EXPECT_EQ(
            fake.dispatched,
            (Dispatched{{effMainsChanged, 0}, {opcode, value == 8000 ? 22050 : 128}, {effMainsChanged, 1}}));
        fake.calls.clear();
        std::vector<float> buffer(300, 5.0f);
        float* shared[2] = {buffer.data(), buffer.data()};
        fake.process(nullptr, shared, 300);
        ASSERT_FALSE(fake.calls.empty());
        EXPECT_EQ(fake.calls[0].frames, opcode == effSetBlockSize ? 128 : 64);
        EXPECT_EQ(buffer, std::vector<float>(300, 2.0f));
    }
}

// The effect is given an output of its own for each channel, before its first resume too: a null output
// is a scratch channel whose samples go nowhere; a repeated one is a scratch channel whose samples the
// host's buffer takes afterwards, the last channel's winning, as the wrapper would do with its own.
TEST(VstBlockSlicer, GivesEveryChannelAnOutputOfItsOwn)
{
    struct Case
    {
        const char* name;
        bool secondOutputNull;
        float firstBufferHolds;
    };
    for (const Case& c : {Case{"null", true, 1.0f}, Case{"repeated", false, 2.0f}})
        for (const bool resumed : {false, true})
        {
            SCOPED_TRACE(testing::Message() << c.name << (resumed ? ", resumed" : ", never resumed"));
            FakeEffect fake;
            fake.dispatch(effSetBlockSize, 64);
            if (resumed)
                fake.dispatch(effMainsChanged, 1);
            std::vector<float> buffer(100, 0.0f);
            float* ins[2] = {nullptr, nullptr};
            float* outs[2] = {buffer.data(), c.secondOutputNull ? nullptr : buffer.data()};
            fake.process(ins, outs, 100);
            ASSERT_EQ(fake.calls.size(), 2u);
            for (const auto& call : fake.calls)
            {
                ASSERT_NE(call.out[1], nullptr);
                EXPECT_NE(call.out[1], call.out[0]);
            }
            EXPECT_EQ(fake.calls[0].out[1], fake.calls[1].out[1]) << "one scratch channel for every slice";
            EXPECT_EQ(buffer, std::vector<float>(100, c.firstBufferHolds));
        }
}

// From a suspend to the next resume, process calls reach no effect and write silence to every output the
// host gave.
TEST(VstBlockSlicer, SuspendedEffectWritesSilence)
{
    FakeEffect fake;
    fake.dispatch(effMainsChanged, 1);
    fake.dispatch(effMainsChanged, 0);
    std::vector<float> left(300, 5.0f), right(300, 5.0f);
    float* ins[2] = {left.data(), right.data()};
    float* outs[2] = {left.data(), right.data()};
    fake.process(ins, outs, 300);
    float* noSecond[2] = {right.data(), nullptr};
    fake.process(ins, noSecond, 300);
    fake.process(nullptr, nullptr, 300);
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_EQ(left, std::vector<float>(300, 0.0f));
    EXPECT_EQ(right, std::vector<float>(300, 0.0f));

    fake.dispatch(effMainsChanged, 1);
    fake.process(ins, outs, 300);
    EXPECT_FALSE(fake.calls.empty());
    EXPECT_EQ(right, std::vector<float>(300, 2.0f));
}

// Hosts send and take the standard opcode numbers; the effect knows some of them by the interface
// header's numbers only. Numbers the header shares with the standard pass as they are, and so does a
// header number a host sends.
TEST(VstBlockSlicer, TranslatesOpcodeNumbersBothWays)
{
    struct Renumbering
    {
        int standard;
        int header;
    };
    const Renumbering toEffect[] = {
        {16, effEditDraw},
        {17, effEditMouse},
        {20, effEditTop},
        {21, effEditSleep},
        {31, effConnectInput},
        {32, effConnectOutput},
        {44, effSetBypass},
        {52, effGetTailSize},
        {53, effIdle},
        {57, effKeysRequired},
        {67, effBeginSetProgram},
        {68, effEndSetProgram},
        {78, effGetNumMidiInputChannels},
        {79, effGetNumMidiOutputChannels},
        {effGetVstVersion, effGetVstVersion},
        {effEditIdle, effEditIdle},
        {effSetBypass, effSetBypass},
    };
    FakeEffect fake;
    // Editor idles reach an effect whose editor is open.
    int window = 0;
    fake.dispatch(effEditOpen, 0, &window);
    for (const Renumbering& r : toEffect)
    {
        fake.dispatched.clear();
        fake.dispatch(r.standard, 0);
        EXPECT_EQ(fake.dispatched, (Dispatched{{r.header, 0}})) << "opcode " << r.standard;
    }

    const Renumbering toHost[] = {
        {3, audioMasterIdle},
        {4, audioMasterPinConnected},
        {9, audioMasterSetTime},
        {11, audioMasterGetNumAutomatableParameters},
        {12, audioMasterGetParameterQuantization},
        {13, audioMasterIOChanged},
        {14, audioMasterNeedIdle},
        {18, audioMasterGetInputLatency},
        {19, audioMasterGetOutputLatency},
        {20, audioMasterGetPreviousPlug},
        {21, audioMasterGetNextPlug},
        {22, audioMasterWillReplaceOrAccumulate},
        {24, audioMasterGetAutomationState},
        {25, audioMasterOfflineStart},
        {26, audioMasterOfflineRead},
        {27, audioMasterOfflineWrite},
        {28, audioMasterOfflineGetCurrentPass},
        {29, audioMasterOfflineGetCurrentMetaPass},
        {30, audioMasterSetOutputSampleRate},
        {31, audioMasterGetOutputSpeakerArrangement},
        {35, audioMasterVendorSpecific},
        {36, audioMasterSetIcon},
        {38, audioMasterGetLanguage},
        {39, audioMasterOpenWindow},
        {40, audioMasterCloseWindow},
        {41, audioMasterGetDirectory},
        {42, audioMasterUpdateDisplay},
        {45, audioMasterOpenFileSelector},
        {46, audioMasterCloseFileSelector},
        {47, audioMasterEditFile},
        {48, audioMasterGetChunkFile},
        {49, audioMasterGetInputSpeakerArrangement},
        {audioMasterWantMidi, audioMasterWantMidi},
        {audioMasterTempoAt, audioMasterTempoAt},
        {audioMasterGetTime, audioMasterGetTime},
        {audioMasterEndEdit, audioMasterEndEdit},
    };
    for (const Renumbering& r : toHost)
    {
        fake.hostOpcodes.clear();
        EXPECT_EQ(fake.callHost(r.header), 1);
        EXPECT_EQ(fake.hostOpcodes, std::vector<int>{r.standard}) << "opcode " << r.header;
    }
}

// A host may call before the effect it asked for is known, while it is being made.
TEST(VstBlockSlicer, ReachesTheHostWhileTheEffectIsBeingMade)
{
    static std::vector<int> seen;
    seen.clear();
    static AEffect effect{};
    effect.magic = kEffectMagic;
    effect.dispatcher = [](AEffect*, int, int, VstIntPtr, void*, float) -> VstIntPtr { return 0; };
    const TWVstBlockSlicer::HostCallback host = [](AEffect* e, int opcode, int, VstIntPtr, void*,
                                                   float) -> VstIntPtr
    {
        seen.push_back(e == nullptr ? opcode : -opcode);
        return kVstVersion;
    };
    AEffect* made = TWVstBlockSlicer::makeEffect(
        host,
        [](TWVstBlockSlicer::HostCallback callHost) -> AEffect*
        {
            if (callHost(nullptr, audioMasterVersion, 0, 0, nullptr, 0) != kVstVersion)
                return nullptr;
            callHost(&effect, audioMasterIOChanged, 0, 0, nullptr, 0);
            return &effect;
        });
    ASSERT_EQ(made, &effect);
    EXPECT_EQ(seen, (std::vector<int>{audioMasterVersion, -13}));
    effect.dispatcher(&effect, effClose, 0, 0, nullptr, 0.0f);
}

// An effect closed with its editor open has its editor closed first; an editor asked to open in no window
// is not opened (JUCE's wrapper would hand X a null parent, and Xlib ends the process on the error). And the
// effect does not declare itself silent in stop, which would let a host cut its tail.
TEST(VstBlockSlicer, ClosesAnOpenEditorBeforeTheEffect)
{
    int window = 0;
    for (const bool closeEditorFirst : {false, true})
    {
        FakeEffect fake;
        EXPECT_EQ(fake.effect.flags & effFlagsNoSoundInStop, 0);
        EXPECT_EQ(fake.dispatch(effEditOpen, 0, &window), 1);
        fake.dispatched.clear();
        if (closeEditorFirst)
            fake.dispatch(effEditClose, 0);
        fake.dispatch(effClose, 0);
        EXPECT_EQ(fake.dispatched, (Dispatched{{effEditClose, 0}, {effClose, 0}}));
    }
    FakeEffect noWindow;
    noWindow.dispatched.clear();
    EXPECT_EQ(noWindow.dispatch(effEditOpen, 0, nullptr), 0);
    noWindow.dispatch(effClose, 0);
    EXPECT_EQ(noWindow.dispatched, (Dispatched{{effClose, 0}}));
}

// A host may suspend, resume or close the effect, set its rate or block size, or process again, from a
// callback the effect makes while processing, on the audio thread. The effect is in the middle of that call:
// a suspend, resume or close reaches it as the call returns, and so does the suspend and resume that a new
// rate or block size brings; a process call within it writes silence.
TEST(VstBlockSlicer, TakesRequestsFromInsideAProcessCallAsItReturns)
{
    constexpr int processAgain = -1;
    struct Case
    {
        const char* name;
        Dispatched asked;
        Dispatched reachedAfterwards;
        bool soundsAfterwards;
    };
    for (const Case& c : {
             Case{"suspend", {{effMainsChanged, 0}}, {{effMainsChanged, 0}}, false},
             Case{"resume", {{effMainsChanged, 1}}, {{effMainsChanged, 1}}, true},
             Case{"suspend and resume",
                  {{effMainsChanged, 0}, {effSetBlockSize, 32}, {effMainsChanged, 1}},
                  {{effMainsChanged, 0}, {effMainsChanged, 1}},
                  true},
             Case{"resume and suspend",
                  {{effMainsChanged, 1}, {effMainsChanged, 0}},
                  {{effMainsChanged, 0}},
                  false},
             Case{"close",
                  {{effMainsChanged, 0}, {effClose, 0}},
                  {{effMainsChanged, 0}, {effClose, 0}},
                  false},
             Case{"rate", {{effSetSampleRate, 8000}}, {{effMainsChanged, 0}, {effMainsChanged, 1}}, true},
             Case{"block size", {{effSetBlockSize, 32}}, {{effMainsChanged, 0}, {effMainsChanged, 1}}, true},
             Case{"process", {{processAgain, 0}}, {}, true},
         })
    {
        SCOPED_TRACE(c.name);
        FakeEffect fake;
        fake.dispatch(effSetBlockSize, 64);
        fake.dispatch(effMainsChanged, 1);
        std::vector<float> left(64, 5.0f), right(64, 5.0f), nestedLeft(64, 5.0f), nestedRight(64, 5.0f);
        float* outs[2] = {left.data(), right.data()};
        float* nestedOuts[2] = {nestedLeft.data(), nestedRight.data()};
        Dispatched reachedDuringTheCall;
        fake.onHostCall = [&]
        {
            fake.dispatched.clear();
            for (const auto& [opcode, value] : c.asked)
                if (opcode == processAgain)
                    fake.process(nullptr, nestedOuts, 64);
                else
                    fake.dispatch(opcode, value);
            reachedDuringTheCall = fake.dispatched;
            fake.dispatched.clear();
        };
        fake.process(nullptr, outs, 64);
        EXPECT_EQ(fake.calls.size(), 1u);
        EXPECT_EQ(right, std::vector<float>(64, 2.0f)) << "the call under way goes on";
        EXPECT_EQ(nestedRight, std::vector<float>(64, c.asked[0].first == processAgain ? 0.0f : 5.0f));
        // A rate or block size is only stored by the effect: it is passed on at once.
        for (const auto& [opcode, value] : reachedDuringTheCall)
            EXPECT_TRUE(opcode == effSetBlockSize || opcode == effSetSampleRate)
                << "opcode " << opcode << " reached the effect during the call";
        EXPECT_EQ(fake.dispatched, c.reachedAfterwards);
        if (fake.closed)
            continue;
        fake.calls.clear();
        fake.process(nullptr, outs, 64);
        EXPECT_EQ(fake.calls.empty(), !c.soundsAfterwards);
        EXPECT_EQ(right, std::vector<float>(64, c.soundsAfterwards ? 2.0f : 0.0f));
    }
}
