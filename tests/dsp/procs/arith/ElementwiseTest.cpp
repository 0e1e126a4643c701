/*
 * Checks the two-input procs add, subtract and multiply, and also thru. It covers the inputs and
 * output each declares and the results for every mix of constant and ramp inputs. It also checks
 * that a run writes exactly the frames asked, that an unconnected input reads as zero, and that
 * thru copies values bit for bit whether its input is constant or full.
 */
#include "tests/dsp/procs/ProcHarness.h"

#include <gtest/gtest.h>

#include <cmath>

using twtest::bitsOf;
using twtest::fillOutputs;
using twtest::floatOfBits;
using twtest::linearRamp;
using twtest::ProcHarness;
using twtest::sentinel;

TEST(Elementwise, RegistrationsDeclareTheirInputsAndOutput)
{
    // Each two-input proc names in1 and in2 as inputs 1 and 2 and its single output as 1, and has
    // no class params; thru has one input, "in".
    for (const char* key : {"add", "subtract", "multiply"})
    {
        ProcHarness h(key);
        ASSERT_NE(h.proc, nullptr) << key;
        EXPECT_EQ(h.proc->getInputIndex(TWSymbol("in1")), 1u) << key;
        EXPECT_EQ(h.proc->getInputIndex(TWSymbol("in2")), 2u) << key;
        EXPECT_EQ(h.proc->getOutputIndex(TWSymbol("out")), 1u) << key;
        EXPECT_EQ(h.proc->getClassInputCount(), 2u) << key;
        EXPECT_TRUE(h.proc->procInfo().getClassParamMap().empty()) << key;
    }
    ProcHarness thru("thru");
    ASSERT_NE(thru.proc, nullptr);
    EXPECT_EQ(thru.proc->getInputIndex(TWSymbol("in")), 1u);
    EXPECT_EQ(thru.proc->getClassInputCount(), 1u);
    EXPECT_EQ(thru.proc->getOutputIndex(TWSymbol("out")), 1u);
}

TEST(Elementwise, TwoInputCases)
{
    struct Case
    {
        const char* key;
        bool constant1;
        float v1; // constant value, or the start of a ramp of step 0.25
        bool constant2;
        float v2;
        float (*expected)(float, float);
    };
    auto add = [](float a, float b) { return a + b; };
    auto sub = [](float a, float b) { return a - b; };
    auto mul = [](float a, float b) { return a * b; };
    const Case cases[] = {
        {"add", true, 2.0f, true, 3.0f, add},         {"add", false, -1.0f, true, 0.5f, add},
        {"add", false, 1.0f, false, 7.0f, add},       {"subtract", true, 1.0f, false, 0.25f, sub},
        {"subtract", false, 3.0f, true, 4.0f, sub},   {"multiply", false, -2.0f, true, 3.0f, mul},
        {"multiply", false, 0.5f, false, -4.0f, mul}, {"multiply", true, 2.0f, true, -1.5f, mul},
    };
    for (const Case& c : cases)
    {
        ProcHarness h(c.key);
        // A constant input is expanded to 128 copies, so the expected value is computed frame by
        // frame from the same values either way.
        const auto a = c.constant1 ? std::vector<float>(128, c.v1) : linearRamp(c.v1, 0.25f);
        const auto b = c.constant2 ? std::vector<float>(128, c.v2) : linearRamp(c.v2, 0.25f);
        c.constant1 ? h.setConstant(1, c.v1) : h.setFull(1, a);
        c.constant2 ? h.setConstant(2, c.v2) : h.setFull(2, b);
        ASSERT_EQ(h.prepare(), 0);
        TWSignal& out = h.run();
        EXPECT_EQ(out.mask, -1) << c.key; // full even when both inputs are constant
        for (int i = 0; i < 128; ++i)
            ASSERT_EQ(out.data[i], c.expected(a[size_t(i)], b[size_t(i)])) << c.key << " frame " << i;
    }
}

TEST(Elementwise, WritesExactlyTheFramesAsked)
{
    for (const char* key : {"add", "subtract", "multiply", "thru"})
    {
        ProcHarness h(key);
        h.setConstant(1, 1.0f);
        // thru has only one input.
        if (h.proc->getNumInputs() > 1)
            h.setConstant(2, 1.0f);
        ASSERT_EQ(h.prepare(), 0);
        fillOutputs(h, sentinel);
        TWSignal& out = h.run(5);
        for (int i = 0; i < 5; ++i)
            EXPECT_NE(out.data[i], sentinel) << key << " " << i;
        EXPECT_EQ(out.data[5], sentinel) << key;
        fillOutputs(h, sentinel);
        h.run(0);
        EXPECT_EQ(out.data[0], sentinel) << key;
        // The harness sets the mask to all ones before each run, so this shows the proc leaves it
        // full while a zero-frame run writes no frame.
        EXPECT_EQ(out.mask, -1) << key;
    }
}

TEST(Elementwise, UnconnectedInputsReadZero)
{
    ProcHarness mul("multiply");
    mul.setFull(1, linearRamp(-1.0f, 0.5f));
    ASSERT_EQ(mul.prepare(), 0);
    TWSignal& product = mul.run();
    // The unconnected in2 reads as zero: frame 0 is −1 × 0, a negative zero, while frame 10 is 4 ×
    // 0.
    EXPECT_EQ(bitsOf(product.data[0]), bitsOf(-0.0f)); // a negative input gives a negative zero
    EXPECT_EQ(bitsOf(product.data[10]), bitsOf(0.0f));

    ProcHarness sub("subtract");
    sub.setFull(2, linearRamp(1.0f, 1.0f));
    ASSERT_EQ(sub.prepare(), 0);
    TWSignal& difference = sub.run();
    // With only in2 connected, frame 0 is 0 − 1 = −1, and frame 9's input of 10 gives −10.
    EXPECT_EQ(difference.data[0], -1.0f);
    EXPECT_EQ(difference.data[9], -10.0f);
}

TEST(Elementwise, InfinityTimesZeroIsNaN)
{
    ProcHarness h("multiply");
    std::vector<float> a(128, 1.0f);
    a[3] = INFINITY;
    h.setFull(1, a);
    h.setConstant(2, 0.0f);
    ASSERT_EQ(h.prepare(), 0);
    TWSignal& out = h.run();
    EXPECT_TRUE(std::isnan(out.data[3]));
    // Only the infinite frame becomes NaN; its neighbors stay 0.
    EXPECT_EQ(out.data[2], 0.0f);
}

TEST(Elementwise, ThruExpandsAConstantAndCopiesBitPatterns)
{
    ProcHarness h("thru");
    h.setConstant(1, 0.5f);
    ASSERT_EQ(h.prepare(), 0);
    h.out().mask = 0;
    TWSignal& out = h.run();
    EXPECT_EQ(out.mask, -1);
    // A constant input is expanded across all 128 frames.
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(out.data[i], 0.5f) << i;

    const uint32_t patterns[] = {0x7FC12345u, 0xFFA00001u, 0x80000000u, 0x00000001u, 0x7F800000u};
    std::vector<float> x(128, 1.0f);
    for (size_t k = 0; k < 5; ++k)
        x[k * 7] = floatOfBits(patterns[k]);
    h.setFull(1, x);
    h.run();
    for (size_t k = 0; k < 5; ++k)
        EXPECT_EQ(bitsOf(out.data[k * 7]), patterns[k]) << k;

    // A constant NaN keeps its payload too.
    h.setConstant(1, floatOfBits(0x7FC0BEEFu));
    h.run(3);
    // Frame 2 of a three-frame run shows that the constant is expanded with its bits intact.
    EXPECT_EQ(bitsOf(out.data[2]), 0x7FC0BEEFu);
}
