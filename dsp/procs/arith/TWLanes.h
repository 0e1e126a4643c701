/*
 * Wraps four floats so the same arithmetic compiles to one SSE instruction per operation, or to
 * four scalar steps with the same per-lane results. load and store need 16-byte aligned pointers
 * in the SSE build.
 */
#pragma once

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#define TW_LANES_SSE 1
#endif

// Four single-precision lanes with aligned 16-byte loads and stores: SSE where the target has it,
// otherwise four scalar operations with the same per-lane results.
struct TWLanes
{
#if TW_LANES_SSE
    // One SSE register holds all four lanes.
    __m128 v;

    static TWLanes load(const float* p) { return {_mm_load_ps(p)}; }
    static TWLanes spread(float x) { return {_mm_set1_ps(x)}; }
    void store(float* p) const { _mm_store_ps(p, v); }
    friend TWLanes operator+(TWLanes a, TWLanes b) { return {_mm_add_ps(a.v, b.v)}; }
    friend TWLanes operator*(TWLanes a, TWLanes b) { return {_mm_mul_ps(a.v, b.v)}; }
    // Each lane divides on its own, so a zero divisor affects only that lane.
    friend TWLanes operator/(TWLanes a, TWLanes b) { return {_mm_div_ps(a.v, b.v)}; }
#else
    // Without SSE the four lanes live in a plain array, filled by aggregate braces in each
    // operation.
    float v[4];

    static TWLanes load(const float* p) { return {{p[0], p[1], p[2], p[3]}}; }
    static TWLanes spread(float x) { return {{x, x, x, x}}; }
    void store(float* p) const
    {
        for (int k = 0; k < 4; ++k)
            p[k] = v[k];
    }
    friend TWLanes operator+(TWLanes a, TWLanes b)
    {
        return {{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3]}};
    }
    friend TWLanes operator*(TWLanes a, TWLanes b)
    {
        return {{a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3]}};
    }
    friend TWLanes operator/(TWLanes a, TWLanes b)
    {
        return {{a.v[0] / b.v[0], a.v[1] / b.v[1], a.v[2] / b.v[2], a.v[3] / b.v[3]}};
    }
#endif
};
