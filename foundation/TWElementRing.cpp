/*
 * A single-reader, single-writer ring of fixed-size elements over bytes the caller owns, with two
 * indices that count from 0 to 2 * count - 1. Only the writer moves writeIndex and only the reader
 * moves readIndex. Each side reads the other's index, copies its bytes, takes a full fence and
 * only then publishes its own new index, so the other side never sees an index ahead of the bytes
 * behind it. init must come before any read or write, and flush may run only while neither side is
 * working.
 */
#include "foundation/TWElementRing.h"

#include <cstring>

namespace
{
// The full barrier each side takes before it reads the indices and between copying the elements
// and publishing its new index.
inline void fullBarrier() { std::atomic_thread_fence(std::memory_order_seq_cst); }
} // namespace

int TWElementRing::init(int size, int count, void* storage)
{
    // The masks below need a power of two, and 2^29 is the largest count whose doubled index
    // range, 2^30, still fits an int32 mask.
    if (count < 1 || count > (1 << 29) || (count & (count - 1)) != 0 || size < 1)
        return -1;
    elementCount = count;
    bigMask = 2 * count - 1;
    smallMask = count - 1;
    elementSize = size;
    data = static_cast<uint8_t*>(storage);
    readIndex.store(0, std::memory_order_relaxed);
    writeIndex.store(0, std::memory_order_relaxed);
    fullBarrier();
    return 0;
}

void TWElementRing::flush()
{
    readIndex.store(0, std::memory_order_relaxed);
    writeIndex.store(0, std::memory_order_relaxed);
    fullBarrier();
}

int TWElementRing::readAvailable() const
{
    fullBarrier();
    return (writeIndex.load(std::memory_order_acquire) - readIndex.load(std::memory_order_relaxed)) & bigMask;
}

int TWElementRing::read(void* destination, int n)
{
    fullBarrier();
    const int32_t r = readIndex.load(std::memory_order_relaxed);
    // Example with count 8 (bigMask 15): write at 3 and read at 14 give (3 - 14) & 15 = 5 elements
    // waiting, starting at slot 14 & 7 = 6.
    const int32_t available = (writeIndex.load(std::memory_order_acquire) - r) & bigMask;
    const int32_t k = n < available ? (n > 0 ? n : 0) : available;
    if (k == 0)
        return 0;
    const int32_t s = r & smallMask;
    uint8_t* out = static_cast<uint8_t*>(destination);
    const size_t bytes = static_cast<size_t>(elementSize);
    // Those 5 elements from slot 6 run past the end: 2 come from slots 6 and 7, then 3 from slot
    // 0.
    if (s + k > elementCount)
    {
        const int32_t first = elementCount - s;
        std::memcpy(out, data + static_cast<size_t>(s) * bytes, static_cast<size_t>(first) * bytes);
        std::memcpy(out + static_cast<size_t>(first) * bytes, data, static_cast<size_t>(k - first) * bytes);
    }
    else
    {
        std::memcpy(out, data + static_cast<size_t>(s) * bytes, static_cast<size_t>(k) * bytes);
    }
    fullBarrier();
    readIndex.store((r + k) & bigMask, std::memory_order_release);
    return k;
}

int TWElementRing::write(const void* source, int n)
{
    fullBarrier();
    const int32_t w = writeIndex.load(std::memory_order_relaxed);
    // Full is an index difference of exactly count, which the doubled range keeps apart from
    // empty, a difference of 0; a negative n copies nothing.
    const int32_t writable = elementCount - ((w - readIndex.load(std::memory_order_acquire)) & bigMask);
    const int32_t k = n < writable ? (n > 0 ? n : 0) : writable;
    if (k == 0)
        return 0;
    const int32_t s = w & smallMask;
    const uint8_t* in = static_cast<const uint8_t*>(source);
    const size_t bytes = static_cast<size_t>(elementSize);
    if (s + k > elementCount)
    {
        const int32_t first = elementCount - s;
        std::memcpy(data + static_cast<size_t>(s) * bytes, in, static_cast<size_t>(first) * bytes);
        std::memcpy(data, in + static_cast<size_t>(first) * bytes, static_cast<size_t>(k - first) * bytes);
    }
    else
    {
        std::memcpy(data + static_cast<size_t>(s) * bytes, in, static_cast<size_t>(k) * bytes);
    }
    fullBarrier();
    writeIndex.store((w + k) & bigMask, std::memory_order_release);
    return k;
}

int TWElementRing::writeConstant(float value, int n)
{
    if (elementSize != 4)
        return 0;
    fullBarrier();
    const int32_t w = writeIndex.load(std::memory_order_relaxed);
    const int32_t writable = elementCount - ((w - readIndex.load(std::memory_order_acquire)) & bigMask);
    const int32_t k = n < writable ? (n > 0 ? n : 0) : writable;
    if (k == 0)
        return 0;
    // Each slot index is masked on its own, so a run that wraps needs no split.
    for (int32_t i = 0; i < k; ++i)
        std::memcpy(data + static_cast<size_t>((w + i) & smallMask) * 4, &value, 4);
    fullBarrier();
    writeIndex.store((w + k) & bigMask, std::memory_order_release);
    return k;
}
