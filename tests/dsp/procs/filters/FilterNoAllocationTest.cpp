#include "tests/dsp/procs/ProcHarness.h"

#include <gtest/gtest.h>

TEST(FilterProcs, NoAllocationWhileProcessing)
{
    EXPECT_EQ(twtest::allocationsAfterFirstBlock("allpass", {{"time", 0.001f}, {"gain", 0.3f}}), 0u);
    EXPECT_EQ(twtest::allocationsAfterFirstBlock("onepole", {{"frequency", 1000.0f}, {"gain", 0.5f}}), 0u);
    EXPECT_EQ(twtest::allocationsAfterFirstBlock("biquad", {{"mode", 1.0f}}), 0u);
    EXPECT_EQ(twtest::allocationsAfterFirstBlock("dc_blocker", {{"f", 30.0f}}), 0u);
}
