/*
 * Tests the sum proc through ProcHarness. With three inputs (a ramp on 1, nothing on 2, a constant
 * on 3), each frame equals (a + 0) + 0.25, and frames past the run count keep the sentinel. With
 * no inputs it outputs zeros, and one constant input gives a full (mask -1) signal.
 */
#include "tests/dsp/procs/ProcHarness.h"

#include <gtest/gtest.h>

using twtest::fillOutputs;
using twtest::linearRamp;
using twtest::ProcHarness;
using twtest::sentinel;

TEST(Sum, AddsFedInputsInOrderAndSkipsGaps)
{
    ProcHarness h("sum");
    h.proc->growInputs(3);
    h.inputs.resize(3);
    const auto a = linearRamp(1.0f, 0.5f);
    h.setFull(1, a);
    h.setConstant(3, 0.25f); // input 2 stays unconnected: the null input
    ASSERT_EQ(h.prepare(), 0);
    fillOutputs(h, sentinel);
    TWSignal& out = h.run(100);
    EXPECT_EQ(out.mask, -1);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(out.data[i], (a[size_t(i)] + 0.0f) + 0.25f) << i;
    for (int i = 100; i < out.size; ++i)
        ASSERT_EQ(out.data[i], sentinel) << i; // past the frames the output keeps what it held

    fillOutputs(h, sentinel);
    // A zero-frame run writes nothing, so element 0 still holds the sentinel.
    h.run(0);
    EXPECT_EQ(out.data[0], sentinel);
}

TEST(Sum, NoInputsGiveZerosAndAConstantGivesAFullSignal)
{
    ProcHarness none("sum");
    ASSERT_EQ(none.prepare(), 0);
    fillOutputs(none, sentinel);
    TWSignal& zero = none.run();
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(zero.data[i], 0.0f);

    ProcHarness one("sum");
    one.proc->growInputs(1);
    one.inputs.resize(1);
    one.setConstant(1, -2.5f);
    ASSERT_EQ(one.prepare(), 0);
    TWSignal& out = one.run();
    EXPECT_EQ(out.mask, -1);
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(out.data[i], -2.5f);
}
