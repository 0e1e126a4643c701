/*
 * Checks, through the shared allocationsAfterFirstBlock helper, that the filter, state-variable,
 * gate and delay procs listed here allocate nothing after their first block, each with the params
 * given. The helper's result is the number of allocations, which must be zero for each.
 */
#include "tests/dsp/procs/ProcHarness.h"
#include "tests/support/StdoutCapture.h"

#include <gtest/gtest.h>

TEST(FilterProcs, NoAllocationWhileProcessing)
{
    EXPECT_EQ(twtest::allocationsAfterFirstBlock("allpass", {{"time", 0.001f}, {"gain", 0.3f}}), 0u);
    EXPECT_EQ(twtest::allocationsAfterFirstBlock("onepole", {{"frequency", 1000.0f}, {"gain", 0.5f}}), 0u);
    EXPECT_EQ(twtest::allocationsAfterFirstBlock("biquad", {{"mode", 1.0f}}), 0u);
    EXPECT_EQ(twtest::allocationsAfterFirstBlock("dc_blocker", {{"f", 30.0f}}), 0u);
}

TEST(StateVariableAndGateProcs, NoAllocationWhileProcessing)
{
    EXPECT_EQ(twtest::allocationsAfterFirstBlock("svf"), 0u);
    EXPECT_EQ(twtest::allocationsAfterFirstBlock("zindra_filter", {{"mode", 1.0f}}), 0u);
    EXPECT_EQ(twtest::allocationsAfterFirstBlock("lopass_gate", {{"mode", 1.0f}}), 0u);
    EXPECT_EQ(twtest::allocationsAfterFirstBlock("vactrol", {{"decay", 0.5f}}), 0u);
    EXPECT_EQ(twtest::allocationsAfterFirstBlock("zindra_delay", {{"length", 0.5f}}), 0u);
}

TEST(DelayProcs, AllocateNothingWhileProcessing)
{
    EXPECT_EQ(twtest::allocationsAfterFirstBlock("delay", {{"length", 0.5f}}), 0u);
    // Stdout stays captured for the one_vector_delay run, so whatever it prints does not reach the
    // test log.
    twtest::StdoutCapture quiet;
    EXPECT_EQ(twtest::allocationsAfterFirstBlock("one_vector_delay"), 0u);
}
