#pragma once

#include <cstdint>

// A block of floats of one row (or rows of columns), stored in power-of-two sizes, data aligned to
// 64 bytes. A constant signal (mask 0) holds its one value in element 0; readers take element
// (i & mask) and never ask which kind they have.
class TWSignal
{
public:
    TWSignal();
    explicit TWSignal(int n);
    TWSignal(int height, int width);
    ~TWSignal();
    TWSignal(const TWSignal&) = delete;
    TWSignal& operator=(const TWSignal&) = delete;

    // One row of n samples, zeroed; returns data, or null (and every size 0) when the storage
    // cannot be had. Mask and rate are kept.
    float* setDims(int n);
    // height rows of width columns; rows are 2^widthBits floats apart.
    float* setDims(int height, int width);

    void clear();
    // this += other, over the first frames only; past them this keeps what it held.
    void add(const TWSignal& other, int frames);
    void add(const TWSignal& other) { add(other, size); }
    // this := other, over the first frames only; a constant other makes this constant.
    void copy(const TWSignal& other, int frames);
    void copy(const TWSignal& other) { copy(other, size); }
    // mask := -1, then n floats from source[offset] on into data.
    void copyFrom(const float* source, int offset, int n);
    void copyTo(float* destination, int offset, int n) const;

    void fill(float value);
    void scale(float gain);
    void multiply(const TWSignal& other);

    float* storage = nullptr; // as allocated: size + 63 floats
    float* data = nullptr;    // storage rounded up to 64 bytes
    int32_t mask = -1;        // -1 normal, 0 constant
    int32_t size = 0;
    int32_t height = 0;
    int32_t width = 0;
    int32_t heightBits = 0;
    int32_t widthBits = 0;
    int32_t rate = 0; // kept for the users; the signal never reads it

private:
    float* allocate(int bits);
};
