/*
 * Tests a one-pole smoother: its parameter and port names and defaults, and the coefficient k it
 * derives at run time from time, frequency and sample rate. It also checks how that k shapes the
 * output, driving it with constant, sinusoidal and alternating input. The later cases cover the
 * geometric step response, pass-through at k = 1, boundedness at a low rate, zero gain and what
 * clear resets.
 */
#include "dsp/procs/filters/TWProcOnepole.h"
#include "tests/dsp/procs/ProcHarness.h"

#include <gtest/gtest.h>

#include <cmath>

using twtest::ProcHarness;

TEST(OnePole, RegistersKeyNamesAndDefaults)
{
    ProcHarness h("onepole");
    ASSERT_NE(h.proc, nullptr);
    const auto& params = h.proc->procInfo().getClassParamMap();
    EXPECT_EQ(params.at(TWSymbol("time")), 1u);
    EXPECT_EQ(params.at(TWSymbol("frequency")), 2u);
    EXPECT_EQ(params.at(TWSymbol("gain")), 3u);
    EXPECT_EQ(h.proc->getInputIndex(TWSymbol("in")), 1u);
    EXPECT_EQ(h.proc->getOutputIndex(TWSymbol("out")), 1u);
    EXPECT_FLOAT_EQ(h.get("time"), 0.01f);
    EXPECT_FLOAT_EQ(h.get("frequency"), 100.0f);
    EXPECT_FLOAT_EQ(h.get("gain"), 1.0f);
}

TEST(OnePole, CoefficientFromTimeFrequencyAndRate)
{
    struct Case
    {
        int rate;
        float time;
        float frequency;
        float k;
    };
    // The unclamped rows match k = 2π × 0.16 × frequency / rate when the frequency term is the
    // larger one. For example, 40000 Hz at 44100 gives 2π × 6400 / 44100 = 0.911846, and time
    // 0.0001 acts like 0.16 / 0.0001 = 1600 Hz, giving 0.227960. Results outside [0, 1] are held
    // at its ends.
    const Case cases[] = {
        {44100, 0.01f, 100.0f, 0.00227960f}, // defaults: 16 x 2 pi / 44100
        {44100, 0.01f, 40000.0f, 0.911846f}, //
        {48000, 0.01f, 40000.0f, 0.837758f}, //
        {44100, 0.01f, 20000.0f, 0.455923f}, //
        {44100, 0.01f, 16000.0f, 0.364738f}, // the tank's filters
        {48000, 0.01f, 16000.0f, 0.335103f}, //
        {44100, 0.0001f, 100.0f, 0.227960f}, // the shorter time governs
        {44100, 0.01f, 0.0f, 0.00227960f},   // no frequency: the time
        {22050, 0.01f, 40000.0f, 1.0f},      // 1.823691 unclamped: would overshoot
        {32000, 0.01f, 40000.0f, 1.0f},      // 1.256637 unclamped
        {44100, 0.01f, -100.0f, 0.0f},       // negative: held at 0
        {44100, NAN, 100.0f, 1.0f},          // NaN: straight through
        {44100, 0.0f, 0.0f, 1.0f},           // zero time: infinite k
    };
    for (const Case& c : cases)
    {
        ProcHarness h("onepole", c.rate);
        h.in(1);
        h.set("time", c.time);
        h.set("frequency", c.frequency);
        ASSERT_EQ(h.prepare(), 0);
        // A zero-length run is enough for the proc to compute k from the parameters just set.
        h.run(0);
        EXPECT_NEAR(h.as<TWProcOnepole>().getK(), c.k, 2e-6f * std::max(1.0f, c.k))
            << c.rate << " Hz, time " << c.time << ", frequency " << c.frequency;
    }
}

TEST(OnePole, StepResponseApproachesTheInputGeometrically)
{
    ProcHarness h("onepole");
    h.set("frequency", 16000.0f);
    h.set("gain", 2.0f);
    h.setConstant(1, 1.0f);
    ASSERT_EQ(h.prepare(), 0);
    TWSignal& out = h.run();
    const double k = 0.364738;
    for (int n = 0; n < 20; ++n)
        EXPECT_NEAR(out.data[n], 2.0 * (1.0 - std::pow(1.0 - k, n + 1)), 1e-5) << n;
    // By sample 127 the gap (1 − k)^128 is far below float resolution, so the output equals the
    // gain exactly.
    EXPECT_FLOAT_EQ(out.data[127], 2.0f);
    EXPECT_EQ(out.mask, -1);
}

TEST(OnePole, CoefficientOneFollowsTheInput)
{
    ProcHarness h("onepole");
    // A huge frequency drives k to its clamp of 1, so each output sample equals its input sample.
    h.set("frequency", 1e9f);
    h.in(1);
    ASSERT_EQ(h.prepare(), 0);
    std::vector<float> x(128);
    for (int i = 0; i < 128; ++i)
        x[size_t(i)] = std::sin(0.3f * float(i));
    h.setFull(1, x);
    TWSignal& out = h.run();
    for (int i = 0; i < 128; ++i)
        ASSERT_NEAR(out.data[i], x[size_t(i)], 1e-6f) << i;
}

TEST(OnePole, StaysBoundedAtLowHostRates)
{
    // The input filter's 40 kHz at 8 kHz would give k = 5 and blow up without the clamp.
    ProcHarness h("onepole", 8000);
    h.set("frequency", 40000.0f);
    h.in(1);
    ASSERT_EQ(h.prepare(), 0);
    std::vector<float> x(128);
    for (int i = 0; i < 128; ++i)
        x[size_t(i)] = (i % 2) ? 1.0f : -1.0f;
    h.setFull(1, x);
    for (int b = 0; b < 50; ++b)
    {
        TWSignal& out = h.run();
        for (int i = 0; i < 128; ++i)
            ASSERT_LE(std::fabs(out.data[i]), 1.0f) << b << ":" << i;
    }
}

TEST(OnePole, ZeroGainSilencesWhileTheStateTracks)
{
    ProcHarness h("onepole");
    h.set("gain", 0.0f);
    h.set("frequency", 1e9f); // k = 1
    h.setConstant(1, 0.75f);
    ASSERT_EQ(h.prepare(), 0);
    // Gain scales only the output; with k = 1 the state keeps following the 0.75 input, so the
    // first sample after gain returns is already 0.75.
    EXPECT_EQ(h.run().data[10], 0.0f);
    h.set("gain", 1.0f);
    h.setConstant(1, 0.75f);
    EXPECT_EQ(h.run().data[0], 0.75f);
}

TEST(OnePole, ClearResetsOnlyTheState)
{
    ProcHarness h("onepole");
    h.set("frequency", 16000.0f);
    h.setConstant(1, 1.0f);
    ASSERT_EQ(h.prepare(), 0);
    h.run();
    h.proc->clear();
    TWSignal& out = h.run(1);
    // Clear zeroes the state but keeps k, so the first sample after it is k × 1 again rather than
    // the settled 1.
    EXPECT_NEAR(out.data[0], 0.364738f, 1e-6f);
}
