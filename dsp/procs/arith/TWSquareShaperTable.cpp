/*
 * Builds the shared table once: the Chebyshev coefficient matrix comes first, then each curve's
 * power-series coefficients are summed from it, sampled at 64 points and rescaled into the curves.
 */
#include "dsp/procs/arith/TWSquareShaperTable.h"

const TWSquareShaperTable& TWSquareShaperTable::get()
{
    // A function-local static, built on the first call; the language guards its initialisation
    // against concurrent first calls.
    static const TWSquareShaperTable table;
    return table;
}

TWSquareShaperTable::TWSquareShaperTable() noexcept
{
    // T0 = 1, T1 = x, T(n) = 2x T(n-1) - T(n-2).
    matrix[0][0] = 1.0;
    matrix[1][1] = 1.0;
    for (int n = 2; n < matrixSize; ++n)
    {
        // The constant term gets nothing from 2x T(n-1), only minus the constant of T(n-2).
        matrix[n][0] = -matrix[n - 2][0];
        for (int j = 1; j <= n; ++j)
        {
            // Shifting from index j-1 to j is the multiplication by x; the addition doubles.
            const double twice = matrix[n - 1][j - 1] + matrix[n - 1][j - 1];
            matrix[n][j] = twice - matrix[n - 2][j];
        }
    }

    // Square-wave cosine series: +1/n for n = 1 mod 4, -1/n for n = 3 mod 4, nothing for even n.
    double weight[matrixSize] = {};
    for (int n = 1; n < matrixSize; n += 2)
        weight[n] = (n % 4 == 1 ? 1.0 : -1.0) / n;

    // Spacing of the 64 samples: i = 0 gives x = -1 and i = 63 gives x = 1.
    const double h = 2.0 / 63.0;
    for (int r = 0; r < numCurves - 1; ++r)
    {
        // The even top term has weight 0, so curve r holds odd harmonics through 2r+1; for r = 0
        // only T1 counts, giving the line x.
        const int degree = 2 * r + 2;
        double a[matrixSize] = {};
        for (int k = 0; k <= degree; ++k)
            for (int j = 0; j <= k; ++j)
            {
                const double term = matrix[k][j] * weight[k];
                a[j] = term + a[j];
            }

        double v[curveLength];
        for (int i = 0; i < curveLength; ++i)
        {
            const double x = i * h - 1.0;
            double sum = a[0];
            double p = x;
            for (int b = 1; b <= degree; ++b) // a plain power sum in ascending order, not Horner
            {
                sum = sum + p * a[b];
                p = p * x;
            }
            v[i] = sum;
        }
        double lo = v[0];
        double hi = v[0];
        for (int i = 1; i < curveLength; ++i)
        {
            lo = v[i] < lo ? v[i] : lo;
            hi = v[i] > hi ? v[i] : hi;
        }
        // Maps lo to -1 and hi to 1: at v = lo, lo*s - (lo*s + 1) = -1.
        const double s = 2.0 / (hi - lo);
        const double o = lo * s + 1.0;
        for (int i = 0; i < curveLength; ++i)
            curves[r][i] = static_cast<float>(v[i] * s - o);
    }
    for (int i = 0; i < curveLength; ++i)
        curves[numCurves - 1][i] = curves[numCurves - 2][i];
}
