/*
 * Tests multiply_add and divide through ProcHarness: their port names, every mix of constant and
 * full-rate inputs over frame counts around groups of four, the all-constant case that gives a
 * constant output, and quotients that follow IEEE rules. Outputs are filled with a sentinel before
 * each run, so a frame left unwritten shows. Results are compared exactly with the same float
 * arithmetic done in the test.
 */
#include "tests/dsp/procs/ProcHarness.h"

#include <gtest/gtest.h>

#include <cmath>

using twtest::bitsOf;
using twtest::fillOutputs;
using twtest::ProcHarness;
using twtest::sentinel;

namespace
{

// Returns base plus a sine of amplitude 3.1, so values change every frame yet stay within base ±
// 3.1; wobble(-7) never reaches zero, so no division by zero arises.
std::vector<float> wobble(float base, int n = 128)
{
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[size_t(i)] = base + std::sin(0.37f * float(i)) * 3.1f;
    return v;
}

} // namespace

TEST(MultiplyAdd, RegistersKeyAndNames)
{
    ProcHarness h("multiply_add");
    ASSERT_NE(h.proc, nullptr);
    // Ports count from 1.
    EXPECT_EQ(h.proc->getInputIndex(TWSymbol("m1")), 1u);
    EXPECT_EQ(h.proc->getInputIndex(TWSymbol("m2")), 2u);
    EXPECT_EQ(h.proc->getInputIndex(TWSymbol("a1")), 3u);
    EXPECT_EQ(h.proc->getOutputIndex(TWSymbol("out")), 1u);
    EXPECT_TRUE(h.proc->procInfo().getClassParamMap().empty());

    ProcHarness d("divide");
    ASSERT_NE(d.proc, nullptr);
    EXPECT_EQ(d.proc->getInputIndex(TWSymbol("in1")), 1u);
    EXPECT_EQ(d.proc->getInputIndex(TWSymbol("in2")), 2u);
    EXPECT_EQ(d.proc->getOutputIndex(TWSymbol("out")), 1u);
}

// Every constancy pattern and frame counts around the groups of four: each written frame is the
// product rounded to float plus a1, and every asked frame is written (also after the last group).
TEST(MultiplyAdd, EveryCaseAndFrameCount)
{
    const auto m1 = wobble(2.0f), m2 = wobble(-5.0f), a1 = wobble(100.0f);
    for (int pattern = 0; pattern < 7; ++pattern) // pattern 7 (all constant) below
        for (int frames : {0, 1, 3, 4, 5, 6, 7, 8, 9, 127, 128})
        {
            // Bits 4, 2 and 1 make m1, m2 and a1 constant; pattern 5 makes m1 and a1 constant and
            // m2 full rate.
            const bool c1 = pattern & 4, c2 = pattern & 2, c3 = pattern & 1;
            ProcHarness h("multiply_add");
            c1 ? h.setConstant(1, 1.75f) : h.setFull(1, m1);
            c2 ? h.setConstant(2, -3.5f) : h.setFull(2, m2);
            c3 ? h.setConstant(3, 1000.0f) : h.setFull(3, a1);
            ASSERT_EQ(h.prepare(), 0);
            fillOutputs(h, sentinel);
            // 0 to 9 frames lie below, at and past one and two groups of four; 127 frames leave a
            // tail of three.
            TWSignal& out = h.run(frames);
            EXPECT_EQ(out.mask, -1);
            for (int i = 0; i < frames; ++i)
            {
                // The product is rounded to float before a1 is added, so expected values follow
                // two separate roundings.
                const float p = (c1 ? 1.75f : m1[size_t(i)]) * (c2 ? -3.5f : m2[size_t(i)]);
                const float expected = p + (c3 ? 1000.0f : a1[size_t(i)]);
                ASSERT_EQ(out.data[i], expected)
                    << "pattern " << pattern << " frames " << frames << " i " << i;
            }
            // At 128 frames the whole signal is written and there is no frame past the run.
            if (frames < out.size)
            {
                EXPECT_EQ(out.data[frames], sentinel) << "pattern " << pattern << " frames " << frames;
            }
        }
}

TEST(MultiplyAdd, ConstantInputsGiveAConstant)
{
    for (int frames : {128, 0})
    {
        ProcHarness h("multiply_add");
        h.setConstant(1, 0.25f);
        h.setConstant(2, 15000.0f);
        h.setConstant(3, 1000.0f);
        ASSERT_EQ(h.prepare(), 0);
        fillOutputs(h, sentinel);
        TWSignal& out = h.run(frames);
        EXPECT_EQ(out.mask, 0);
        // 0.25 times 15000 plus 1000 is 4750; with 0 frames the constant is formed just the same.
        EXPECT_EQ(out.data[0], 4750.0f);
        EXPECT_EQ(out.data[1], sentinel);
    }
}

TEST(MultiplyAdd, ConstantZeroMultiplierPassesA1)
{
    {
        ProcHarness h("multiply_add"); // -0 times NaN is not formed
        h.setConstant(1, -0.0f);
        h.setConstant(2, NAN);
        h.setConstant(3, 5.0f);
        ASSERT_EQ(h.prepare(), 0);
        TWSignal& out = h.run();
        EXPECT_EQ(out.mask, 0);
        // A constant zero multiplier yields a1 alone, so the NaN on m2 never reaches the result.
        EXPECT_EQ(out.data[0], 5.0f);
    }
    {
        ProcHarness h("multiply_add");
        const auto a1 = wobble(1.0f);
        h.setConstant(1, 2.0f);
        h.setConstant(2, 0.0f);
        h.setFull(3, a1);
        ASSERT_EQ(h.prepare(), 0);
        fillOutputs(h, sentinel);
        TWSignal& out = h.run(7);
        EXPECT_EQ(out.mask, -1);
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(bitsOf(out.data[i]), bitsOf(a1[size_t(i)])) << i;
        EXPECT_EQ(out.data[7], sentinel);
    }
    {
        ProcHarness h("multiply_add");
        auto m1 = wobble(0.0f);
        m1[4] = INFINITY;
        h.setFull(1, m1);
        h.setConstant(2, 0.0f);
        h.setConstant(3, 3.0f);
        ASSERT_EQ(h.prepare(), 0);
        TWSignal& out = h.run();
        // A constant 0 on m2 makes the output the constant 3, although m1 holds infinity at frame
        // 4.
        EXPECT_EQ(out.mask, 0);
        EXPECT_EQ(out.data[0], 3.0f);
    }
}

TEST(Divide, ConstantQuotientsFollowIeee)
{
    struct Case
    {
        float n, d;
    };
    const Case cases[] = {{1.0f, 0.0f}, {-1.0f, 0.0f}, {0.0f, 0.0f}, {7.0f, 2.0f}, {1.0f, -0.0f}};
    for (const Case& c : cases)
    {
        ProcHarness h("divide");
        h.setConstant(1, c.n);
        h.setConstant(2, c.d);
        ASSERT_EQ(h.prepare(), 0);
        TWSignal& out = h.run(0);
        EXPECT_EQ(out.mask, 0);
        // The result is compared with the bits of the same quotient computed here: the signs
        // decide which infinity results, and 0 / 0 gives NaN.
        EXPECT_EQ(bitsOf(out.data[0]), bitsOf(c.n / c.d)) << c.n << " / " << c.d;
    }
}

TEST(Divide, EveryCaseAndFrameCount)
{
    const auto n = wobble(3.0f), d = wobble(-7.0f);
    // Pattern 3, both inputs constant, gives a constant output, which the test above covers.
    for (int pattern = 0; pattern < 3; ++pattern)
        for (int frames : {1, 3, 4, 5, 127, 128})
        {
            const bool c1 = pattern & 2, c2 = pattern & 1;
            ProcHarness h("divide");
            c1 ? h.setConstant(1, 9.0f) : h.setFull(1, n);
            c2 ? h.setConstant(2, -0.5f) : h.setFull(2, d);
            ASSERT_EQ(h.prepare(), 0);
            fillOutputs(h, sentinel);
            TWSignal& out = h.run(frames);
            EXPECT_EQ(out.mask, -1);
            for (int i = 0; i < frames; ++i)
                ASSERT_EQ(out.data[i], (c1 ? 9.0f : n[size_t(i)]) / (c2 ? -0.5f : d[size_t(i)]))
                    << "pattern " << pattern << " frames " << frames << " i " << i;
            if (frames < out.size)
            {
                EXPECT_EQ(out.data[frames], sentinel);
            }
        }
}
