/*
 * Four writer threads each try 200000 elements into a 64-slot TWMultiWriterRing, counting refused
 * writes, while the test thread reads until every writer is done and the ring is empty. Each
 * element packs a writer number and a sequence number, and the reader checks that each writer's
 * sequence only rises.
 */
#include "foundation/TWMultiWriterRing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace
{
constexpr int writers = 4;
constexpr int32_t perWriter = 200000;

// Writer in bits 24 and up, sequence below; perWriter stays under 2^24, so the parts never
// overlap. element(2, 5) is 33554437 and decodes back to 2 and 5.
int32_t element(int writer, int32_t sequence) { return writer << 24 | sequence; }
} // namespace

// Four writers and a reader at full speed, the ring often full: each writer's elements come out in its own
// order, and every element is either read once or refused to its writer.
TEST(MultiWriterRing, WritersAtFullSpeedKeepTheirOrderAndLoseOnlyRefusedElements)
{
    static TWMultiWriterRing<int32_t, 64> ring;
    std::atomic<int> running{writers};
    std::vector<int32_t> refused(writers, 0);
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w)
        threads.emplace_back(
            [&, w]
            {
                for (int32_t k = 0; k < perWriter; ++k)
                    refused[static_cast<size_t>(w)] += ring.write(element(w, k)) ? 0 : 1;
                running.fetch_sub(1);
            });

    std::vector<int32_t> next(writers, 0);
    std::vector<int32_t> read(writers, 0);
    int errors = 0;
    int32_t value;
    for (;;)
    {
        // Sampled before the read: if every writer had finished by then, an empty read means
        // nothing more can arrive, while sampling after a failed read could miss an element
        // written just before the last writer finished.
        const bool done = running.load() == 0;
        if (!ring.read(value))
        {
            if (done)
                break;
            std::this_thread::yield();
            continue;
        }
        const int w = value >> 24;
        const int32_t k = value & 0xFFFFFF;
        if (w < 0 || w >= writers || k < next[static_cast<size_t>(w)])
        {
            ++errors;
            continue;
        }
        next[static_cast<size_t>(w)] = k + 1;
        ++read[static_cast<size_t>(w)];
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(errors, 0);
    // A lost element leaves the sum short, and a duplicate would already have counted as an error.
    for (int w = 0; w < writers; ++w)
        EXPECT_EQ(read[static_cast<size_t>(w)] + refused[static_cast<size_t>(w)], perWriter)
            << "writer " << w;
}
