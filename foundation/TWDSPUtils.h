#pragma once

#include <cmath>
#include <cstdint>

// Constants and small helpers shared by the signal type and the procs. Single precision unless noted.

constexpr float pi = 3.14159274f;
constexpr float twoPi = 6.28318548f;
constexpr float oneOverTwoPi = 0.159154937f;
constexpr float minGain = 0.00001f;

// Bit patterns and coefficients behind randBipolar.
constexpr uint32_t r1 = 0x3F800000; // 1.0f: sign 0, exponent of [1, 2)
constexpr uint32_t r2 = 0x007FFFFF; // the 23 mantissa bits
constexpr uint32_t r3 = 1664525;    // generator multiplier
constexpr uint32_t r4 = 1013904223; // generator increment

// Rounds a pointer up to the next multiple of 64 bytes (unchanged when already aligned).
template <typename T>
inline T* alignTo64(T* p)
{
    return reinterpret_cast<T*>((reinterpret_cast<uintptr_t>(p) + 63) & ~static_cast<uintptr_t>(63));
}

// The smallest n >= 1 with 2^n >= x; 32 for every x above 2^31.
int bitsToContain(uint32_t x);

// floor(log2 x) for x >= 1; 0 for x = 0.
int ilog2(uint32_t x);

// Slope m and offset k of the map y = m x + k that takes a to c and b to d.
inline float linearMapSlope(float a, float b, float c, float d) { return (d - c) / (b - a); }
inline float linearMapOffset(float a, float b, float c, float d) { return (a * d - b * c) / (a - b); }

// Next value of the one shared pseudo-random sequence, in [-1, 1).
float randBipolar();
// Restarts the shared sequence from seed 0.
void randReset();

// 10^(x/20) and 20 log10(x).
float dBToAmp(float x);
float ampToDB(float x);

// Brings a phase into [-pi, pi] by whole turns.
float wrapPhase(float x);

// Float to integer conversions that stay defined for every input. They truncate toward zero;
// NaN gives 0; values beyond the range give the nearest end of the range (negative values give 0
// for the unsigned forms). Use these wherever a float becomes an index, a count or a length.
inline int32_t toI32Sat(double x)
{
    if (!(x == x))
        return 0;
    if (x <= -2147483648.0)
        return INT32_MIN;
    if (x >= 2147483647.0)
        return INT32_MAX;
    return static_cast<int32_t>(x);
}
inline int32_t toI32Sat(float x) { return toI32Sat(static_cast<double>(x)); }

inline uint32_t toU32Sat(double x)
{
    if (!(x > 0.0))
        return 0;
    if (x >= 4294967295.0)
        return UINT32_MAX;
    return static_cast<uint32_t>(x);
}
inline uint32_t toU32Sat(float x) { return toU32Sat(static_cast<double>(x)); }
