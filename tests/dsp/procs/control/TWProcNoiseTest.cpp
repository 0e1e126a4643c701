/*
 * Tests the "noise" proc, which draws one value per sample from the shared random sequence,
 * restarted by randReset, scaled by "gain", and marks its output as a full signal.
 */
#include "ProcRig.h"

#include "foundation/TWDSPUtils.h"

#include <gtest/gtest.h>

TEST(Noise, FirstValuesFromSeedZeroAndOneDrawPerSample)
{
    randReset();
    ProcRig rig("noise");
    rig.set("gain", 1.0f);
    ASSERT_EQ(rig.prepare(), 0);
    // The mask is zeroed first, so the -1 afterwards shows that process sets it.
    rig.outSignal().mask = 0;
    rig.proc->process(4);
    EXPECT_EQ(rig.outSignal().mask, -1);
    EXPECT_FLOAT_EQ(rig.out()[0], -0.5278642f);
    EXPECT_FLOAT_EQ(rig.out()[1], -0.4428663f);
    EXPECT_FLOAT_EQ(rig.out()[2], 0.6390674f);
    EXPECT_FLOAT_EQ(rig.out()[3], 0.3357337f);

    // Gain 0 (the default) writes zeros but still takes its values from the sequence.
    randReset();
    ProcRig silent("noise");
    ASSERT_EQ(silent.prepare(), 0);
    silent.proc->process(2);
    EXPECT_EQ(silent.out()[0], 0.0f);
    EXPECT_EQ(silent.out()[1], 0.0f);
    EXPECT_EQ(silent.outSignal().mask, -1);
    // The two silent samples used the first two draws, so the next draw equals out[2] of the first
    // run.
    EXPECT_FLOAT_EQ(randBipolar(), 0.6390674f);
}

TEST(Noise, StaysWithinGain)
{
    ProcRig rig("noise");
    rig.set("gain", 0.25f);
    ASSERT_EQ(rig.prepare(), 0);
    float lo = 1.0f;
    float hi = -1.0f;
    for (int b = 0; b < 200; ++b)
    {
        rig.proc->process(128);
        for (int i = 0; i < 128; ++i)
        {
            ASSERT_GE(rig.out()[i], -0.25f);
            ASSERT_LT(rig.out()[i], 0.25f);
            lo = std::min(lo, rig.out()[i]);
            hi = std::max(hi, rig.out()[i]);
        }
    }
    // Over 25600 samples the output is expected to come near both ends of ±0.25.
    EXPECT_LT(lo, -0.24f);
    EXPECT_GT(hi, 0.24f);
}
