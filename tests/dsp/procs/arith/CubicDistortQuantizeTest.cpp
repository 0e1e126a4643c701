// cubic_distort and quantize.
#include "tests/dsp/procs/ProcHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using twtest::ProcHarness;

namespace
{
const float inf = std::numeric_limits<float>::infinity();
} // namespace

TEST(CubicDistort, CaseTableAndVaryingAmount)
{
    struct Case
    {
        float x, d, expected;
    };
    // The table fits x + d(x − x³)/2 with no clamp: x 0.5 and d 1 give 0.5 + 0.375/2 = 0.6875, and
    // x 2 with d 1 gives 2 − 3 = −1.
    for (const Case& c : {Case{0.5f, 0.0f, 0.5f}, Case{-0.3f, 0.0f, -0.3f}, Case{0.5f, 1.0f, 0.6875f},
                          Case{1.0f, 1.0f, 1.0f}, Case{-1.0f, 1.0f, -1.0f}, Case{2.0f, 1.0f, -1.0f},
                          Case{0.5f, 0.5f, 0.59375f}, Case{0.5f, 2.0f, 0.875f}})
    {
        ProcHarness h("cubic_distort");
        h.setConstant(1, c.x);
        h.setConstant(2, c.d);
        ASSERT_EQ(h.prepare(), 0);
        TWSignal& out = h.run(5);
        // Two constant inputs still give a full output.
        EXPECT_EQ(out.mask, -1);
        for (int i = 0; i < 5; ++i)
            ASSERT_EQ(out.data[i], c.expected) << c.x << " " << c.d;
    }
    ProcHarness h("cubic_distort");
    h.setConstant(1, 0.5f);
    // The amount varies per frame and each frame uses its own, matching the rows above for amounts
    // 0, 0.5 and 1.
    h.setFull(2, {0.0f, 0.5f, 1.0f});
    ASSERT_EQ(h.prepare(), 0);
    TWSignal& out = h.run(3);
    EXPECT_EQ(out.data[0], 0.5f);
    EXPECT_EQ(out.data[1], 0.59375f);
    EXPECT_EQ(out.data[2], 0.6875f);
}

TEST(Quantize, TruncatesToTwelfthsWhileOn)
{
    const std::vector<float> x{0.99f, -0.99f, 1.0f / 24.0f, 1.0f, -0.05f, 0.5f, 3e9f, inf, -inf, NAN};
    const std::vector<float> q{
        11.0f / 12.0f, -11.0f / 12.0f, 0.0f, 1.0f, 0.0f, 0.5f, std::trunc(3e9f * 12.0f) / 12.0f,
        inf,           -inf,           NAN};
    // Any nonzero "on", negative or NaN included, quantizes; only 0 passes the input through. Each
    // value is scaled by 12, truncated, then divided by 12: 0.99 × 12 = 11.88 gives 11/12, and
    // 1/24 × 12 = 0.5 gives 0.
    for (float on : {1.0f, -1.0f, 0.5f, NAN})
    {
        ProcHarness h("quantize");
        if (on != 1.0f)
            h.set("on", on);
        h.setFull(1, x);
        ASSERT_EQ(h.prepare(), 0);
        TWSignal& out = h.run(int(x.size()));
        // The NaN at the end is left out here and checked with isnan below.
        for (size_t k = 0; k + 1 < x.size(); ++k)
            EXPECT_EQ(out.data[k], q[k]) << "on " << on << " x " << x[k];
        EXPECT_FALSE(std::signbit(out.data[4])); // -0.05 gives +0
        EXPECT_TRUE(std::isnan(out.data[x.size() - 1]));
    }
    ProcHarness fresh("quantize");
    EXPECT_EQ(fresh.get("on"), 1.0f);

    ProcHarness off("quantize");
    off.set("on", 0.0f);
    off.setConstant(1, 0.123f);
    ASSERT_EQ(off.prepare(), 0);
    TWSignal& out = off.run(9);
    // With quantizing off, a constant input is copied to all 9 frames as a full output.
    EXPECT_EQ(out.mask, -1);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(out.data[i], 0.123f);
    off.set("on", 2.0f); // takes effect at the next block
    off.run(1);
    // 0.123 × 12 = 1.476 truncates to 1, giving 1/12.
    EXPECT_EQ(out.data[0], 1.0f / 12.0f);
}
