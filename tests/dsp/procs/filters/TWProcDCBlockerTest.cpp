/*
 * Checks the "dc_blocker" proc through ProcHarness: its registered names and its default "f" of
 * 20, the pole radius R that it prints once at prepare, and its output for three cutoffs. Each
 * test connects an input, prepares with stdout captured, and then reads R back through getR(). A
 * cutoff of 0 gives R of 1. The default cutoff makes a constant input decay by R per sample. A
 * quarter-rate cutoff gives R near 0, which leaves a plain first difference.
 */
#include "dsp/procs/filters/TWProcDCBlocker.h"
#include "tests/dsp/procs/ProcHarness.h"
#include "tests/support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <cmath>

using twtest::ProcHarness;

TEST(DCBlocker, RegistersKeyNamesAndDefaults)
{
    ProcHarness h("dc_blocker");
    ASSERT_NE(h.proc, nullptr);
    EXPECT_EQ(h.proc->procInfo().getClassParamMap().at(TWSymbol("f")), 1u);
    EXPECT_EQ(h.proc->getInputIndex(TWSymbol("in")), 1u);
    EXPECT_EQ(h.proc->getOutputIndex(TWSymbol("out")), 1u);
    EXPECT_FLOAT_EQ(h.get("f"), 20.0f);
}

TEST(DCBlocker, PrintsThePoleRadiusAtPrepareOnly)
{
    struct Case
    {
        int rate;
        double r;
        const char* printed;
    };
    // Each printed value is r rounded to six decimals, so 0.99999594 prints as 0.999996 and
    // 0.99999657 prints as 0.999997.
    const Case cases[] = {{44100, 0.99999594, "0.999996"}, {48000, 0.99999657, "0.999997"}};
    for (const Case& c : cases)
    {
        ProcHarness h("dc_blocker", c.rate);
        h.in(1);
        twtest::StdoutCapture prepareOutput;
        ASSERT_EQ(h.prepare(), 0);
        EXPECT_EQ(prepareOutput.text(),
                  std::string("**************\nDC Blocker: coeff R = ") + c.printed + "\n");
        EXPECT_NEAR(h.as<TWProcDCBlocker>().getR(), c.r, 1e-8);

        // This capture covers the zero-frame run, the change of "f" and the full run. None of them
        // may print, even though R is computed again.
        twtest::StdoutCapture processOutput;
        h.run(0);
        h.set("f", 30.0f);
        h.run();
        EXPECT_EQ(processOutput.text(), "");
        EXPECT_LT(h.as<TWProcDCBlocker>().getR(), c.r); // a new "f" still takes effect
    }
}

TEST(DCBlocker, ZeroFrequencyPassesTheInput)
{
    ProcHarness h("dc_blocker");
    h.set("f", 0.0f);
    h.in(1);
    {
        twtest::StdoutCapture quiet;
        ASSERT_EQ(h.prepare(), 0);
    }
    EXPECT_EQ(h.as<TWProcDCBlocker>().getR(), 1.0);
    std::vector<float> x(128);
    for (int i = 0; i < 128; ++i)
        x[size_t(i)] = 0.5f + 0.25f * float(i % 3);
    h.setFull(1, x);
    TWSignal& out = h.run();
    for (int i = 0; i < 128; ++i)
        ASSERT_NEAR(out.data[i], x[size_t(i)], 1e-6f) << i;
}

TEST(DCBlocker, ConstantInputDecaysByRPerSample)
{
    ProcHarness h("dc_blocker");
    h.setConstant(1, 0.8f);
    {
        twtest::StdoutCapture quiet;
        ASSERT_EQ(h.prepare(), 0);
    }
    const double r = h.as<TWProcDCBlocker>().getR();
    TWSignal& out = h.run();
    EXPECT_EQ(out.data[0], 0.8f);
    for (int i = 1; i < 128; ++i)
        ASSERT_EQ(out.data[i], static_cast<float>(static_cast<double>(out.data[i - 1]) * r)) << i;
    EXPECT_LT(out.data[127], 0.8f);
}

TEST(DCBlocker, QuarterRateIsAFirstDifference)
{
    ProcHarness h("dc_blocker");
    h.set("f", 44100.0f / 4.0f);
    h.in(1);
    {
        twtest::StdoutCapture quiet;
        ASSERT_EQ(h.prepare(), 0);
    }
    EXPECT_NEAR(h.as<TWProcDCBlocker>().getR(), 0.0, 1e-6);
    const std::vector<float> x = {1.0f, 3.0f, 2.0f, 2.0f, -1.0f};
    h.setFull(1, x);
    TWSignal& out = h.run(5);
    // These are the first differences of x with a zero before it: 1-0, 3-1, 2-3, 2-2 and -1-2.
    const float expected[] = {1.0f, 2.0f, -1.0f, 0.0f, -3.0f};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(out.data[i], expected[i], 1e-5f) << i;
}
