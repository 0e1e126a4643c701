/*
 * Checks TWRatio and the commonRatios table. It covers the table's start, end, size and
 * duplicates, that products come back reduced, and that set keeps its fraction unreduced. Float
 * scaling and printing are also checked, as is findClosestRatio, which maps whole numbers and a
 * few edge values to a listed ratio.
 */
#include "foundation/TWRatio.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace
{
TEST(Ratio, CommonRatiosBeginAndEndAsListed)
{
    // After 0/1 and 1/1 come 1/n and n/1 for n from 2 to 11, then pairs with both numbers at least
    // 2.
    const std::vector<TWRatio> begin = {{0, 1},  {1, 1}, {1, 2}, {2, 1}, {1, 3},  {3, 1},  {1, 4},
                                        {4, 1},  {1, 5}, {5, 1}, {1, 6}, {6, 1},  {1, 7},  {7, 1},
                                        {1, 8},  {8, 1}, {1, 9}, {9, 1}, {1, 10}, {10, 1}, {1, 11},
                                        {11, 1}, {2, 3}, {3, 2}, {2, 5}, {5, 2}};
    ASSERT_GT(commonRatios.size(), begin.size());
    for (size_t i = 0; i < begin.size(); ++i)
        EXPECT_EQ(commonRatios[i], begin[i]) << i;

    const std::vector<TWRatio> end = {{1, 256}, {256, 1}, {1, 512}, {512, 1}, {1, 1024}, {1024, 1}};
    for (size_t i = 0; i < end.size(); ++i)
        EXPECT_EQ(commonRatios[commonRatios.size() - end.size() + i], end[i]);
    EXPECT_EQ(commonRatios.size(), 178u);

    // Pairs of numbers both at least 2 stand twice; 1/1 once.
    int twoThirds = 0, ones = 0;
    for (const TWRatio& r : commonRatios)
    {
        twoThirds += r == TWRatio(2, 3);
        ones += r == TWRatio(1, 1);
    }
    EXPECT_EQ(twoThirds, 2);
    EXPECT_EQ(ones, 1);
}

TEST(Ratio, ProductsAreReduced)
{
    const struct
    {
        TWRatio a, b, product;
    } cases[] = {
        {{128, 1}, {1, 2}, {64, 1}},
        {{2, 3}, {3, 2}, {1, 1}},
        {{0, 1}, {5, 7}, {0, 1}},
        {{4, 6}, {3, 8}, {1, 4}},
        {{0, 0}, {1, 1}, {1, 1}},
        {{6, 1}, {1, 4}, {3, 2}},
        {{1, 0xFFFFFFFF}, {1, 1}, {1, 0xFFFFFFFF}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.a * c.b, c.product) << c.a << " x " << c.b;
}

TEST(Ratio, SetStoresUnreducedAndFloatProductScales)
{
    TWRatio r;
    r.set(2, 4);
    EXPECT_EQ(r.numerator, 2u);
    EXPECT_EQ(r.denominator, 4u);
    // Equality compares numerator and denominator as stored, so 2/4 differs from 1/2 until reduce
    // is called.
    EXPECT_NE(r, TWRatio(1, 2));
    r.reduce();
    EXPECT_EQ(r, TWRatio(1, 2));
    EXPECT_EQ(44100.0f * TWRatio(2, 1), 88200.0f);
    EXPECT_EQ(3.0f * TWRatio(1, 3), 1.0f);
    std::ostringstream out;
    out << TWRatio(3, 2);
    EXPECT_EQ(out.str(), "3/2");
}

TEST(Ratio, FindClosestGivesWholeNumbersBack)
{
    const int wholes[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,   10,  11,  12,  14,  15,
                          16, 20, 25, 32, 36, 42, 50, 64, 100, 128, 256, 512, 1024};
    for (int x : wholes)
        EXPECT_EQ(findClosestRatio(commonRatios, static_cast<float>(x)),
                  TWRatio(static_cast<uint32_t>(x), 1));
    EXPECT_EQ(findClosestRatio(commonRatios, 0.5f), TWRatio(1, 2));
    EXPECT_EQ(findClosestRatio(commonRatios, 0.0f), TWRatio(0, 1));
    // An empty list gives 1/1.
    EXPECT_EQ(findClosestRatio({}, 3.0f), TWRatio(1, 1));
    // Equally close: the first in list order wins.
    EXPECT_EQ(findClosestRatio({{1, 1}, {3, 1}}, 2.0f), TWRatio(1, 1));
}
} // namespace
