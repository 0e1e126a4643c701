/*
 * Checks TWSignal, a float block whose data starts 64-byte aligned inside its storage. Each
 * dimension's size rounds up to a power of two, and the signal carries a mask and a rate. setDims
 * rounds the sizes and zeroes the data. add, copy and clear respect mask 0, a constant signal
 * whose value is element 0, as against -1 for a normal one. copyFrom and copyTo move blocks to and
 * from caller arrays, and a failed setDims leaves an empty signal that these calls skip.
 */
#include "foundation/TWSignal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
// 64-byte alignment means the low six address bits are zero.
bool isAligned(const float* p) { return (reinterpret_cast<uintptr_t>(p) & 63) == 0; }

// Writes start, start + 1, ... across the whole rounded size, not just the width.
void fillRamp(TWSignal& s, float start)
{
    for (int i = 0; i < s.size; ++i)
        s.data[i] = start + static_cast<float>(i);
}

TEST(Signal, OneRowSizesRoundUpToPowersOfTwoOfAtLeastTwo)
{
    const struct
    {
        int n, size, widthBits;
    } cases[] = {{0, 2, 1}, {1, 2, 1}, {2, 2, 1}, {3, 4, 2}, {128, 128, 7}, {129, 256, 8}, {1000, 1024, 10}};
    for (const auto& c : cases)
    {
        TWSignal s;
        float* data = s.setDims(c.n);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data, s.data);
        EXPECT_EQ(s.size, c.size) << c.n;
        EXPECT_EQ(s.width, c.n);
        EXPECT_EQ(s.height, 1);
        EXPECT_EQ(s.widthBits, c.widthBits);
        EXPECT_EQ(s.heightBits, 0);
        EXPECT_TRUE(isAligned(s.data));
        EXPECT_GE(s.data, s.storage);
        // The aligned start lies less than 16 floats, 64 bytes, past storage.
        EXPECT_LT(s.data, s.storage + 16);
    }
}

TEST(Signal, TwoDimensionalSizesRoundEachDimension)
{
    // Arguments are height then width: height 1 rounds up to 2, so the size is 2 × 128 = 256.
    TWSignal s(1, 128);
    EXPECT_EQ(s.heightBits, 1);
    EXPECT_EQ(s.widthBits, 7);
    EXPECT_EQ(s.size, 256);
    // 48 rounds to 64 and 100 to 128, so the size is 2^(6+7) = 8192.
    ASSERT_NE(s.setDims(48, 100), nullptr);
    EXPECT_EQ(s.height, 48);
    EXPECT_EQ(s.width, 100);
    EXPECT_EQ(s.heightBits, 6);
    EXPECT_EQ(s.widthBits, 7);
    EXPECT_EQ(s.size, 8192);
    EXPECT_TRUE(isAligned(s.data));
}

TEST(Signal, NewSignalIsNormalZeroedAndSetDimsKeepsMaskAndRate)
{
    TWSignal s;
    EXPECT_EQ(s.size, 128);
    EXPECT_EQ(s.mask, -1);
    EXPECT_EQ(s.rate, 0);
    for (int i = 0; i < s.size; ++i)
        ASSERT_EQ(s.data[i], 0.0f);

    fillRamp(s, 1.0f);
    s.mask = 0;
    s.rate = 48000;
    // Resizing zeroes the data but keeps mask and rate.
    s.setDims(64);
    EXPECT_EQ(s.mask, 0);
    EXPECT_EQ(s.rate, 48000);
    for (int i = 0; i < s.size; ++i)
        ASSERT_EQ(s.data[i], 0.0f);
}

TEST(Signal, AddHonoursConstancyOfBothSides)
{
    TWSignal a(8), b(8);
    // constant + constant stays constant, only element 0 written
    a.data[0] = 3.0f;
    a.data[1] = 9.0f;
    a.mask = 0;
    b.data[0] = 2.0f;
    b.mask = 0;
    // Both sides are constant, so only element 0 is summed, 3 + 2 = 5, and data[1] keeps 9.
    a.add(b);
    EXPECT_EQ(a.mask, 0);
    EXPECT_EQ(a.data[0], 5.0f);
    EXPECT_EQ(a.data[1], 9.0f);

    // constant + normal expands
    fillRamp(b, 10.0f);
    b.mask = -1;
    // a becomes normal: its constant 5 plus the ramp 10 to 17 gives 15 + i.
    a.add(b);
    EXPECT_EQ(a.mask, -1);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(a.data[i], 15.0f + static_cast<float>(i));

    // normal + constant adds element 0 everywhere
    b.data[0] = 1.0f;
    b.mask = 0;
    a.add(b);
    EXPECT_EQ(a.mask, -1);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(a.data[i], 16.0f + static_cast<float>(i));
}

TEST(Signal, AddAndCopyStopAtTheSmallerSize)
{
    TWSignal small(4), big(16);
    fillRamp(big, 1.0f);
    // Only the first 4 elements are summed; big.copy(small) likewise writes 4 and leaves big[4] at
    // 5.
    small.add(big);
    EXPECT_EQ(small.data[3], 4.0f);
    fillRamp(small, 100.0f);
    big.copy(small);
    EXPECT_EQ(big.data[3], 103.0f);
    EXPECT_EQ(big.data[4], 5.0f);
}

TEST(Signal, CopyTakesConstancyAlong)
{
    TWSignal dst(8), src(8);
    fillRamp(dst, 1.0f);
    src.data[0] = 7.0f;
    src.data[1] = 8.0f;
    src.mask = 0;
    // A constant source copies only element 0 and makes the destination constant.
    dst.copy(src);
    EXPECT_EQ(dst.mask, 0);
    EXPECT_EQ(dst.data[0], 7.0f);
    EXPECT_EQ(dst.data[1], 2.0f);

    src.mask = -1;
    dst.copy(src);
    EXPECT_EQ(dst.mask, -1);
    EXPECT_EQ(dst.data[1], 8.0f);
}

TEST(Signal, ClearKeepsTheMask)
{
    TWSignal s(8);
    fillRamp(s, 1.0f);
    s.mask = 0;
    s.clear();
    EXPECT_EQ(s.mask, 0);
    for (int i = 0; i < s.size; ++i)
        EXPECT_EQ(s.data[i], 0.0f);
}

TEST(Signal, CopyFromAndCopyToMoveBlocksAtAnOffset)
{
    std::vector<float> host(300);
    for (size_t i = 0; i < host.size(); ++i)
        host[i] = static_cast<float>(i);
    TWSignal s(128);
    s.mask = 0;
    // Reads host[256] to host[299] into data[0] to data[43] and marks the signal normal; data[44]
    // stays zero.
    s.copyFrom(host.data(), 256, 44);
    EXPECT_EQ(s.mask, -1);
    EXPECT_EQ(s.data[0], 256.0f);
    EXPECT_EQ(s.data[43], 299.0f);
    EXPECT_EQ(s.data[44], 0.0f);

    std::vector<float> out(300, -1.0f);
    // Writes data[0] to data[43] to out[100] to out[143]; the neighbours keep -1.
    s.copyTo(out.data(), 100, 44);
    EXPECT_EQ(out[99], -1.0f);
    EXPECT_EQ(out[100], 256.0f);
    EXPECT_EQ(out[143], 299.0f);
    EXPECT_EQ(out[144], -1.0f);

    // Never beyond the signal's own storage.
    s.copyFrom(host.data(), 0, 300);
    EXPECT_EQ(s.data[127], 127.0f);
    std::vector<float> fresh(300, -1.0f);
    s.copyTo(fresh.data(), 0, 300);
    EXPECT_EQ(fresh[127], 127.0f);
    EXPECT_EQ(fresh[128], -1.0f);
}

TEST(Signal, FailedSetDimsLeavesAnEmptySignalThatIgnoresBlockOperations)
{
    for (int n : {-1, 0x7FFFFFFF})
    {
        TWSignal s;
        // Both a negative count and the largest int make setDims return nullptr.
        EXPECT_EQ(s.setDims(n), nullptr);
        EXPECT_EQ(s.data, nullptr);
        EXPECT_EQ(s.storage, nullptr);
        EXPECT_EQ(s.size, 0);
        EXPECT_EQ(s.width, 0);
        TWSignal other(8);
        float host[8] = {};
        s.clear();
        s.add(other);
        s.copy(other);
        s.copyFrom(host, 0, 8);
        s.copyTo(host, 0, 8);
        other.add(s);
        other.copy(s);
        EXPECT_EQ(other.size, 8);
        // The signal recovers with a later valid setDims.
        ASSERT_NE(s.setDims(16), nullptr);
        EXPECT_EQ(s.size, 16);
    }
    TWSignal s;
    EXPECT_EQ(s.setDims(-3, 4), nullptr);
    EXPECT_EQ(s.size, 0);
}
} // namespace
