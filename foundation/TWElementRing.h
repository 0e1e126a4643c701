#pragma once

#include <atomic>
#include <cstdint>

// A lock-free FIFO of fixed-size elements over storage the user owns, for one reader thread and one
// writer thread. The capacity is a power of two; indices run over twice the capacity so that full
// and empty differ.
class TWElementRing
{
public:
    TWElementRing() = default;
    TWElementRing(const TWElementRing&) = delete;
    TWElementRing& operator=(const TWElementRing&) = delete;

    // data must hold elementCount * elementSize bytes. Returns -1 (ring unchanged) unless the count is
    // a power of two from 1 to 2^29 and the element size is positive; else 0 with the ring empty.
    int init(int elementSize, int elementCount, void* data);
    // Empties the ring; not safe while the other side works.
    void flush();

    int readAvailable() const;
    // Copy up to n elements out / in; return the number copied.
    int read(void* destination, int n);
    int write(const void* source, int n);
    // Stores the 4-byte value into up to n slots; needs 4-byte elements (else writes nothing).
    int writeConstant(float value, int n);

    int getElementCount() const { return elementCount; }
    int getElementSize() const { return elementSize; }

private:
    int32_t elementCount = 0;
    std::atomic<int32_t> writeIndex{0};
    std::atomic<int32_t> readIndex{0};
    int32_t bigMask = 0;
    int32_t smallMask = -1;
    int32_t elementSize = 0;
    uint8_t* data = nullptr;
};
