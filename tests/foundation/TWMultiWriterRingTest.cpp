#include "foundation/TWMultiWriterRing.h"

#include <gtest/gtest.h>

#include <cstdint>

// A full ring stores nothing more; reading makes room again, and elements come out in the order written
// across many laps of the slots.
TEST(MultiWriterRing, FullRingDropsAndReadingMakesRoom)
{
    TWMultiWriterRing<int32_t, 8> ring;
    int32_t value = -1;
    EXPECT_FALSE(ring.read(value));
    EXPECT_EQ(value, -1);

    int32_t written = 0;
    int32_t expected = 0;
    for (int lap = 0; lap < 100; ++lap)
    {
        while (ring.write(written))
            ++written;
        EXPECT_EQ(written - expected, 8) << "lap " << lap;
        EXPECT_FALSE(ring.write(-7)); // still full
        // Read a varying part, so the ring fills again at every offset.
        for (int k = 0; k <= lap % 8; ++k)
        {
            ASSERT_TRUE(ring.read(value));
            ASSERT_EQ(value, expected++);
        }
    }
    while (ring.read(value))
        ASSERT_EQ(value, expected++);
    EXPECT_EQ(expected, written);
}
