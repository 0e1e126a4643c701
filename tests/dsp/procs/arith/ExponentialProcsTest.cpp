// exp2, pow, fm_bandwidth, abs, clamp, clamp_signal, cubic_distort and quantize.
#include "tests/dsp/procs/ProcHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using twtest::bitsOf;
using twtest::ProcHarness;

namespace
{
constexpr float sentinel = -12345.0f;
const float inf = std::numeric_limits<float>::infinity();

void fillOutput(ProcHarness& h, float v)
{
    TWSignal& o = h.out();
    for (int i = 0; i < o.size; ++i)
        o.data[i] = v;
}

// Runs a full-rate input of the given values (repeated to 128 frames) through "exp2" or through
// "pow" on its exponent, and returns the output.
std::vector<float> fastExp2(const char* key, const std::vector<float>& x, int frames = 128)
{
    ProcHarness h(key);
    std::vector<float> full(128);
    for (size_t i = 0; i < full.size(); ++i)
        full[i] = x[i % x.size()];
    h.setFull(key[0] == 'p' ? 2 : 1, full);
    EXPECT_EQ(h.prepare(), 0);
    fillOutput(h, sentinel);
    TWSignal& out = h.run(frames);
    EXPECT_EQ(out.mask, -1);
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
        for (size_t k = 0; k < 128; ++k)
            ASSERT_EQ(bitsOf(y[k]), cases[k % std::size(cases)].bits) << key << " x " << x[k % x.size()];
        EXPECT_NEAR(fastExp2(key, {10.0f})[5], 1023.9234f, 0.0001f) << key;
    }
}

TEST(FastExp2, WithinItsErrorBoundOverTheRange)
{
    std::vector<float> x;
    for (float v = -125.0f; v < 128.0f; v += 0.37f)
        x.push_back(v);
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
    for (const Case& c : {Case{true, 3.0f, 8.0f}, Case{false, 0.0f, 1.0f}, Case{true, -1.5f, 0.35355339f},
                          Case{true, 200.0f, inf}, Case{true, -200.0f, 0.0f}})
    {
        ProcHarness h("exp2");
        if (c.connected)
            h.setConstant(1, c.x);
        ASSERT_EQ(h.prepare(), 0);
        fillOutput(h, sentinel);
        TWSignal& out = h.run(c.x == 3.0f ? 0 : 128);
        EXPECT_EQ(out.mask, 0) << c.x;
        EXPECT_EQ(out.data[0], c.expected) << c.x;
        EXPECT_EQ(out.data[1], sentinel) << c.x;
    }
}

TEST(Pow, ConstantExponentIsReadThroughItsMask)
{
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
        fillOutput(h, sentinel);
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
    fillOutput(open, sentinel);
    TWSignal& out = open.run(5);
    EXPECT_EQ(out.mask, -1);
    for (int n = 0; n < 5; ++n)
        EXPECT_EQ(out.data[n], 0.0f);
}

TEST(Abs, TruncatesThenTakesTheMagnitudeAndStaysDefined)
{
    const std::vector<float> x{-2.7f, 2.999f, -0.5f,          0.25f, 3e9f, -3e9f,
                               inf,   -inf,   -2147483648.0f, 1e30f, 7.0f};
    const std::vector<float> expected{2.0f, 2.0f, 0.0f,          0.0f,  3e9f, 3e9f,
                                      inf,  inf,  2147483648.0f, 1e30f, 7.0f};
    ProcHarness h("abs");
    std::vector<float> in(x);
    in.push_back(NAN);
    h.setFull(1, in);
    ASSERT_EQ(h.prepare(), 0);
    TWSignal& out = h.run(int(in.size()));
    for (size_t k = 0; k < x.size(); ++k)
    {
        EXPECT_EQ(out.data[k], expected[k]) << x[k];
        EXPECT_FALSE(std::signbit(out.data[k])) << x[k];
    }
    EXPECT_TRUE(std::isnan(out.data[x.size()]));

    ProcHarness c("abs");
    c.setConstant(1, -3.5f);
    ASSERT_EQ(c.prepare(), 0);
    TWSignal& cout = c.run();
    EXPECT_EQ(cout.mask, -1);
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(cout.data[i], 3.0f);
}

TEST(Clamp, RuleCases)
{
    struct Case
    {
        float lo, hi, x, expected;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 5.0f, 0.0f},    {0.0f, 0.0f, -5.0f, 0.0f}, {1.0f, 0.0f, 0.5f, 1.0f},
        {1.0f, 0.0f, 1.0f, 0.0f},    {1.0f, 0.0f, 5.0f, 0.0f},  {1.0f, 0.0f, 0.0f, 1.0f},
        {-1.0f, 1.0f, -1.0f, -1.0f}, {-1.0f, 1.0f, 1.0f, 1.0f}, {-1.0f, 1.0f, -1.5f, -1.0f},
        {-1.0f, 1.0f, 1.5f, 1.0f},   {NAN, 1.0f, -9.0f, -9.0f}, {-1.0f, NAN, 9.0f, 9.0f},
    };
    for (const Case& c : cases)
        for (bool constant : {false, true})
        {
            // clamp_signal takes the bounds as signals and gives the same results.
            ProcHarness p("clamp");
            p.set("min", c.lo);
            p.set("max", c.hi);
            ProcHarness s("clamp_signal");
            s.setConstant(2, c.lo);
            s.setFull(3, std::vector<float>(128, c.hi));
            for (ProcHarness* h : {&p, &s})
            {
                constant ? h->setConstant(1, c.x) : h->setFull(1, std::vector<float>(128, c.x));
                ASSERT_EQ(h->prepare(), 0);
                h->run(3);
                EXPECT_EQ(h->outAt(2), c.expected) << c.lo << " " << c.hi << " " << c.x;
            }
        }
    for (const char* key : {"clamp", "clamp_signal"})
    {
        ProcHarness h(key);
        h.setConstant(1, NAN);
        ASSERT_EQ(h.prepare(), 0);
        h.run();
        EXPECT_TRUE(std::isnan(h.outAt(5))) << key;
    }
}

TEST(Clamp, ConstantPathAndParamsReadEveryBlock)
{
    ProcHarness h("clamp");
    h.set("min", -1.0f);
    h.set("max", 1.0f);
    h.setConstant(1, 4.0f);
    ASSERT_EQ(h.prepare(), 0);
    fillOutput(h, sentinel);
    TWSignal& out = h.run(0);
    EXPECT_EQ(out.mask, 0);
    EXPECT_EQ(out.data[0], 1.0f);
    EXPECT_EQ(out.data[1], sentinel);
    h.set("max", 2.5f);
    h.run();
    EXPECT_EQ(out.data[0], 2.5f);

    ProcHarness full("clamp");
    full.set("min", 0.0f);
    full.set("max", 10.0f);
    full.setFull(1, {-1.0f, 5.0f, 11.0f, 3.0f});
    ASSERT_EQ(full.prepare(), 0);
    fillOutput(full, sentinel);
    TWSignal& o = full.run(3);
    EXPECT_EQ(o.mask, -1);
    EXPECT_EQ(o.data[0], 0.0f);
    EXPECT_EQ(o.data[1], 5.0f);
    EXPECT_EQ(o.data[2], 10.0f);
    EXPECT_EQ(o.data[3], sentinel);
}

TEST(ClampSignal, FullOutputPerFrameBounds)
{
    ProcHarness h("clamp_signal");
    h.setConstant(1, 5.0f);
    h.setConstant(2, 0.0f);
    h.setConstant(3, 1.0f);
    ASSERT_EQ(h.prepare(), 0);
    TWSignal& out = h.run(0);
    EXPECT_EQ(out.mask, -1);
    h.run();
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(out.data[i], 1.0f);

    // Bounds crossing over at some frames: below "min" gives "min", anything else "max".
    ProcHarness x("clamp_signal");
    x.setFull(1, {0.0f, 2.0f, 5.0f, 3.0f});
    x.setFull(2, {1.0f, 1.0f, 4.0f, 4.0f});
    x.setFull(3, {3.0f, 3.0f, 2.0f, 2.0f});
    ASSERT_EQ(x.prepare(), 0);
    TWSignal& o = x.run(4);
    EXPECT_EQ(o.data[0], 1.0f);
    EXPECT_EQ(o.data[1], 2.0f);
    EXPECT_EQ(o.data[2], 2.0f);
    EXPECT_EQ(o.data[3], 4.0f);

    ProcHarness open("clamp_signal");
    open.setFull(1, {-3.0f, 0.5f, 8.0f});
    ASSERT_EQ(open.prepare(), 0);
    open.run(3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(open.out().data[i], 0.0f);
}

TEST(CubicDistort, CaseTableAndVaryingAmount)
{
    struct Case
    {
        float x, d, expected;
    };
    for (const Case& c : {Case{0.5f, 0.0f, 0.5f}, Case{-0.3f, 0.0f, -0.3f}, Case{0.5f, 1.0f, 0.6875f},
                          Case{1.0f, 1.0f, 1.0f}, Case{-1.0f, 1.0f, -1.0f}, Case{2.0f, 1.0f, -1.0f},
                          Case{0.5f, 0.5f, 0.59375f}, Case{0.5f, 2.0f, 0.875f}})
    {
        ProcHarness h("cubic_distort");
        h.setConstant(1, c.x);
        h.setConstant(2, c.d);
        ASSERT_EQ(h.prepare(), 0);
        TWSignal& out = h.run(5);
        EXPECT_EQ(out.mask, -1);
        for (int i = 0; i < 5; ++i)
            ASSERT_EQ(out.data[i], c.expected) << c.x << " " << c.d;
    }
    ProcHarness h("cubic_distort");
    h.setConstant(1, 0.5f);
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
    for (float on : {1.0f, -1.0f, 0.5f, NAN})
    {
        ProcHarness h("quantize");
        if (on != 1.0f)
            h.set("on", on);
        h.setFull(1, x);
        ASSERT_EQ(h.prepare(), 0);
        TWSignal& out = h.run(int(x.size()));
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
    EXPECT_EQ(out.mask, -1);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(out.data[i], 0.123f);
    off.set("on", 2.0f); // takes effect at the next block
    off.run(1);
    EXPECT_EQ(out.data[0], 1.0f / 12.0f);
}
