// exp2, pow and fm_bandwidth, and the shared four-lane 2^x.
#include "tests/dsp/procs/ProcHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using twtest::bitsOf;
using twtest::fillOutputs;
using twtest::ProcHarness;
using twtest::sentinel;

namespace
{
const float inf = std::numeric_limits<float>::infinity();

// Runs a full-rate input of the given values (repeated to 128 frames) through "exp2" or through
// "pow" on its exponent, and returns the output.
std::vector<float> fastExp2(const char* key, const std::vector<float>& x, int frames = 128)
{
    ProcHarness h(key);
    std::vector<float> full(128);
    // Values repeat, so 14 cases fill frames 0 to 13, then 14 to 27, and so on.
    for (size_t i = 0; i < full.size(); ++i)
        full[i] = x[i % x.size()];
    // pow reads its exponent on input 2, and exp2 reads its input on input 1.
    h.setFull(key[0] == 'p' ? 2 : 1, full);
    EXPECT_EQ(h.prepare(), 0);
    fillOutputs(h, sentinel);
    TWSignal& out = h.run(frames);
    EXPECT_EQ(out.mask, -1);
    // All 128 frames come back even after a shorter run, so the frame just past the run can be
    // checked.
    return std::vector<float>(out.data, out.data + 128);
}
} // namespace

TEST(FastExp2, BitPatternsAndLimitsOnBothProcs)
{
    struct Case
    {
        float x;
        uint32_t bits;
    };
    // From 128 up, infinity and NaN share one pattern; from -126.5 down the bits are all zero.
    const Case cases[] = {
        {0.0f, 0x3F7FFB19},     {1.0f, 0x3FFFFB1A},   {-1.0f, 0x3EFFFB1A},   {0.5f, 0x3FB5019E},
        {3.0f, 0x40FFFB1A},     {128.0f, 0x7F800000}, {129.0f, 0x7F800000},  {1000.0f, 0x7F800000},
        {inf, 0x7F800000},      {NAN, 0x7F800000},    {-126.5f, 0x00000000}, {-127.0f, 0x00000000},
        {-1000.0f, 0x00000000}, {-inf, 0x00000000},
    };
    std::vector<float> x;
    for (const Case& c : cases)
        x.push_back(c.x);
    for (const char* key : {"exp2", "pow"})
    {
        const auto y = fastExp2(key, x);
        // Frame k holds case k % 14, so each case is checked on several frames.
        for (size_t k = 0; k < 128; ++k)
            ASSERT_EQ(bitsOf(y[k]), cases[k % std::size(cases)].bits) << key << " x " << x[k % x.size()];
        // 10 on every frame gives about 1023.92, just below 2^10, because the lane path
        // approximates.
        EXPECT_NEAR(fastExp2(key, {10.0f})[5], 1023.9234f, 0.0001f) << key;
    }
}

TEST(FastExp2, WithinItsErrorBoundOverTheRange)
{
    std::vector<float> x;
    for (float v = -125.0f; v < 128.0f; v += 0.37f)
        x.push_back(v);
    // At most 128 values go through per run; the shorter last chunk is repeated to fill the block,
    // but only its own frames are checked.
    for (size_t start = 0; start < x.size(); start += 128)
    {
        const std::vector<float> part(x.begin() + long(start),
                                      x.begin() + long(std::min(start + 128, x.size())));
        const auto y = fastExp2("exp2", part);
        for (size_t k = 0; k < part.size(); ++k)
            ASSERT_LT(std::fabs(double(y[k]) / std::exp2(double(part[k])) - 1.0), 7.5e-5) << part[k];
    }
}

// Frames after the last group of four get the same lane values as inside a group.
TEST(FastExp2, TailFramesAreWrittenWithTheLaneArithmetic)
{
    const std::vector<float> x{0.3f, -7.25f, 12.5f, 3.0f, 0.7f, -0.001f, 5.0f, 99.9f};
    for (const char* key : {"exp2", "pow"})
    {
        const auto whole = fastExp2(key, x);
        // 1 to 3 frames never fill a group of four; 5 to 7 leave a tail after one group.
        for (int frames : {1, 2, 3, 5, 6, 7})
        {
            const auto part = fastExp2(key, x, frames);
            for (int i = 0; i < frames; ++i)
                ASSERT_EQ(bitsOf(part[size_t(i)]), bitsOf(whole[size_t(i)])) << key << " frames " << frames;
            EXPECT_EQ(part[size_t(frames)], sentinel) << key << " frames " << frames;
        }
    }
}

TEST(Exp2, ConstantInputIsExactAndConstant)
{
    struct Case
    {
        bool connected;
        float x, expected;
    };
    // An unconnected input acts as 0 and gives 1; this path gives exact values, 8 for 3, and
    // saturates to infinity and to 0.
    for (const Case& c : {Case{true, 3.0f, 8.0f}, Case{false, 0.0f, 1.0f}, Case{true, -1.5f, 0.35355339f},
                          Case{true, 200.0f, inf}, Case{true, -200.0f, 0.0f}})
    {
        ProcHarness h("exp2");
        if (c.connected)
            h.setConstant(1, c.x);
        ASSERT_EQ(h.prepare(), 0);
        fillOutputs(h, sentinel);
        // The 3.0 case runs 0 frames and must still yield its constant.
        TWSignal& out = h.run(c.x == 3.0f ? 0 : 128);
        EXPECT_EQ(out.mask, 0) << c.x;
        EXPECT_EQ(out.data[0], c.expected) << c.x;
        // Only element 0 of a constant is written.
        EXPECT_EQ(out.data[1], sentinel) << c.x;
    }
}

TEST(Pow, ConstantExponentIsReadThroughItsMask)
{
    // This is the lane value of 2^3, which pow must give for a constant exponent of 3.
    const float approx8 = fastExp2("pow", {3.0f})[0];
    ASSERT_EQ(bitsOf(approx8), 0x40FFFB1Au);
    for (bool connected : {true, false})
    {
        ProcHarness h("pow");
        h.setFull(1, std::vector<float>(128, 42.0f)); // "base" does not enter the result
        if (connected)
        {
            h.setConstant(2, 3.0f);
            for (int i = 1; i < h.in(2).size; ++i)
                h.in(2).data[i] = 77.0f; // storage past element 0 of a constant means nothing
        }
        ASSERT_EQ(h.prepare(), 0);
        fillOutputs(h, sentinel);
        TWSignal& out = h.run(7);
        EXPECT_EQ(out.mask, -1);
        for (int i = 0; i < 7; ++i)
            ASSERT_EQ(bitsOf(out.data[i]), connected ? 0x40FFFB1Au : 0x3F7FFB19u) << i;
        EXPECT_EQ(out.data[7], sentinel);
    }
}

TEST(FMBandwidth, CaseTable)
{
    struct Case
    {
        float c, m, i, expected;
    };
    // The expected values fit c + m(i + ln(1 + i)): 440 + 110(2 + ln 3) is 780.847, and i = -1
    // gives minus infinity, which a negative m flips.
    const Case cases[] = {
        {440.0f, 110.0f, 2.0f, 780.84735f}, {100.0f, 10.0f, 0.0f, 100.0f}, {0.0f, 1.0f, 1.0f, 1.6931472f},
        {0.0f, 1.0f, -1.0f, -inf},          {5.0f, -1.0f, -1.0f, inf},
    };
    for (const Case& c : cases)
    {
        ProcHarness h("fm_bandwidth");
        h.setConstant(1, c.c);
        h.setFull(2, std::vector<float>(128, c.m));
        h.setConstant(3, c.i);
        ASSERT_EQ(h.prepare(), 0);
        TWSignal& out = h.run(3);
        EXPECT_EQ(out.mask, -1);
        for (int n = 0; n < 3; ++n)
            EXPECT_FLOAT_EQ(out.data[n], c.expected) << c.c << " " << c.m << " " << c.i;
    }
    // With c unconnected, the same fit gives 0 times minus infinity and ln(-1), and both are NaN.
    for (auto [m, i] : {std::pair<float, float>{0.0f, -1.0f}, {1.0f, -2.0f}})
    {
        ProcHarness h("fm_bandwidth");
        h.setConstant(2, m);
        h.setConstant(3, i);
        ASSERT_EQ(h.prepare(), 0);
        EXPECT_TRUE(std::isnan(h.run(1).data[0])) << m << " " << i;
    }
    ProcHarness open("fm_bandwidth");
    ASSERT_EQ(open.prepare(), 0);
    fillOutputs(open, sentinel);
    // With all inputs unconnected the output is 0, still marked full rate.
    TWSignal& out = open.run(5);
    EXPECT_EQ(out.mask, -1);
    for (int n = 0; n < 5; ++n)
        EXPECT_EQ(out.data[n], 0.0f);
}
