/*
 * Single-threaded checks of TWElementRing over caller-owned storage, where init takes an element
 * size in bytes, a slot count and the storage. The checks cover which counts init accepts, that
 * write and read return how many elements moved, and that a ring holds its full count. They also
 * check that elements land in storage at their position modulo the count, and that writeConstant
 * and flush behave at their limits.
 */
#include "foundation/TWElementRing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
TEST(ElementRing, InitAcceptsOnlyPowerOfTwoCounts)
{
    std::vector<int32_t> storage(1024);
    TWElementRing ring;
    // 1000 is not a power of two; the next three calls are refused with the same -1 for a zero
    // count, a negative count and a zero element size.
    EXPECT_EQ(ring.init(4, 1000, storage.data()), -1);
    EXPECT_EQ(ring.init(4, 0, storage.data()), -1);
    EXPECT_EQ(ring.init(4, -4, storage.data()), -1);
    EXPECT_EQ(ring.init(0, 4, storage.data()), -1);
    // A rejected init leaves a never-initialised ring unusable, not broken.
    int32_t v = 1;
    EXPECT_EQ(ring.write(&v, 1), 0);
    EXPECT_EQ(ring.read(&v, 1), 0);
    EXPECT_EQ(ring.readAvailable(), 0);

    EXPECT_EQ(ring.init(4, 1024, storage.data()), 0);
    EXPECT_EQ(ring.readAvailable(), 0);
    // A count of 1 is 2 to the power 0 and is accepted.
    EXPECT_EQ(ring.init(4, 1, storage.data()), 0);
}

TEST(ElementRing, FullRingTakesNothingMore)
{
    int32_t storage[4];
    TWElementRing ring;
    ASSERT_EQ(ring.init(4, 4, storage), 0);
    const int32_t in[5] = {1, 2, 3, 4, 5};
    // All four slots fill, so capacity equals the count with no slot kept empty; the fifth element
    // is refused.
    EXPECT_EQ(ring.write(in, 5), 4);
    EXPECT_EQ(ring.readAvailable(), 4);
    EXPECT_EQ(ring.write(in, 1), 0);
    EXPECT_EQ(ring.writeConstant(9.0f, 1), 0);
    int32_t out[5] = {};
    EXPECT_EQ(ring.read(out, 5), 4);
    EXPECT_EQ(out[3], 4);
    // Only four elements come back, so out[4] keeps its zero.
    EXPECT_EQ(out[4], 0);
}

TEST(ElementRing, WrapsAroundInOrder)
{
    int32_t storage[4] = {};
    TWElementRing ring;
    ASSERT_EQ(ring.init(4, 4, storage), 0);
    const int32_t first[3] = {1, 2, 3};
    int32_t out[4] = {};
    ASSERT_EQ(ring.write(first, 3), 3);
    ASSERT_EQ(ring.read(out, 3), 3);
    const int32_t second[3] = {10, 11, 12};
    ASSERT_EQ(ring.write(second, 3), 3);
    // After three writes and three reads the next write starts at slot 3 and wraps to slots 0 and
    // 1, so elements are stored straight into the caller's array.
    EXPECT_EQ(storage[3], 10);
    EXPECT_EQ(storage[0], 11);
    EXPECT_EQ(storage[1], 12);
    EXPECT_EQ(ring.read(out, 4), 3);
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(out[1], 11);
    EXPECT_EQ(out[2], 12);
}

TEST(ElementRing, IndicesComeBackToTheStartAfterTwiceTheCapacity)
{
    int32_t storage[4] = {};
    TWElementRing ring;
    ASSERT_EQ(ring.init(4, 4, storage), 0);
    int32_t buf[4] = {};
    for (int round = 0; round < 4; ++round)
    {
        ASSERT_EQ(ring.write(buf, 2), 2);
        ASSERT_EQ(ring.read(buf, 2), 2);
    }
    const int32_t marker = 77;
    // Four rounds of two make eight writes, twice the four slots; the next element lands at
    // storage[0] and exactly one is counted available.
    ASSERT_EQ(ring.write(&marker, 1), 1);
    EXPECT_EQ(storage[0], 77);
    EXPECT_EQ(ring.readAvailable(), 1);
}

TEST(ElementRing, ReadsOnlyWhatIsThere)
{
    int16_t storage[8];
    TWElementRing ring;
    ASSERT_EQ(ring.init(2, 8, storage), 0);
    const int16_t in[2] = {5, 6};
    ring.write(in, 2);
    int16_t out[10];
    for (int16_t& o : out)
        o = -1;
    // Only the two stored elements are copied; out[2] onward keep -1, and the second read on an
    // empty ring returns 0 and leaves out alone.
    EXPECT_EQ(ring.read(out, 10), 2);
    EXPECT_EQ(out[0], 5);
    EXPECT_EQ(out[1], 6);
    EXPECT_EQ(out[2], -1);
    EXPECT_EQ(ring.read(out, 10), 0);
    EXPECT_EQ(out[0], 5);
}

TEST(ElementRing, MultiByteElementsAndConstantsAndFlush)
{
    struct Event
    {
        uint8_t bytes[4];
    };
    Event storage[4];
    TWElementRing ring;
    ASSERT_EQ(ring.init(sizeof(Event), 4, storage), 0);
    const Event e = {{1, 2, 3, 4}};
    ASSERT_EQ(ring.write(&e, 1), 1);
    // e already holds one slot, so only three of the ten constants fit.
    EXPECT_EQ(ring.writeConstant(0.5f, 10), 3);
    float out[4];
    // Each 4-byte element reads back as one float; out[0] holds e's bytes, out[1] to out[3] the
    // constant.
    ASSERT_EQ(ring.read(out, 4), 4);
    EXPECT_EQ(out[1], 0.5f);
    EXPECT_EQ(out[3], 0.5f);

    ring.write(&e, 1);
    ring.flush();
    EXPECT_EQ(ring.readAvailable(), 0);

    // Constants go in 4-byte words only.
    double wide[4];
    TWElementRing wideRing;
    ASSERT_EQ(wideRing.init(sizeof(double), 4, wide), 0);
    EXPECT_EQ(wideRing.writeConstant(1.0f, 2), 0);
    EXPECT_EQ(wideRing.readAvailable(), 0);
}
} // namespace
