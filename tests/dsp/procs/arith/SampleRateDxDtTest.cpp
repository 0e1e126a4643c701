// sample_rate and dxdt.
#include "tests/dsp/procs/ProcHarness.h"

#include <gtest/gtest.h>

using twtest::fillOutputs;
using twtest::linearRamp;
using twtest::ProcHarness;
using twtest::sentinel;

TEST(SampleRate, ConstantRateAndStoredReciprocal)
{
    // inv is 1 / rate rounded to float, and it must equal the context's stored reciprocal.
    for (auto [rate, inv] : {std::pair<int, float>{44100, 2.26757365e-05f}, {48000, 2.08333331e-05f}})
    {
        ProcHarness h("sample_rate", rate);
        ASSERT_EQ(h.prepare(), 0);
        fillOutputs(h, sentinel);
        h.run(0);
        EXPECT_EQ(h.out(1).mask, 0);
        EXPECT_EQ(h.out(1).data[0], float(rate));
        EXPECT_EQ(h.out(2).mask, 0);
        EXPECT_EQ(h.out(2).data[0], inv);
        EXPECT_EQ(h.out(2).data[0], h.context.invSampleRate);
        EXPECT_EQ(h.out(1).data[1], sentinel);
    }
}

TEST(DxDt, DifferenceOfScaledSamplesAcrossBlocks)
{
    ProcHarness h("dxdt");
    const float sr = 44100.0f;
    h.setConstant(1, 0.5f);
    ASSERT_EQ(h.prepare(), 0);
    TWSignal& out = h.run(64);
    EXPECT_EQ(out.mask, -1);
    // A fresh dxdt treats the previous input as 0, so only frame 0 sees the step to 0.5.
    EXPECT_EQ(out.data[0], sr * 0.5f);
    for (int i = 1; i < 64; ++i)
        ASSERT_EQ(out.data[i], 0.0f) << i;

    // A ramp: each frame is sr x[i] - sr x[i - 1]; the first uses the previous block's last input.
    const auto x = linearRamp(0.001f, 0.0003f);
    h.setFull(1, x);
    h.run(50);
    EXPECT_EQ(out.data[0], sr * x[0] - sr * 0.5f);
    for (int i = 1; i < 50; ++i)
        ASSERT_EQ(out.data[i], sr * x[size_t(i)] - sr * x[size_t(i - 1)]) << i;
    // A ramp step of 0.0003 gives about sr times 0.0003, which is 13.23.
    EXPECT_NEAR(out.data[10], sr * 0.0003f, 0.01f);

    h.run(0); // nothing written, the previous value kept
    h.run(1);
    // The previous input is x[49], the last frame run, not the last frame of the signal.
    EXPECT_EQ(out.data[0], sr * x[0] - sr * x[49]);

    h.proc->clear();
    h.run(2);
    // clear() resets the previous input to 0.
    EXPECT_EQ(out.data[0], sr * x[0]);
}
