#include "plugin/TWVstBlockSlicer.h"
#include "plugin/TWPluginProcessor.h"

#include <gtest/gtest.h>
#include <pluginterfaces/vst2.x/aeffectx.h>

#include <vector>

namespace
{
// An effect that records what reaches it.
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
        effect.dispatcher = [](AEffect* e, int opcode, int, VstIntPtr value, void*, float) -> VstIntPtr
        {
            if (opcode == effSetBlockSize)
                of(e).blockSizes.push_back(value);
            return 0;
        };
        effect.processReplacing = [](AEffect* e, float** in, float** out, int frames) {
            of(e).calls.push_back({frames, {in[0], in[1]}, {out[0], out[1]}});
        };
        TWVstBlockSlicer::install(&effect);
    }
    ~FakeEffect() { dispatch(effClose, 0); }

    static FakeEffect& of(AEffect* e) { return *static_cast<FakeEffect*>(e->object); }
    void dispatch(int opcode, VstIntPtr value)
    {
        effect.dispatcher(&effect, opcode, 0, value, nullptr, 0.0f);
    }
    void process(float** in, float** out, int frames) { effect.processReplacing(&effect, in, out, frames); }

    AEffect effect{};
    std::vector<VstIntPtr> blockSizes;
    std::vector<Call> calls;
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
// announced larger counts from the next resume only. A null input reads silence, a null output stays null.
TEST(VstBlockSlicer, SlicesLongBlocksAndFillsInMissingInputs)
{
    FakeEffect fake;
    fake.dispatch(effSetBlockSize, 64);
    fake.dispatch(effMainsChanged, 1);
    fake.dispatch(effSetBlockSize, 256);
    std::vector<float> left(300), right(300);
    float* ins[2] = {left.data(), nullptr};
    float* outs[2] = {left.data(), nullptr};
    fake.process(ins, outs, 300);
    ASSERT_EQ(fake.calls.size(), 5u);
    for (size_t k = 0; k < 5; ++k)
    {
        const auto& call = fake.calls[k];
        EXPECT_EQ(call.frames, k < 4 ? 64 : 44);
        EXPECT_EQ(call.in[0], left.data() + 64 * k);
        EXPECT_EQ(call.out[0], left.data() + 64 * k);
        ASSERT_NE(call.in[1], nullptr);
        EXPECT_EQ(call.in[1][0], 0.0f);
        EXPECT_EQ(call.in[1][63], 0.0f);
        EXPECT_EQ(call.out[1], nullptr);
    }

    fake.calls.clear();
    fake.dispatch(effMainsChanged, 0);
    fake.dispatch(effMainsChanged, 1);
    fake.process(nullptr, nullptr, 300);
    ASSERT_EQ(fake.calls.size(), 2u);
    EXPECT_EQ(fake.calls[0].frames, 256);
    EXPECT_EQ(fake.calls[1].frames, 44);
    EXPECT_NE(fake.calls[1].in[0], nullptr);
    EXPECT_EQ(fake.calls[1].out[0], nullptr);

    // A block of no frames (or a negative count) still reaches the effect once, as no frames.
    fake.calls.clear();
    float* none[2] = {nullptr, nullptr};
    fake.process(none, none, -5);
    ASSERT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(fake.calls[0].frames, 0);
}
