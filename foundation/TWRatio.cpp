/*
 * Reduces and multiplies unsigned fractions, builds the fixed list of simple ratios, and finds the
 * list entry nearest a float. Products cancel a shared factor before multiplying when one
 * numerator equals the other denominator, and come back reduced.
 */
#include "foundation/TWRatio.h"

#include <cmath>

namespace
{
// Greatest common divisor; the other value when one of them is 0. Remainders give the same result
// as repeated subtraction without its billions of steps for values like 1 and 2^32 - 1.
uint32_t greatestCommonDivisor(uint32_t a, uint32_t b)
{
    // Example: (12, 18) becomes (18, 12), then (12, 6), then (6, 0), giving 6.
    while (b != 0)
    {
        const uint32_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}
} // namespace

void TWRatio::reduce()
{
    // Equal terms give 1/1 at once, including 0/0, whose divisor would otherwise be 0.
    if (numerator == denominator)
    {
        numerator = denominator = 1;
        return;
    }
    const uint32_t g = greatestCommonDivisor(numerator, denominator);
    if (g != 1)
    {
        numerator /= g;
        denominator /= g;
    }
}

float operator*(float x, const TWRatio& r)
{
    return x * static_cast<float>(r.numerator) / static_cast<float>(r.denominator);
}

TWRatio operator*(const TWRatio& a, const TWRatio& b)
{
    TWRatio result;
    // Cross-cancelling comes first: 3/2 times 2/5 gives 3/5 here without forming 6/10.
    if (a.numerator == b.denominator)
        result.set(b.numerator, a.denominator);
    else if (b.numerator == a.denominator)
        result.set(a.numerator, b.denominator);
    else
    {
        result.set(a.numerator * b.numerator, a.denominator * b.denominator);
        result.reduce();
    }
    result.reduce();
    return result;
}

std::ostream& operator<<(std::ostream& out, const TWRatio& r)
{
    return out << r.numerator << "/" << r.denominator;
}

std::vector<TWRatio> makeCommonRatios()
{
    std::vector<TWRatio> list;
    list.emplace_back(0, 1);
    list.emplace_back(1, 1);
    for (uint32_t i = 1; i <= 11; ++i)
    {
        for (uint32_t j = 2; j <= 11; ++j)
        {
            // Only coprime pairs are listed, so each value appears once in lowest terms: 2/4 is
            // skipped because 1/2 is already in the list.
            if (greatestCommonDivisor(i, j) == 1)
            {
                list.emplace_back(i, j);
                list.emplace_back(j, i);
            }
        }
    }
    for (uint32_t v : {12u, 14u, 15u, 16u, 20u, 25u, 32u, 36u, 42u, 50u, 64u, 100u, 128u, 256u, 512u, 1024u})
    {
        list.emplace_back(1, v);
        list.emplace_back(v, 1);
    }
    return list;
}

const std::vector<TWRatio> commonRatios = makeCommonRatios();

TWRatio findClosestRatio(const std::vector<TWRatio>& list, float x)
{
    TWRatio result(1, 1);
    // An x farther than 16384 from every entry returns 1/1.
    double best = 16384.0;
    for (const TWRatio& r : list)
    {
        if (r.denominator == 0)
            continue;
        const double distance =
            std::fabs(static_cast<double>(x) - static_cast<double>(r.numerator) / r.denominator);
        if (distance < best)
        {
            result = r;
            best = distance;
        }
        // Stops early at an entry within 0.00001 of x.
        if (distance < 0.00001)
            break;
    }
    return result;
}
