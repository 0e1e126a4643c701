#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define TW_FAST_EXP2_SSE2 1
#endif

// 2^x on four lanes: the exponent field built from the integer part, a cubic for the fraction.
// Within 7.5e-5 (relative) of 2^x from -125 up to 128; below -126 it gives +0, and from 128 up
// (NaN included) +inf. Every step is one rounded single-precision operation, the same on every lane,
// so a lane's result does not depend on its neighbours.
namespace twfastexp2
{
constexpr float upper = 129.0f;
constexpr float lower = -126.99999f;              // 0xC2FDFFFF
constexpr float c0 = 0.999925196170806884765625f; // 0x3F7FFB19
constexpr float c1 = 0.69583356f;                 // 0x3F322226
constexpr float c2 = 0.22606716f;                 // 0x3E677E26
constexpr float c3 = 0.07802452f;                 // 0x3D9FCB52
} // namespace twfastexp2

// y[0..3] := 2^x[0..3]; both pointers 16-byte aligned.
inline void fastExp2x4(const float* x, float* y)
{
    using namespace twfastexp2;
#if TW_FAST_EXP2_SSE2
    __m128 v = _mm_load_ps(x);
    v = _mm_min_ps(v, _mm_set1_ps(upper)); // a NaN lane takes the bound (second operand)
    v = _mm_max_ps(v, _mm_set1_ps(lower));
    const __m128 t = _mm_sub_ps(v, _mm_set1_ps(0.5f));
    const __m128i n = _mm_cvtps_epi32(t); // nearest, ties to even
    const __m128 f = _mm_sub_ps(v, _mm_cvtepi32_ps(n));
    const __m128 s = _mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(n, _mm_set1_epi32(127)), 23));
    __m128 p = _mm_add_ps(_mm_mul_ps(f, _mm_set1_ps(c3)), _mm_set1_ps(c2));
    p = _mm_add_ps(_mm_mul_ps(p, f), _mm_set1_ps(c1));
    p = _mm_add_ps(_mm_mul_ps(p, f), _mm_set1_ps(c0));
    _mm_store_ps(y, _mm_mul_ps(p, s));
#else
    for (int k = 0; k < 4; ++k)
    {
        float v = x[k] < upper ? x[k] : upper;
        v = v > lower ? v : lower;
        const float t = v - 0.5f;
        const int32_t n = static_cast<int32_t>(std::nearbyint(t)); // default rounding: ties to even
        const float f = v - static_cast<float>(n);
        const uint32_t bits = static_cast<uint32_t>(n + 127) << 23;
        float s;
        std::memcpy(&s, &bits, sizeof s);
        float p = f * c3 + c2;
        p = p * f + c1;
        p = p * f + c0;
        y[k] = p * s;
    }
#endif
}

// y[i] := 2^x[i & mask] for i below frames, four frames at a time; the frames after the last whole
// group go through the same lanes, so every frame is written. A constant x (mask 0) is spread over
// the lanes. Both arrays 16-byte aligned.
inline void fastExp2Block(const float* x, int32_t mask, float* y, int frames)
{
    if (frames <= 0)
        return;
    alignas(16) float in[4];
    alignas(16) float out[4];
    if (mask == 0)
    {
        in[0] = in[1] = in[2] = in[3] = x[0];
        fastExp2x4(in, out);
        for (int i = 0; i < frames; ++i)
            y[i] = out[0];
        return;
    }
    const int whole = frames & ~3;
    for (int i = 0; i < whole; i += 4)
        fastExp2x4(x + i, y + i);
    const int rest = frames - whole;
    if (rest <= 0)
        return;
    for (int k = 0; k < 4; ++k)
        in[k] = k < rest ? x[whole + k] : 0.0f;
    fastExp2x4(in, out);
    for (int k = 0; k < rest; ++k)
        y[whole + k] = out[k];
}
