/*
 * One writer thread and the test thread pass the integers 0 to 999999 in order through a 1024-slot
 * TWElementRing. Both sides use changing chunk sizes and yield when they make no progress. The
 * reader counts every value that differs from the next expected one instead of stopping, and the
 * ring must end empty.
 */
#include "foundation/TWElementRing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace
{
TEST(ElementRing, TwoThreadsPassAMillionIntegersInOrder)
{
    constexpr int32_t total = 1000000;
    std::vector<int32_t> storage(1024);
    TWElementRing ring;
    ASSERT_EQ(ring.init(sizeof(int32_t), 1024, storage.data()), 0);

    std::thread writer(
        [&ring]
        {
            int32_t next = 0;
            int32_t chunk[100];
            int step = 0;
            while (next < total)
            {
                // Varying chunk sizes so that copies wrap at every offset.
                int n = 1 + (step++ * 37) % 100;
                if (n > total - next)
                    n = total - next;
                for (int i = 0; i < n; ++i)
                    chunk[i] = next + i;
                int done = 0;
                // A write may store only part of the chunk when the ring is nearly full, so the
                // rest is retried from chunk + done.
                while (done < n)
                {
                    const int k = ring.write(chunk + done, n - done);
                    if (k == 0)
                        std::this_thread::yield();
                    done += k;
                }
                next += n;
            }
        });

    int32_t expected = 0;
    int32_t errors = 0;
    int32_t chunk[128];
    int step = 0;
    while (expected < total)
    {
        // Request sizes run from 1 to 128, matching chunk's length; steps 0, 1 and 2 ask for 1, 54
        // and 107.
        const int k = ring.read(chunk, 1 + (step++ * 53) % 128);
        if (k == 0)
            std::this_thread::yield();
        for (int i = 0; i < k; ++i)
            errors += chunk[i] != expected++;
    }
    writer.join();
    EXPECT_EQ(expected, total);
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(ring.readAvailable(), 0);
}
} // namespace
