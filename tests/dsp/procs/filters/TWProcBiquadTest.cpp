/*
 * Checks the biquad processor through its five coefficient signals and its output. coeffsFor
 * prepares a harness with constant frequency and q plus a mode, runs zero frames so the
 * coefficients are computed without audio, and coeffsAt reads element i of each signal through its
 * mask. Tests compare coefficients with known values, with each other to show which settings act
 * alike, and the output with the direct-form-one recursion.
 */
#include "dsp/procs/filters/TWProcBiquad.h"
#include "tests/dsp/procs/ProcHarness.h"

#include <gtest/gtest.h>

#include <cmath>

using twtest::ProcHarness;

namespace
{
struct Coeffs
{
    float b0, b1, b2, a1, a2;
};

// Element i of the five coefficient signals, read through their masks.
Coeffs coeffsAt(TWProcBiquad& bq, int i)
{
    // Mask 0 makes every i read element 0 of a constant signal; mask -1 reads element i itself.
    auto at = [i](const TWSignal& s) { return s.data[i & s.mask]; };
    return {at(bq.getB0()), at(bq.getB1()), at(bq.getB2()), at(bq.getA1()), at(bq.getA2())};
}

// Coefficients for constant frequency, q and mode, after one process call.
Coeffs coeffsFor(float frequency, float q, float mode, int rate = 44100)
{
    ProcHarness h("biquad", rate);
    h.in(1);
    h.setConstant(2, frequency);
    h.setConstant(3, q);
    h.set("mode", mode);
    EXPECT_EQ(h.prepare(), 0);
    h.run(0);
    return coeffsAt(h.as<TWProcBiquad>(), 0);
}

// Settings act alike only if all five coefficients match bit for bit.
void expectSame(const Coeffs& a, const Coeffs& b, const char* what)
{
    EXPECT_EQ(a.b0, b.b0) << what;
    EXPECT_EQ(a.b1, b.b1) << what;
    EXPECT_EQ(a.b2, b.b2) << what;
    EXPECT_EQ(a.a1, b.a1) << what;
    EXPECT_EQ(a.a2, b.a2) << what;
}
} // namespace

// Mode is class parameter 1 and reads 0, the low-pass, before any set.
TEST(Biquad, RegistersKeyNamesAndNoDefaults)
{
    ProcHarness h("biquad");
    ASSERT_NE(h.proc, nullptr);
    EXPECT_EQ(h.proc->procInfo().getClassParamMap().at(TWSymbol("mode")), 1u);
    EXPECT_EQ(h.proc->getInputIndex(TWSymbol("in")), 1u);
    EXPECT_EQ(h.proc->getInputIndex(TWSymbol("frequency")), 2u);
    EXPECT_EQ(h.proc->getInputIndex(TWSymbol("q")), 3u);
    EXPECT_EQ(h.proc->getOutputIndex(TWSymbol("out")), 1u);
    EXPECT_EQ(h.get("mode"), 0.0f);
}

// Low-pass DC gain from these values: (0.004096 + 0.008193 + 0.004096) / (1 - 1.600773 + 0.617159)
// = 0.016385 / 0.016386, about 1. The a1 and a2 values repeat across modes.
TEST(Biquad, CoefficientsAt1000HzAndQQuarter)
{
    const float tol = 1e-6f;
    const Coeffs lp = coeffsFor(1000.0f, 0.25f, 0.0f);
    EXPECT_NEAR(lp.b0, 0.004096f, tol);
    EXPECT_NEAR(lp.b1, 0.008193f, tol);
    EXPECT_EQ(lp.b2, lp.b0);
    EXPECT_NEAR(lp.a1, -1.600773f, tol);
    EXPECT_NEAR(lp.a2, 0.617159f, tol);

    const Coeffs hp = coeffsFor(1000.0f, 0.25f, 1.0f);
    EXPECT_NEAR(hp.b0, 0.804483f, tol);
    EXPECT_NEAR(hp.b1, -1.608966f, tol);
    EXPECT_EQ(hp.b2, hp.b0);
    EXPECT_NEAR(hp.a1, -1.600773f, tol);

    const Coeffs bp = coeffsFor(1000.0f, 0.25f, 2.0f);
    EXPECT_NEAR(bp.b0, 0.191420f, tol);
    EXPECT_EQ(bp.b1, 0.0f);
    EXPECT_EQ(bp.b2, -bp.b0);
    EXPECT_NEAR(bp.a2, 0.617159f, tol);
}

// Mode 1.9 acts as 1 and 2.5 as 2; 0.5, 3, -1 and NaN all give the low-pass.
TEST(Biquad, ModeIsTruncatedTowardZero)
{
    const Coeffs lp = coeffsFor(1000.0f, 0.25f, 0.0f);
    const Coeffs hp = coeffsFor(1000.0f, 0.25f, 1.0f);
    const Coeffs bp = coeffsFor(1000.0f, 0.25f, 2.0f);
    expectSame(coeffsFor(1000.0f, 0.25f, 3.0f), lp, "mode 3");
    expectSame(coeffsFor(1000.0f, 0.25f, 0.5f), lp, "mode 0.5");
    expectSame(coeffsFor(1000.0f, 0.25f, -1.0f), lp, "mode -1");
    expectSame(coeffsFor(1000.0f, 0.25f, NAN), lp, "mode NaN");
    expectSame(coeffsFor(1000.0f, 0.25f, 1.9f), hp, "mode 1.9");
    expectSame(coeffsFor(1000.0f, 0.25f, 2.5f), bp, "mode 2.5");
}

// The transfer function at z = 1 is (b0 + b1 + b2) / (1 + a1 + a2); high-pass and band-pass need
// only a zero numerator, and the band-pass one is exactly zero because b1 is 0 and b2 is -b0.
TEST(Biquad, DcGainIsOneForLowPassAndZeroOtherwise)
{
    for (float f : {500.0f, 1000.0f, 8000.0f, 16000.0f})
        for (float q : {0.0f, 0.25f, 0.7f, 4.0f})
        {
            const Coeffs lp = coeffsFor(f, q, 0.0f);
            EXPECT_NEAR((lp.b0 + lp.b1 + lp.b2) / (1.0f + lp.a1 + lp.a2), 1.0f, 2e-3f) << f << " " << q;
            const Coeffs hp = coeffsFor(f, q, 1.0f);
            EXPECT_NEAR(hp.b0 + hp.b1 + hp.b2, 0.0f, 1e-6f) << f << " " << q;
            const Coeffs bp = coeffsFor(f, q, 2.0f);
            EXPECT_EQ(bp.b0 + bp.b1 + bp.b2, 0.0f) << f << " " << q;
        }
}

// Frequency is held between 10 Hz and 0.4 times the rate, 17640 Hz at 44100, NaN going to the
// floor and infinity to the ceiling; q below 0, and NaN, act as 0.
TEST(Biquad, FrequencyAndQAreKeptInTheStableRange)
{
    const Coeffs at10 = coeffsFor(10.0f, 0.25f, 0.0f);
    expectSame(coeffsFor(5.0f, 0.25f, 0.0f), at10, "5 Hz");
    expectSame(coeffsFor(0.0f, 0.25f, 0.0f), at10, "0 Hz");
    expectSame(coeffsFor(-300.0f, 0.25f, 0.0f), at10, "-300 Hz");
    expectSame(coeffsFor(NAN, 0.25f, 0.0f), at10, "NaN Hz");

    const Coeffs top = coeffsFor(0.4f * 44100.0f, 0.25f, 0.0f);
    expectSame(coeffsFor(20000.0f, 0.25f, 0.0f), top, "20 kHz");
    expectSame(coeffsFor(INFINITY, 0.25f, 0.0f), top, "inf Hz");
    EXPECT_GT(std::fabs(top.a1), 0.0f);
    EXPECT_LT(std::fabs(top.a2), 1.0f);

    const Coeffs q0 = coeffsFor(1000.0f, 0.0f, 0.0f);
    expectSame(coeffsFor(1000.0f, -0.05f, 0.0f), q0, "q -0.05");
    expectSame(coeffsFor(1000.0f, -3.0f, 0.0f), q0, "q -3");
    expectSame(coeffsFor(1000.0f, NAN, 0.0f), q0, "q NaN");
    // q 0: alpha is ten times the sine; the band-pass b0 shows it.
    const float w = 1000.0f * (6.2831855f * (1.0f / 44100.0f));
    // Worked numbers: w is about 0.14248, the cubic about 0.14205, alpha about 1.4205, so
    // band-pass b0 is about 0.5869.
    const float alpha = ((w * (w * w)) * -0.15f + w) * 0.5f * (1.0f / 0.05f);
    EXPECT_NEAR(coeffsFor(1000.0f, 0.0f, 2.0f).b0, alpha * (1.0f / (alpha + 1.0f)), 1e-6f);
}

// A sine at 0.9 rad per sample runs for 100 blocks; every output must stay under 4 in magnitude.
TEST(Biquad, StaysStableAtTheTopOfLowHostRates)
{
    // 16 kHz at 32 kHz lies beyond where the cubic sine turns negative.
    for (int rate : {22050, 32000})
    {
        ProcHarness h("biquad", rate);
        h.in(1);
        h.setConstant(2, 16000.0f);
        h.setConstant(3, 0.25f);
        ASSERT_EQ(h.prepare(), 0);
        std::vector<float> x(128);
        for (int i = 0; i < 128; ++i)
            x[size_t(i)] = std::sin(0.9f * float(i));
        h.setFull(1, x);
        for (int b = 0; b < 100; ++b)
        {
            TWSignal& out = h.run();
            for (int i = 0; i < 128; ++i)
                ASSERT_LT(std::fabs(out.data[i]), 4.0f) << rate << " block " << b << " frame " << i;
        }
    }
}

// Coefficient masks are 0 while frequency and q are constant and -1 once frequency is a full
// signal; element 1 stays 0 until per-sample values are written.
TEST(Biquad, CoefficientMasksFollowTheConstancyOfFrequencyAndQ)
{
    ProcHarness h("biquad");
    h.in(1);
    h.setConstant(2, 1000.0f);
    h.setConstant(3, 0.25f);
    ASSERT_EQ(h.prepare(), 0);
    auto& bq = h.as<TWProcBiquad>();
    h.run(0); // constant inputs: element 0 is computed even for no frames
    EXPECT_EQ(bq.getB0().mask, 0);
    EXPECT_EQ(bq.getA2().mask, 0);
    EXPECT_NEAR(bq.getB0().data[0], 0.004096f, 1e-6f);
    EXPECT_EQ(bq.getB0().data[1], 0.0f);

    std::vector<float> f(128);
    for (int i = 0; i < 128; ++i)
        f[size_t(i)] = 1000.0f + 100.0f * float(i);
    h.setFull(2, f);
    h.run(0); // varying input and no frames: nothing computed
    EXPECT_EQ(bq.getB0().mask, -1);
    EXPECT_EQ(bq.getB0().data[1], 0.0f);
    // 64 frames fill elements 0 to 63, each equal to a constant run at that frequency; element 64
    // is left untouched.
    h.run(64);
    for (int i : {0, 1, 37, 63})
        expectSame(coeffsAt(bq, i), coeffsFor(f[size_t(i)], 0.25f, 0.0f), "per sample");
    EXPECT_EQ(bq.getB0().data[64], 0.0f);
}

// Constant input 1 over ten blocks, 1280 samples, lets the 2000 Hz filter settle before the last
// sample is read.
TEST(Biquad, LowPassPassesDcAndHighPassRemovesIt)
{
    for (float mode : {0.0f, 1.0f})
    {
        ProcHarness h("biquad");
        h.setConstant(1, 1.0f);
        h.setConstant(2, 2000.0f);
        h.setConstant(3, 0.7f);
        h.set("mode", mode);
        ASSERT_EQ(h.prepare(), 0);
        float last = 0.0f;
        for (int b = 0; b < 10; ++b)
            last = h.run().data[127];
        EXPECT_NEAR(last, mode == 0.0f ? 1.0f : 0.0f, 1e-4f) << mode;
    }
}

// For an impulse, y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2] gives the first
// three outputs directly, compared exactly.
TEST(Biquad, FirstOutputsFollowTheDirectFormOne)
{
    ProcHarness h("biquad");
    h.in(1);
    h.setConstant(2, 1000.0f);
    h.setConstant(3, 0.25f);
    ASSERT_EQ(h.prepare(), 0);
    std::vector<float> x(128, 0.0f);
    x[0] = 1.0f;
    h.setFull(1, x);
    TWSignal& out = h.run();
    const Coeffs c = coeffsAt(h.as<TWProcBiquad>(), 0);
    EXPECT_EQ(out.data[0], c.b0);
    EXPECT_EQ(out.data[1], c.b1 - c.a1 * c.b0);
    EXPECT_EQ(out.data[2], c.b2 - c.a1 * out.data[1] - c.a2 * out.data[0]);
}
