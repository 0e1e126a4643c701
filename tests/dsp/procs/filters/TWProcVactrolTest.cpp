/*
 * Tests a vactrol-like envelope that rises toward its input with one coefficient and falls with
 * two: a fast one while its output is high and a slow one near or below zero. All three
 * coefficients are derived from the decay parameter. The tests check those coefficients, that bad
 * decays fall back to decay 0, and that the output stays finite.
 */
#include "dsp/procs/filters/TWProcVactrol.h"
#include "tests/dsp/procs/ProcHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using twtest::lcgNoise;
using twtest::ProcHarness;

TEST(Vactrol, CoefficientsFromDecay)
{
    ProcHarness h("vactrol");
    ASSERT_NE(h.proc, nullptr);
    EXPECT_EQ(h.get("decay"), 1.0f);
    h.in(1);
    h.prepare();
    h.run(0);
    auto& v = h.as<TWProcVactrol>();
    EXPECT_NEAR(v.getRise(), 0.11373f, 1e-5f);
    EXPECT_NEAR(v.getFastFall(), 0.0021711f, 1e-7f);
    EXPECT_NEAR(v.getSlowFall(), 0.000021711f, 1e-9f);

    // Decay 0: 0.1, 0.5 and 50 ms. A negative decay is held at 0.
    h.set("decay", 0.0f);
    h.run(0);
    const float rise0 = v.getRise(), fast0 = v.getFastFall(), slow0 = v.getSlowFall();
    // Each coefficient is sin(2π × (0.16 / t) / rate) for its time t, here 0.1 ms for the rise and
    // 50 ms for the slow fall. At decay 1 the slow fall is a hundredth of the fast one.
    EXPECT_FLOAT_EQ(rise0, std::sin(1.0f / 44100.0f * ((0.16f / 0.0001f) * 6.2831855f)));
    EXPECT_FLOAT_EQ(slow0, std::sin(1.0f / 44100.0f * ((0.16f / 0.05f) * 6.2831855f)));
    // NaN and each negative decay must give exactly the decay-0 coefficients, compared bit for
    // bit.
    for (float decay : {-1.0f, -0.05f, -7.0f, NAN})
    {
        h.set("decay", decay);
        h.run(0);
        EXPECT_EQ(v.getRise(), rise0) << decay;
        EXPECT_EQ(v.getFastFall(), fast0) << decay;
        EXPECT_EQ(v.getSlowFall(), slow0) << decay;
    }
}

TEST(Vactrol, RisesFastAndFallsInTwoStages)
{
    ProcHarness h("vactrol");
    h.setConstant(1, 1.0f);
    h.prepare();
    h.run(1);
    auto& v = h.as<TWProcVactrol>();
    // From a zero state with input 1, the first step is rise × (1 − 0), which is the coefficient
    // itself.
    EXPECT_EQ(h.out().data[0], v.getRise());
    for (int b = 0; b < 20; ++b)
        h.run();
    const float top = h.out().data[127];
    ASSERT_GT(top, 0.999f);
    // Equal input and output: no change.
    h.setConstant(1, top);
    h.run(4);
    EXPECT_EQ(h.out().data[3], top);
    // High: the fast fall alone.
    h.setConstant(1, 0.0f);
    h.run(1);
    EXPECT_FLOAT_EQ(h.out().data[0], top - v.getFastFall() * top);
    // Near zero: close to the slow fall; below zero: the slow fall alone.
    h.proc->clear();
    h.setConstant(1, -1.0f);
    h.run(1);
    // From a cleared state, an input of −1 moves the output by slowFall × (−1 − 0).
    EXPECT_FLOAT_EQ(h.out().data[0], -v.getSlowFall());
    // Decay set between calls acts from the next call's first sample.
    h.proc->clear();
    h.set("decay", 0.0f);
    h.setConstant(1, 1.0f);
    h.run(1);
    EXPECT_EQ(h.out().data[0], v.getRise());
    EXPECT_FLOAT_EQ(v.getRise(), std::sin(1.0f / 44100.0f * ((0.16f / 0.0001f) * 6.2831855f)));
}

TEST(Vactrol, NegativeDecayStaysFinite)
{
    ProcHarness h("vactrol");
    h.set("decay", -1.0f);
    h.setFull(1, lcgNoise(128));
    h.prepare();
    for (int b = 0; b < 100; ++b)
    {
        h.run();
        for (int i = 0; i < 128; ++i)
            ASSERT_TRUE(std::isfinite(h.out().data[i])) << b << " " << i;
    }
    EXPECT_LT(std::fabs(h.out().data[127]), 1.0f);
}
