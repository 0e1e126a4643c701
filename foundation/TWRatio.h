#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

// An exact fraction of two unsigned integers. set and the constructor store their values as given;
// products come back reduced.
class TWRatio
{
public:
    TWRatio() = default;
    TWRatio(uint32_t n, uint32_t d) : numerator(n), denominator(d) {}

    void set(uint32_t n, uint32_t d)
    {
        numerator = n;
        denominator = d;
    }
    void reduce();

    bool operator==(const TWRatio& other) const
    {
        return numerator == other.numerator && denominator == other.denominator;
    }
    bool operator!=(const TWRatio& other) const { return !(*this == other); }

    uint32_t numerator = 1;
    uint32_t denominator = 1;
};

// x * numerator / denominator in single precision.
float operator*(float x, const TWRatio& r);
// The reduced product.
TWRatio operator*(const TWRatio& a, const TWRatio& b);
std::ostream& operator<<(std::ostream& out, const TWRatio& r);

// The fixed list of simple ratios a container's float "ratio" is matched against.
std::vector<TWRatio> makeCommonRatios();
extern const std::vector<TWRatio> commonRatios;

// The entry closest to x (the first of equally close ones); 1/1 for an empty list.
TWRatio findClosestRatio(const std::vector<TWRatio>& list, float x);
