// The arithmetic and parameter procs inside graphs built from description strings and run through
// the engine.

#include "tests/dsp/procs/GraphHarness.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

using twtest::GraphHarness;

namespace
{
// x -> thru; k = 3 (glides in over 441 samples after the prepare):
// out 1 = ((x k + x) - k) / k, out 2 = out 1 x k + x.
const char* const chain = R"(<?xml version="1.0"?><rootproc>
    <proc class="thru" name="t"/>
    <proc class="param_to_sig" name="k" in="3"/>
    <proc class="multiply" name="m"/>
    <proc class="add" name="a"/>
    <proc class="subtract" name="s"/>
    <proc class="divide" name="d"/>
    <proc class="multiply_add" name="ma"/>
    <connect from="t" output="out" to="m" input="in1"/>
    <connect from="k" output="out" to="m" input="in2"/>
    <connect from="m" output="out" to="a" input="in1"/>
    <connect from="t" output="out" to="a" input="in2"/>
    <connect from="a" output="out" to="s" input="in1"/>
    <connect from="k" output="out" to="s" input="in2"/>
    <connect from="s" output="out" to="d" input="in1"/>
    <connect from="k" output="out" to="d" input="in2"/>
    <connect from="d" output="out" to="ma" input="m1"/>
    <connect from="k" output="out" to="ma" input="m2"/>
    <connect from="t" output="out" to="ma" input="a1"/>
    <input proc="t" input="in" alias="1"/>
    <output proc="d" output="out" alias="1"/>
    <output proc="ma" output="out" alias="2"/>
    </rootproc>)";

// A published level gliding into a multiplier on the audio path.
const char* const level = R"(<?xml version="1.0"?><rootproc>
    <proc class="param_to_sig" name="gain"/>
    <proc class="multiply" name="m"/>
    <connect from="gain" output="out" to="m" input="in2"/>
    <input proc="m" input="in1" alias="1"/>
    <output proc="m" output="out" alias="1"/>
    <param proc="gain" param="in" alias="level"><default value="0"/></param>
    </rootproc>)";
} // namespace

TEST(ArithGraph, ChainOfEveryArithmeticProc)
{
    GraphHarness g(chain, 2);
    ASSERT_TRUE(g.ready()) << g.prepareOutput;
    for (unsigned n = 0; n < 512; ++n)
        g.in[0][n] = 0.25f + 0.001f * float(n);
    g.run(512);
    g.run(301); // k is constant from here: the divide and multiply-add run their constant-divisor cases
    const float k = 3.0f;
    for (unsigned n = 0; n < 301; ++n)
    {
        const float x = g.in[0][n];
        const float d = ((x * k + x) - k) / k;
        ASSERT_EQ(g.out[0][n], d) << n;
        const float p = d * k;
        ASSERT_EQ(g.out[1][n], p + x) << n;
    }
}

TEST(ArithGraph, PublishedLevelGlidesOver441SamplesThenHolds)
{
    GraphHarness g(level, 1);
    ASSERT_TRUE(g.ready()) << g.prepareOutput;
    std::fill(g.in[0].begin(), g.in[0].end(), 1.0f);
    g.run(512);
    EXPECT_EQ(g.out[0][511], 0.0f);

    g.engine.setPublishedParam(g.engine.getParamIndex(TWSymbol("level")), 0.66f);
    g.run(512);
    EXPECT_FLOAT_EQ(g.out[0][0], 0.0014965987f);
    for (unsigned n = 1; n < 440; ++n)
        ASSERT_LT(g.out[0][n - 1], g.out[0][n]) << n;
    EXPECT_LT(g.out[0][439], 0.66f);
    for (unsigned n = 440; n < 512; ++n)
        ASSERT_EQ(g.out[0][n], 0.66f) << n;
    g.run(128);
    EXPECT_EQ(g.out[0][127], 0.66f);
    EXPECT_EQ(g.engine.getProc(TWPath("gain"))->getOutput(1)->mask, 0); // constant again

    size_t allocations = 0;
    for (int b = 0; b < 4; ++b)
    {
        g.engine.setPublishedParam(0, 0.1f * float(b));
        twtest::AllocationCounter counter;
        g.run(b % 2 ? 512 : 77);
        allocations += counter.count();
    }
    EXPECT_EQ(allocations, 0u);
}
