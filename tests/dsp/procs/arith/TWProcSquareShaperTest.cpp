// square_shaper and its shared curve table.
#include "dsp/procs/arith/TWSquareShaperTable.h"
#include "tests/dsp/procs/ProcHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using twtest::ProcHarness;

namespace
{
const float inf = std::numeric_limits<float>::infinity();

// Output for each x with a constant fmax at the given rate.
std::vector<float> shaped(const std::vector<float>& x, float fmax, int rate = 44100)
{
    ProcHarness h("square_shaper", rate);
    h.setFull(1, x);
    h.setConstant(2, fmax);
    EXPECT_EQ(h.prepare(), 0);
    TWSignal& out = h.run(int(x.size()));
    EXPECT_EQ(out.mask, -1);
    return std::vector<float>(out.data, out.data + x.size());
}
} // namespace

TEST(SquareShaperTable, ChebyshevRowsAndCurveShapes)
{
    const TWSquareShaperTable& t = TWSquareShaperTable::get();
    EXPECT_EQ(&t, &TWSquareShaperTable::get());
    // T3 = 4x^3 - 3x, T4 = 8x^4 - 8x^2 + 1; the leading coefficient of T48 is 2^47.
    EXPECT_EQ(t.chebyshev(3, 3), 4.0);
    EXPECT_EQ(t.chebyshev(3, 1), -3.0);
    EXPECT_EQ(t.chebyshev(3, 2), 0.0);
    EXPECT_EQ(t.chebyshev(4, 0), 1.0);
    EXPECT_EQ(t.chebyshev(4, 2), -8.0);
    EXPECT_EQ(t.chebyshev(48, 48), std::ldexp(1.0, 47));
    EXPECT_EQ(t.chebyshev(2, 3), 0.0);

    for (int i = 0; i < 64; ++i)
        ASSERT_NEAR(t.curve(0)[i], -1.0f + 2.0f * float(i) / 63.0f, 1e-6f) << i;

    auto argMin = [](const float* c) { return int(std::min_element(c, c + 64) - c); };
    auto argMax = [](const float* c) { return int(std::max_element(c, c + 64) - c); };
    EXPECT_NEAR(t.curve(1)[0], -0.70722f, 1e-5f);
    EXPECT_NEAR(t.curve(1)[63], 0.70722f, 1e-5f);
    EXPECT_EQ(argMin(t.curve(1)), 9);
    EXPECT_EQ(argMax(t.curve(1)), 54);
    EXPECT_NEAR(t.curve(22)[0], -0.84515f, 1e-5f);
    EXPECT_EQ(argMin(t.curve(22)), 29);
    EXPECT_EQ(argMax(t.curve(22)), 34);

    for (int r = 0; r < TWSquareShaperTable::numCurves; ++r)
    {
        const float* c = t.curve(r);
        EXPECT_EQ(*std::min_element(c, c + 64), -1.0f) << r;
        EXPECT_EQ(*std::max_element(c, c + 64), 1.0f) << r;
        // Odd up to the rounding of the power sums, which grows with the degree: below 1e-6 up to
        // curve 15, near 6e-3 for curve 22, whose coefficients reach 1e13.
        const float tolerance = r <= 15 ? 1e-6f : 1e-2f;
        for (int i = 0; i < 64; ++i)
            ASSERT_NEAR(c[63 - i], -c[i], tolerance) << "curve " << r << " element " << i;
    }
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(t.curve(23)[i], t.curve(22)[i]) << i;
}

TEST(SquareShaper, CaseTable)
{
    // fmax 441 at 44100: v = 3.5, curves 3 and 4 half and half.
    const auto y = shaped({0.3f, 1.0f, -2.0f, 0.0f, -1.0f, 5.0f}, 441.0f);
    EXPECT_NEAR(y[0], 0.89669f, 1e-5f);
    EXPECT_NEAR(y[1], 0.81142f, 1e-5f);
    EXPECT_NEAR(y[2], -0.81142f, 1e-5f);
    EXPECT_EQ(y[3], 0.0f);
    EXPECT_EQ(y[4], y[2]); // below -1 behaves as -1
    EXPECT_EQ(y[5], y[1]); // above 1 as 1

    // fmax 0 counts as 1: v = 103.5, limited to curve 22.
    EXPECT_NEAR(shaped({0.5f}, 0.0f)[0], 0.86689f, 1e-5f);
    EXPECT_EQ(shaped({0.5f}, -50.0f)[0], shaped({0.5f}, 0.0f)[0]);

    // fmax 100 gives v = 9 exactly: curve 9 alone, the curve of the curve.
    const float* c9 = TWSquareShaperTable::get().curve(9);
    const float once = c9[63]; // x = 1 lands on the last element
    const float q = (once + 1.0f) * 31.5f;
    const int j = int(q);
    const float twice = j >= 63 ? c9[63] : c9[j] + (c9[j + 1] - c9[j]) * (q - float(j));
    EXPECT_EQ(shaped({1.0f}, 100.0f)[0], twice);
}

TEST(SquareShaper, HighFmaxPassesTheClampedInput)
{
    const std::vector<float> x{-3.0f, -1.0f, -0.6f, -0.1f, 0.0f, 0.25f, 0.7f, 1.0f, 2.0f, inf, -inf, 0.999f};
    for (float fmax : {44100.0f, 96000.0f, 1e30f, inf})
    {
        const auto y = shaped(x, fmax);
        for (size_t k = 0; k < x.size(); ++k)
            ASSERT_NEAR(y[k], std::fmax(-1.0f, std::fmin(1.0f, x[k])), 2e-6f) << fmax << " " << x[k];
    }
}

TEST(SquareShaper, NaNInEitherInputGivesNaNAndTheRestRuns)
{
    ProcHarness h("square_shaper");
    h.setFull(1, {NAN, 0.3f, 0.3f, -NAN});
    h.setFull(2, {441.0f, NAN, 441.0f, 441.0f});
    ASSERT_EQ(h.prepare(), 0);
    TWSignal& out = h.run(4);
    EXPECT_TRUE(std::isnan(out.data[0]));
    EXPECT_TRUE(std::isnan(out.data[1]));
    EXPECT_NEAR(out.data[2], 0.89669f, 1e-5f);
    EXPECT_TRUE(std::isnan(out.data[3]));
}

TEST(SquareShaper, VaryingFmaxCrossfadesFrameByFrame)
{
    // A ramp of fmax moves through every curve pair; each frame matches its own constant run.
    std::vector<float> fmax(128), x(128, 0.4f);
    for (size_t i = 0; i < fmax.size(); ++i)
        fmax[i] = 20.0f + 170.0f * float(i);
    ProcHarness h("square_shaper", 48000);
    h.setFull(1, x);
    h.setFull(2, fmax);
    ASSERT_EQ(h.prepare(), 0);
    TWSignal& out = h.run();
    for (size_t i = 0; i < fmax.size(); i += 9)
        ASSERT_EQ(out.data[i], shaped({0.4f}, fmax[i], 48000)[0]) << fmax[i];
}
