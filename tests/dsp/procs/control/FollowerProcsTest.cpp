/*
 * Checks the peak and RMS follower procs through ProcRig: the coefficient each derives from its
 * time param and the rate, when a changed time takes effect, and the output sample by sample. Peak
 * jumps at once to a higher input and otherwise decays by y -= y * k. RMS prints its coefficient
 * on the first block after a prepare or a time change and settles on the magnitude of its input.
 */
#include "ProcRig.h"

#include "dsp/procs/control/TWProcPeak.h"
#include "dsp/procs/control/TWProcRMS.h"
#include "tests/support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Peak, CoefficientAndDecay)
{
    ProcRig rig("peak", 48000, 64);
    TWSignal& x = rig.input(1);
    ASSERT_EQ(rig.prepare(), 0);
    const float k = rig.as<TWProcPeak>().getCoefficient();
    // Matches 2π / 48000 / 0.25, the same form the control graph test uses at 44100.
    EXPECT_NEAR(k, 0.00052360f, 5e-9f);
    // After clear the coefficient is fresh and nothing is pending.
    EXPECT_FALSE(rig.proc->getParamsChanged());

    x.data[0] = 1.0f;
    rig.proc->process(64);
    float y = 1.0f;
    EXPECT_EQ(rig.out()[0], 1.0f);
    for (int i = 1; i < 64; ++i)
    {
        // Repeats the decay in the same float arithmetic, so exact equality holds.
        y = y - y * k;
        ASSERT_EQ(rig.out()[i], y) << i;
    }
}

TEST(Peak, SignedInputFollowsRisesOnly)
{
    ProcRig rig("peak", 48000, 64);
    TWSignal& x = rig.input(1);
    ASSERT_EQ(rig.prepare(), 0);
    for (int i = 0; i < 64; ++i)
        x.data[i] = -1.0f - static_cast<float>(i);
    // A falling negative input never rises above the starting level of zero, so the output stays
    // 0.
    rig.proc->process(64);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(rig.out()[i], 0.0f);

    for (int i = 0; i < 64; ++i)
        x.data[i] = 0.01f * static_cast<float>(i + 1);
    rig.proc->process(64);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(rig.out()[i], x.data[i]);
}

TEST(Peak, TimeChangeTakesEffectNextBlock)
{
    ProcRig rig("peak", 48000, 64);
    rig.constant(1, 0.0f);
    ASSERT_EQ(rig.prepare(), 0);
    rig.set("time", 0.5f);
    // One frame is enough because the new time is applied at the start of the next process call.
    // Here 2π / 48000 / 0.5 gives about 0.00026180.
    rig.proc->process(1);
    EXPECT_NEAR(rig.as<TWProcPeak>().getCoefficient(), 0.00026180f, 5e-9f);
}

TEST(RMS, CoefficientLineAndSettling)
{
    ProcRig rig("rms", 44100, 128);
    rig.constant(1, -0.5f);
    ASSERT_EQ(rig.prepare(), 0);
    std::string text;
    {
        twtest::StdoutCapture cap;
        rig.proc->process(128);
        rig.proc->process(128);
        text = cap.text();
    }
    // Printed once, at the first block after the prepare.
    EXPECT_EQ(text, "RMS coeff: 0.000431745\n");
    const float k = rig.as<TWProcRMS>().getCoefficient();
    EXPECT_NEAR(k, 0.000431745f, 1e-9f);
    for (int b = 0; b < 10; ++b)
        rig.proc->process(128);
    // The squared mean of the constant -0.5 approaches 0.25, so its root settles on 0.5 within
    // about a dozen blocks.
    EXPECT_NEAR(rig.out()[127], 0.5f, 1e-6f);
}

TEST(RMS, FirstBlockUsesNewCoefficientAndClearKeepsIt)
{
    ProcRig rig("rms", 44100, 128);
    TWSignal& x = rig.input(1);
    ASSERT_EQ(rig.prepare(), 0);
    {
        twtest::StdoutCapture cap;
        rig.proc->process(128);
        rig.set("time", 0.01f);
        x.data[0] = 1.0f;
        rig.proc->process(128);
        EXPECT_NE(cap.text().find("RMS coeff: "), std::string::npos);
    }
    const float k = rig.as<TWProcRMS>().getCoefficient();
    EXPECT_FLOAT_EQ(k, sinf((1.0f / 44100.0f) * ((1.0f / 0.01f) * 6.2831855f)));
    // y = (1 - k) * 1 * 1 at the first sample, then times k.
    EXPECT_FLOAT_EQ(rig.out()[0], std::sqrt(1.0f - k));
    EXPECT_FLOAT_EQ(rig.out()[1], std::sqrt((1.0f - k) * k));

    twtest::StdoutCapture cap;
    x.data[0] = 0.0f;
    // clear resets the running sum but keeps the coefficient and prints nothing, so a zero input
    // gives zero output.
    rig.proc->clear();
    rig.proc->process(128);
    EXPECT_EQ(cap.text(), "");
    EXPECT_EQ(rig.as<TWProcRMS>().getCoefficient(), k);
    EXPECT_EQ(rig.out()[1], 0.0f);
}
