/*
 * Checks TWDSPContext's starting state and how setSampleRate and setVectorSize update its rate
 * fields and its null input and null output signals.
 */
#include "dsp/engine/TWDSPContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(ModelContext, FreshContextHasConstantZeroNullInputAndUnitRatio)
{
    TWDSPContext c;
    const TWSignal* in = c.getNullInput();
    EXPECT_EQ(in->mask, 0);
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(in->data[i & in->mask], 0.0f);
    // A mask of -1 leaves every index unchanged, so the null output is addressed sample by sample.
    EXPECT_EQ(c.getNullOutput()->mask, -1);
    EXPECT_GE(c.getNullOutput()->size, 128);
    EXPECT_EQ(c.vectorSize, 0);
    EXPECT_EQ(c.sampleRate, 0);
    EXPECT_EQ(c.invSampleRate, 1.0f);
    EXPECT_EQ(c.ratio, TWRatio(1, 1));
}

TEST(ModelContext, SampleRateSetsInverseInSinglePrecisionAndSignalRates)
{
    TWDSPContext c;
    c.setSampleRate(44100);
    // The inverse is computed in float, so it must equal 1.0f / 44100.0f exactly.
    EXPECT_EQ(c.invSampleRate, 1.0f / 44100.0f);
    EXPECT_EQ(c.getNullInput()->rate, 44100);
    EXPECT_EQ(c.getNullOutput()->rate, 44100);
    // A rate of 0 gives positive infinity from the division rather than an error, and -1 gives -1.
    c.setSampleRate(0);
    EXPECT_TRUE(std::isinf(c.invSampleRate));
    EXPECT_GT(c.invSampleRate, 0.0f);
    c.setSampleRate(-1);
    EXPECT_EQ(c.invSampleRate, -1.0f);
}

TEST(ModelContext, VectorSizeResizesNullSignalsAndKeepsNullInputConstant)
{
    TWDSPContext c;
    c.getNullOutput()->data[3] = 7.0f;
    c.setVectorSize(512);
    EXPECT_EQ(c.vectorSize, 512);
    EXPECT_EQ(c.getNullInput()->mask, 0);
    EXPECT_GE(c.getNullInput()->size, 512);
    EXPECT_GE(c.getNullOutput()->size, 512);
    // Resizing clears the null output: the 7 written at index 3 is gone.
    EXPECT_EQ(c.getNullOutput()->data[3], 0.0f);
    EXPECT_EQ(c.getNullInput()->data[0], 0.0f);
    // A negative size is stored as 0.
    c.setVectorSize(-5);
    EXPECT_EQ(c.vectorSize, 0);
}
