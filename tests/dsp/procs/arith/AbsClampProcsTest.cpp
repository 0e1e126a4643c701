// abs, clamp and clamp_signal.
#include "tests/dsp/procs/ProcHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using twtest::fillOutputs;
using twtest::ProcHarness;
using twtest::sentinel;

namespace
{
const float inf = std::numeric_limits<float>::infinity();
} // namespace

// Each expected value is the input truncated toward zero, then made positive: −2.7 becomes −2 then
// 2, and 2.999 becomes 2. Values past the int range, such as ±3e9 and −2147483648, keep their
// magnitude.
TEST(Abs, TruncatesThenTakesTheMagnitudeAndStaysDefined)
{
    const std::vector<float> x{-2.7f, 2.999f, -0.5f,          0.25f, 3e9f, -3e9f,
                               inf,   -inf,   -2147483648.0f, 1e30f, 7.0f};
    const std::vector<float> expected{2.0f, 2.0f, 0.0f,          0.0f,  3e9f, 3e9f,
                                      inf,  inf,  2147483648.0f, 1e30f, 7.0f};
    ProcHarness h("abs");
    std::vector<float> in(x);
    // NaN goes last and is checked on its own with isnan, since it never compares equal to an
    // expected value.
    in.push_back(NAN);
    h.setFull(1, in);
    ASSERT_EQ(h.prepare(), 0);
    TWSignal& out = h.run(int(in.size()));
    for (size_t k = 0; k < x.size(); ++k)
    {
        EXPECT_EQ(out.data[k], expected[k]) << x[k];
        // −0.5 truncates to a negative zero, so this checks that the sign is cleared too.
        EXPECT_FALSE(std::signbit(out.data[k])) << x[k];
    }
    EXPECT_TRUE(std::isnan(out.data[x.size()]));

    ProcHarness c("abs");
    c.setConstant(1, -3.5f);
    ASSERT_EQ(c.prepare(), 0);
    // A constant input (mask 0) still gives a full output: −3.5 truncates to −3, and every one of
    // the 128 frames holds 3.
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
    // Below "min" gives "min"; otherwise, above "max" gives "max". With min 1 above max 0, 0.5 is
    // below min and gives 1, while 1 is not below min but is above max and gives 0. A NaN bound
    // fails every comparison, so x passes through.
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
                // outAt reads through the mask, so frame 2 is checked the same way whether the
                // output came out constant or full.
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
    fillOutputs(h, sentinel);
    // With a constant input the output stays constant: only frame 0 is written, even for a
    // zero-frame run, and frame 1 keeps the sentinel.
    TWSignal& out = h.run(0);
    EXPECT_EQ(out.mask, 0);
    EXPECT_EQ(out.data[0], 1.0f);
    EXPECT_EQ(out.data[1], sentinel);
    h.set("max", 2.5f);
    // The new "max" is read at the next block, so the same constant input of 4 now clamps to 2.5.
    h.run();
    EXPECT_EQ(out.data[0], 2.5f);

    ProcHarness full("clamp");
    full.set("min", 0.0f);
    full.set("max", 10.0f);
    full.setFull(1, {-1.0f, 5.0f, 11.0f, 3.0f});
    ASSERT_EQ(full.prepare(), 0);
    fillOutputs(full, sentinel);
    TWSignal& o = full.run(3);
    EXPECT_EQ(o.mask, -1);
    EXPECT_EQ(o.data[0], 0.0f);
    EXPECT_EQ(o.data[1], 5.0f);
    EXPECT_EQ(o.data[2], 10.0f);
    // A full input writes exactly the three frames asked; frame 3 keeps the sentinel.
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
    // Unlike clamp, clamp_signal gives a full output even when every input is constant.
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
    // Frame 2 has min 4 above max 2, and x 5 is not below min, so it takes max. Frame 3's x of 3
    // is below min 4 and takes 4.
    EXPECT_EQ(o.data[0], 1.0f);
    EXPECT_EQ(o.data[1], 2.0f);
    EXPECT_EQ(o.data[2], 2.0f);
    EXPECT_EQ(o.data[3], 4.0f);

    ProcHarness open("clamp_signal");
    open.setFull(1, {-3.0f, 0.5f, 8.0f});
    // Both bounds are left unconnected and act as 0, so −3, 0.5 and 8 all clamp to 0.
    ASSERT_EQ(open.prepare(), 0);
    open.run(3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(open.out().data[i], 0.0f);
}
