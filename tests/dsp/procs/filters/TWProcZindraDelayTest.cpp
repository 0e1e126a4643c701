/*
 * Tests a feedback delay voice with seven inputs and a power-of-two delay line, sized at prepare
 * from the length parameter times the rate. The tests cover registration and sizing, and a failed
 * allocation that leaves the output silent. They also cover the static saturator's shape, the
 * noise floor with silent input, recovery after one block of bad frequencies, and clear.
 */
#include "dsp/procs/filters/TWProcZindraDelay.h"
#include "tests/dsp/procs/ProcHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using twtest::lcgNoise;
using twtest::ProcHarness;

namespace
{
// A voice with moderate settings: noise in, some feedback.
void voice(ProcHarness& h, float frequency)
{
    // The inputs by index follow their registered order: in, input, peakfreq, drive, peakres,
    // feedback, frequency. Only the first carries a full signal; the rest are constants.
    h.setFull(1, lcgNoise(128));
    h.setConstant(2, 0.5f);
    h.setConstant(3, 1200.0f);
    h.setConstant(4, 0.5f);
    h.setConstant(5, 2.0f);
    h.setConstant(6, 0.9f);
    h.setConstant(7, frequency);
}
} // namespace

TEST(ZindraDelay, RegistersNamesAndSizesTheLineFromLength)
{
    ProcHarness h("zindra_delay");
    ASSERT_NE(h.proc, nullptr);
    EXPECT_EQ(h.get("length"), 1.0f);
    const char* inputs[] = {"in", "input", "peakfreq", "drive", "peakres", "feedback", "frequency"};
    for (unsigned n = 1; n <= 7; ++n)
        EXPECT_EQ(h.proc->getInputIndex(TWSymbol(inputs[n - 1])), n);
    EXPECT_EQ(h.proc->getOutputIndex(TWSymbol("out")), 1u);
    auto& d = h.as<TWProcZindraDelay>();
    // Before prepare no line exists and the mask holds its all-ones initial value.
    EXPECT_EQ(d.getMask(), UINT32_MAX);

    EXPECT_EQ(h.prepare(), 0);
    // Length 1 at 44100 Hz needs 44100 samples, rounded up to the power of two 65536 with mask
    // 65535. At 96000 Hz the line is 131072, and a negative length is held to the smallest line of
    // 2.
    EXPECT_EQ(d.getBufferSize(), 65536);
    EXPECT_EQ(d.getMask(), 65535u);
    EXPECT_EQ(d.getMaximumDelay(), 65536.0f);

    ProcHarness fast("zindra_delay", 96000);
    fast.prepare();
    EXPECT_EQ(fast.as<TWProcZindraDelay>().getBufferSize(), 131072);

    ProcHarness tiny("zindra_delay");
    tiny.set("length", -1.0f);
    tiny.prepare();
    EXPECT_EQ(tiny.as<TWProcZindraDelay>().getBufferSize(), 2);
}

TEST(ZindraDelay, HugeLengthFailsToPrepareAndIsSilent)
{
    ProcHarness h("zindra_delay");
    h.set("length", 1e7f);
    voice(h, 440.0f);
    EXPECT_EQ(h.prepare(), memErr);
    // Filling the output with 3 first shows that the run itself writes zeros rather than leaving
    // the buffer untouched.
    h.out().fill(3.0f);
    h.run();
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(h.out().data[i], 0.0f) << i;
}

TEST(ZindraDelay, Saturator)
{
    EXPECT_NEAR(TWProcZindraDelay::saturate(1.0f), 1.05f, 1e-6f);
    EXPECT_EQ(TWProcZindraDelay::saturate(-3.0f), 0.0f);
    EXPECT_EQ(TWProcZindraDelay::saturate(0.0f), 0.0f);
    EXPECT_NEAR(TWProcZindraDelay::saturate(2.828427f), 0.0f, 1e-5f);
    EXPECT_NEAR(TWProcZindraDelay::saturate(10.0f), 0.0f, 1e-4f);
}

TEST(ZindraDelay, SilentInputLeavesOnlyTheNoiseFloor)
{
    ProcHarness h("zindra_delay");
    h.in(1);
    h.setConstant(2, 1.0f);
    h.setConstant(6, 0.5f);
    h.setConstant(7, 220.0f);
    h.prepare();
    float peak = 0.0f;
    bool anyNonZero = false;
    for (int b = 0; b < 100; ++b)
    {
        h.run();
        for (int i = 0; i < 128; ++i)
        {
            peak = std::max(peak, std::fabs(h.out().data[i]));
            anyNonZero = anyNonZero || h.out().data[i] != 0.0f;
        }
    }
    // Some output must appear with no input, yet it must stay under 1e-5.
    EXPECT_TRUE(anyNonZero);
    EXPECT_LT(peak, 1e-5f);
}

TEST(ZindraDelay, NonFiniteFrequencyBlockLeavesLaterOutputFinite)
{
    for (float bad : {NAN, INFINITY, -INFINITY, -0.01f})
    {
        ProcHarness h("zindra_delay");
        voice(h, 440.0f);
        h.prepare();
        for (int b = 0; b < 50; ++b)
            h.run();
        // One block gets a bad frequency and peak frequency, then normal settings return for 200
        // blocks. Throughout, the loop must stay finite and still sound above 1e-3.
        h.setConstant(7, bad);
        h.setConstant(3, bad);
        h.run();
        voice(h, 440.0f);
        float peak = 0.0f;
        for (int b = 0; b < 200; ++b)
        {
            h.run();
            for (int i = 0; i < 128; ++i)
            {
                ASSERT_TRUE(std::isfinite(h.out().data[i])) << bad << " block " << b << " at " << i;
                peak = std::max(peak, std::fabs(h.out().data[i]));
            }
        }
        EXPECT_GT(peak, 1e-3f) << bad; // still sounding
    }
}

TEST(ZindraDelay, ClearSilencesTheLoop)
{
    ProcHarness h("zindra_delay");
    voice(h, 300.0f);
    h.prepare();
    for (int b = 0; b < 20; ++b)
        h.run();
    h.proc->clear();
    h.setConstant(1, 0.0f);
    h.run();
    for (int i = 0; i < 128; ++i)
        ASSERT_LT(std::fabs(h.out().data[i]), 1e-5f) << i;
}
