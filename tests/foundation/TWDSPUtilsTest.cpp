/*
 * Pins the helpers of TWDSPUtils to tables of inputs and expected results: bit counts, integer
 * logarithms, the shared pseudorandom sequence, pointer alignment, linear maps, decibel
 * conversion, phase wrapping and saturating float-to-integer conversion.
 */
#include "foundation/TWDSPUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
TEST(DSPUtils, BitsToContain)
{
    // The result is the bit count needed to hold x - 1, never below 1. For example, 129 gives 8
    // because 128 needs 8 bits, while 128 gives 7.
    const struct
    {
        uint32_t x;
        int bits;
    } cases[] = {{0, 1},
                 {1, 1},
                 {2, 1},
                 {3, 2},
                 {4, 2},
                 {5, 3},
                 {8, 3},
                 {128, 7},
                 {129, 8},
                 {0x80000000u, 31},
                 {0x80000001u, 32},
                 {0xFFFFFFFFu, 32}};
    for (const auto& c : cases)
        EXPECT_EQ(bitsToContain(c.x), c.bits) << c.x;
}

TEST(DSPUtils, Ilog2)
{
    // The result is the floor of log2(x), and 0 gives 0.
    const struct
    {
        uint32_t x;
        int log;
    } cases[] = {{0, 0},  {1, 0},      {2, 1},      {3, 1},           {4, 2},
                 {16, 4}, {65535, 15}, {65536, 16}, {0xFFFFFFFFu, 31}};
    for (const auto& c : cases)
        EXPECT_EQ(ilog2(c.x), c.log) << c.x;
}

TEST(DSPUtils, RandBipolarFollowsTheSharedSequence)
{
    randReset();
    const float first = randBipolar();
    EXPECT_EQ(first, -0.52786422f);
    // seed 0x3C6EF35F -> float bits 0x3F9E3779 (1.2360679) -> * 2 - 3
    uint32_t bits = 0x3F9E3779;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    EXPECT_EQ(first, f * 2.0f - 3.0f);

    // Each draw advances a 32-bit linear congruential seed and puts its top 23 bits into the
    // mantissa of a float in [1, 2). Times 2 minus 3 then maps that float into [-1, 1).
    uint32_t seed = 0x3C6EF35F;
    for (int i = 0; i < 1000; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        bits = (seed >> 9) | 0x3F800000u;
        std::memcpy(&f, &bits, sizeof f);
        const float v = randBipolar();
        ASSERT_EQ(v, f * 2.0f - 3.0f);
        ASSERT_GE(v, -1.0f);
        ASSERT_LT(v, 1.0f);
    }
    // randReset restarts the sequence, so the first draw repeats.
    randReset();
    EXPECT_EQ(randBipolar(), first);
}

TEST(DSPUtils, AlignTo64RoundsUpOnlyWhenNeeded)
{
    // One float past an aligned block is 4 bytes in, so it rounds up to the next 64-byte boundary
    // 16 floats on. Aligned pointers come back unchanged.
    alignas(64) static float block[64];
    EXPECT_EQ(alignTo64(block), block);
    EXPECT_EQ(alignTo64(block + 1), block + 16);
    EXPECT_EQ(alignTo64(block + 16), block + 16);
}

TEST(DSPUtils, LinearMapAndDecibels)
{
    // Mapping 0..10 onto 100..200 gives slope 10 and offset 100. The second pair maps 3 onto -1.
    const float m = linearMapSlope(0.0f, 10.0f, 100.0f, 200.0f);
    const float k = linearMapOffset(0.0f, 10.0f, 100.0f, 200.0f);
    EXPECT_EQ(m, 10.0f);
    EXPECT_EQ(k, 100.0f);
    EXPECT_FLOAT_EQ(linearMapSlope(1.0f, 3.0f, 5.0f, -1.0f) * 3.0f + linearMapOffset(1.0f, 3.0f, 5.0f, -1.0f),
                    -1.0f);
    EXPECT_EQ(dBToAmp(-120.0f), 0.000001f);
    EXPECT_EQ(dBToAmp(0.0f), 1.0f);
    EXPECT_FLOAT_EQ(dBToAmp(20.0f), 10.0f);
    EXPECT_FLOAT_EQ(ampToDB(0.1f), -20.0f);
    // Phases wrap by whole turns, so 2.5π and -1.5π both give 0.5π. An infinite phase stays
    // infinite.
    EXPECT_FLOAT_EQ(wrapPhase(2.5f * pi), 0.5f * pi);
    EXPECT_FLOAT_EQ(wrapPhase(-1.5f * pi), 0.5f * pi);
    EXPECT_TRUE(std::isinf(wrapPhase(std::numeric_limits<float>::infinity())));
    EXPECT_EQ(twoPi, 2.0f * pi);
    EXPECT_EQ(minGain, 0.00001f);
    // Checks the exact float bits of minGain as well as equality with its literal.
    uint32_t bits;
    std::memcpy(&bits, &minGain, sizeof bits);
    EXPECT_EQ(bits, 0x3727C5ACu);
}

TEST(DSPUtils, SaturatingConversionsAreDefinedForEveryInput)
{
    // Conversions truncate toward zero, turn NaN into 0, clamp negatives to 0 for unsigned and
    // clamp values past the range to its bounds. The float and double overloads must agree on
    // every case.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        float x;
        int32_t i;
        uint32_t u;
    } cases[] = {
        {0.0f, 0, 0},
        {3.9f, 3, 3},
        {-3.9f, -3, 0},
        {nan, 0, 0},
        {inf, INT32_MAX, UINT32_MAX},
        {-inf, INT32_MIN, 0},
        {2147483648.0f, INT32_MAX, 2147483648u},
        {-2147483648.0f, INT32_MIN, 0},
        {4294967296.0f, INT32_MAX, UINT32_MAX},
        {1e30f, INT32_MAX, UINT32_MAX},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(toI32Sat(c.x), c.i) << c.x;
        EXPECT_EQ(toU32Sat(c.x), c.u) << c.x;
        EXPECT_EQ(toI32Sat(static_cast<double>(c.x)), c.i) << c.x;
        EXPECT_EQ(toU32Sat(static_cast<double>(c.x)), c.u) << c.x;
    }
    // The largest uint32 is exact in a double and maps to itself, and 4294967294.5 truncates to
    // 4294967294.
    EXPECT_EQ(toU32Sat(4294967295.0), UINT32_MAX);
    EXPECT_EQ(toU32Sat(4294967294.5), 4294967294u);
}
} // namespace
