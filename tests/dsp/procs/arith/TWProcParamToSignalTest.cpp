#include "dsp/procs/arith/TWProcParamToSignal.h"
#include "tests/dsp/procs/GraphHarness.h"
#include "tests/dsp/procs/ProcHarness.h"

#include <gtest/gtest.h>

#include <limits>

using twtest::ProcHarness;

namespace
{
const TWSymbol inName("in");
} // namespace

TEST(ParamToSignal, RegistersKeyAndNames)
{
    ProcHarness h("param_to_sig");
    ASSERT_NE(h.proc, nullptr);
    EXPECT_EQ(h.proc->procInfo().getClassParamMap().at(TWSymbol("in")), 1u);
    EXPECT_EQ(h.proc->getClassInputCount(), 0u);
    EXPECT_EQ(h.proc->getOutputIndex(TWSymbol("out")), 1u);
    EXPECT_EQ(h.get("in"), 0.0f);
}

TEST(ParamToSignal, GlideLengthFollowsTheRate)
{
    const struct
    {
        int rate;
        int samples;
    } cases[] = {{44100, 441}, {48000, 480}, {96000, 960}, {50, 1}};
    for (const auto& c : cases)
    {
        ProcHarness h("param_to_sig", c.rate);
        ASSERT_EQ(h.prepare(), 0);
        EXPECT_EQ(h.as<TWProcParamToSignal>().getChangeList().getGlideSamples(), c.samples) << c.rate;
    }
}

TEST(ParamToSignal, FirstBlocksGlideFromZeroThenHoldAConstant)
{
    ProcHarness h("param_to_sig");
    h.set("in", 0.66f);
    ASSERT_EQ(h.prepare(), 0);
    TWSignal& out = h.run();
    EXPECT_EQ(out.mask, -1);
    EXPECT_FLOAT_EQ(out.data[0], 0.0014965987f);
    EXPECT_NEAR(out.data[127], 0.66f * 128.0f / 441.0f, 1e-6f);
    h.run();
    h.run();
    h.run();
    EXPECT_EQ(out.mask, -1);
    EXPECT_LT(out.data[55], 0.66f);
    EXPECT_EQ(out.data[56], 0.66f); // the 441st sample: exactly the target
    EXPECT_EQ(out.data[127], 0.66f);
    h.run();
    EXPECT_EQ(out.mask, 0);
    EXPECT_EQ(out.data[0], 0.66f);
}

TEST(ParamToSignal, ZeroValueStillGlidesOnceAfterPrepare)
{
    ProcHarness h("param_to_sig");
    ASSERT_EQ(h.prepare(), 0);
    for (int b = 0; b < 4; ++b)
    {
        TWSignal& out = h.run();
        EXPECT_EQ(out.mask, -1) << b;
        EXPECT_EQ(out.data[127], 0.0f);
    }
    EXPECT_EQ(h.run().mask, 0);
}

TEST(ParamToSignal, ChangesBetweenAndDuringGlides)
{
    ProcHarness h("param_to_sig", 44100, 64);
    ASSERT_EQ(h.prepare(), 0);
    for (int b = 0; b < 8; ++b)
        h.run();
    ASSERT_EQ(h.out().mask, 0);

    // Two sets before one block: one glide, to the second value.
    h.set("in", 5.0f);
    h.set("in", 1.0f);
    TWSignal& out = h.run();
    EXPECT_FLOAT_EQ(out.data[0], 1.0f / 441.0f);

    // clear() leaves the glide running.
    h.proc->clear();
    h.run(1);
    EXPECT_FLOAT_EQ(out.data[0], 65.0f / 441.0f);

    // A new value mid-glide starts a full glide from the value reached.
    const float from = out.data[0];
    h.set("in", -1.0f);
    h.run();
    EXPECT_FLOAT_EQ(out.data[0], from + (-1.0f - from) / 441.0f);
    int blocks = 0;
    while (h.run().mask != 0 && blocks < 20)
        ++blocks;
    EXPECT_EQ(out.data[0], -1.0f);
    EXPECT_EQ(blocks, 6); // 441 frames: the block that set the value and six more
}

TEST(ParamToSignal, SettingTheHeldValueGlidesInPlace)
{
    ProcHarness h("param_to_sig");
    h.set("in", 0.5f);
    ASSERT_EQ(h.prepare(), 0);
    for (int b = 0; b < 5; ++b)
        h.run();
    ASSERT_EQ(h.out().mask, 0);
    h.set("in", 0.5f);
    TWSignal& out = h.run();
    EXPECT_EQ(out.mask, -1);
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(out.data[i], 0.5f) << i;
}

// Values no glide can take never silence it: "1e999" in the description (read as infinity), and a
// published param over an unbounded range set to infinity, NaN, or 3e38 and then -3e38. The next
// ordinary value is reached and held.
TEST(ParamToSignal, ExtremeValuesNeverSilenceIt)
{
    twtest::GraphHarness g(R"(<rootproc><proc class="param_to_sig" name="p" in="1e999"/>
        <proc class="param_to_sig" name="q"/>
        <param proc="q" param="in" alias="x"><range low="-1e999" high="1e999"/></param>
        <output proc="p" output="out" alias="1"/><output proc="q" output="out" alias="2"/></rootproc>)",
                           2);
    ASSERT_TRUE(g.ready()) << g.prepareOutput;
    const float inf = std::numeric_limits<float>::infinity();
    for (float v : {inf, std::numeric_limits<float>::quiet_NaN(), 3e38f, -3e38f})
    {
        g.engine.setPublishedParam(0, v);
        g.run(512);
    }
    g.proc<TWProc>("p")->setParam(inName, 0.25f);
    g.engine.setPublishedParam(0, 0.25f);
    for (int b = 0; b < 3; ++b)
        g.run(512);
    EXPECT_EQ(g.out[0][511], 0.25f);
    EXPECT_EQ(g.out[1][511], 0.25f);
}
