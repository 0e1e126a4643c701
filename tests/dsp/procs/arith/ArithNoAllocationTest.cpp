/*
 * Checks that the arithmetic procs, and param_to_sig with its "in" changed each block, allocate
 * nothing after their first block.
 */
#include "tests/dsp/procs/ProcHarness.h"

#include <gtest/gtest.h>

TEST(ArithProcs, NoAllocationWhileProcessing)
{
    for (const char* key : {"thru", "add", "subtract", "multiply", "multiply_add", "divide"})
        EXPECT_EQ(twtest::allocationsAfterFirstBlock(key), 0u) << key;
    EXPECT_EQ(twtest::allocationsAfterFirstBlock("param_to_sig", {{"in", 0.25f}}), 0u);
}
