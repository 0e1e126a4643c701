/*
 * A buffer of floats sized to a power of two and kept on a 64-byte boundary, with block operations
 * that respect a mask. A mask of 0 makes every index read element 0, so the signal stands for one
 * constant value; a nonzero mask reads each element by its index. add, copy and copyFrom set the
 * destination's mask from what they wrote, while fill, scale and multiply leave the mask as it is.
 */
#include "foundation/TWSignal.h"

#include "foundation/TWDSPUtils.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace
{
// Sizes are int32 counts of floats: 2^30 is the largest power of two they hold.
constexpr int maxBits = 30;
} // namespace

TWSignal::TWSignal() { setDims(128); }

TWSignal::TWSignal(int n) { setDims(n); }

TWSignal::TWSignal(int h, int w) { setDims(h, w); }

TWSignal::~TWSignal() { delete[] storage; }

float* TWSignal::allocate(int bits)
{
    if (bits > maxBits)
        return nullptr;
    // The 63 extra floats leave room to move the start up to a 64-byte boundary; a failed
    // allocation leaves storage null rather than throwing.
    const size_t floats = (size_t{1} << bits) + 63;
    try
    {
        storage = new float[floats];
    }
    catch (const std::bad_alloc&)
    {
        storage = nullptr;
    }
    return storage;
}

float* TWSignal::setDims(int n)
{
    delete[] storage;
    storage = nullptr;
    data = nullptr;
    width = n;
    height = 1;
    // A negative width asks for more than maxBits, so allocation fails and the signal is left with
    // every size 0.
    widthBits = n < 0 ? maxBits + 1 : bitsToContain(static_cast<uint32_t>(n));
    heightBits = 0;
    if (allocate(widthBits) == nullptr)
    {
        // Every block operation reads the sizes, so a signal without storage does nothing.
        size = width = height = widthBits = heightBits = 0;
        return nullptr;
    }
    // size is the power of two 2^widthBits, which the block operations use as their bound.
    size = int32_t{1} << widthBits;
    data = alignTo64(storage);
    if ((reinterpret_cast<uintptr_t>(data) & 63) != 0)
        std::printf("TWSignal::setDims: data UNALIGNED at %p \n", static_cast<void*>(data));
    std::memset(data, 0, sizeof(float) * static_cast<size_t>(size));
    return data;
}

float* TWSignal::setDims(int h, int w)
{
    delete[] storage;
    storage = nullptr;
    data = nullptr;
    width = w;
    height = h;
    widthBits = w < 0 ? maxBits + 1 : bitsToContain(static_cast<uint32_t>(w));
    heightBits = h < 0 ? maxBits + 1 : bitsToContain(static_cast<uint32_t>(h));
    if (allocate(widthBits + heightBits) == nullptr)
    {
        size = width = height = widthBits = heightBits = 0;
        return nullptr;
    }
    size = int32_t{1} << (widthBits + heightBits);
    data = alignTo64(storage);
    std::memset(data, 0, sizeof(float) * static_cast<size_t>(size));
    return data;
}

void TWSignal::clear()
{
    if (size > 0)
        std::memset(data, 0, sizeof(float) * static_cast<size_t>(size));
}

void TWSignal::add(const TWSignal& other, int frames)
{
    const int32_t m = std::min({size, other.size, frames});
    if (m <= 0)
        return;
    const int32_t otherMask = other.mask;
    // A per-element destination adds each input element, with a constant input repeating its one
    // value; the result is per element.
    if (mask != 0)
    {
        for (int32_t i = 0; i < m; ++i)
            data[i] += other.data[i & otherMask];
        mask = -1;
    }
    else if (otherMask == 0)
    {
        // Two constants add to a constant.
        data[0] += other.data[0];
    }
    else
    {
        // A constant destination spreads its value under the input's elements and becomes per
        // element.
        const float v = data[0];
        for (int32_t i = 0; i < m; ++i)
            data[i] = v + other.data[i & otherMask];
        mask = -1;
    }
}

void TWSignal::copy(const TWSignal& other, int frames)
{
    if (other.mask != 0)
    {
        const int32_t m = std::min({size, other.size, frames});
        if (m > 0)
            std::memmove(data, other.data, sizeof(float) * static_cast<size_t>(m));
        mask = -1;
    }
    else
    {
        // A constant source copies its one value and makes this signal constant.
        if (size > 0 && other.size > 0)
            data[0] = other.data[0];
        mask = 0;
    }
}

void TWSignal::copyFrom(const float* source, int offset, int n)
{
    // Raw samples are per element, whatever the signal held before.
    mask = -1;
    if (n > size)
        n = size;
    if (n > 0)
        std::memcpy(data, source + offset, sizeof(float) * static_cast<size_t>(n));
}

void TWSignal::copyTo(float* destination, int offset, int n) const
{
    if (n > size)
        n = size;
    if (n > 0)
        std::memcpy(destination + offset, data, sizeof(float) * static_cast<size_t>(n));
}

void TWSignal::fill(float value)
{
    for (int32_t i = 0; i < size; ++i)
        data[i] = value;
}

void TWSignal::scale(float gain)
{
    for (int32_t i = 0; i < size; ++i)
        data[i] *= gain;
}

void TWSignal::multiply(const TWSignal& other)
{
    const int32_t m = size < other.size ? size : other.size;
    for (int32_t i = 0; i < m; ++i)
        data[i] *= other.data[i & other.mask];
}
