#pragma once

// The transfer curves shared by every square shaper: curve r is the square wave's cosine series
// through harmonic 2r + 1, written as a polynomial in x through Chebyshev polynomials, sampled at
// 64 points over -1..1 and scaled so that its smallest and largest samples are exactly -1 and 1.
// Curve 0 is the straight line; curve 23 repeats curve 22 as the upper neighbour in a crossfade.
class TWSquareShaperTable
{
public:
    static constexpr int numCurves = 24;
    static constexpr int curveLength = 64;
    static constexpr int matrixSize = 49; // Chebyshev polynomials T0 .. T48

    // The single table, built on the first call (all storage is inside the object: nothing to fail).
    static const TWSquareShaperTable& get();

    const float* curve(int r) const { return curves[r]; }
    // Coefficient of x^j in T_n.
    double chebyshev(int n, int j) const { return matrix[n][j]; }

private:
    TWSquareShaperTable() noexcept;

    double matrix[matrixSize][matrixSize] = {};
    float curves[numCurves][curveLength] = {};
};
