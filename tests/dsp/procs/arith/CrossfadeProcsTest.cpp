// fade, fade_bipolar and pan.
#include "tests/dsp/procs/ProcHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using twtest::fillOutputs;
using twtest::linearRamp;
using twtest::ProcHarness;
using twtest::sentinel;

namespace
{
const float inf = std::numeric_limits<float>::infinity();

// Sets input n to v either as a constant (mask 0) or as a full 128-frame signal, so each case can
// run both paths.
void setInput(ProcHarness& h, unsigned n, bool constant, float v)
{
    constant ? h.setConstant(n, v) : h.setFull(n, std::vector<float>(128, v));
}
} // namespace

TEST(Fade, CaseTable)
{
    struct Case
    {
        float in1, in2, mix, expected;
    };
    // The table fits in1 + (in2 − in1) × mix with no clamp: 3 + 4 × 0.5 = 5, and mix 2 gives 2. In
    // the third case 1 − 1e8 rounds to −1e8 in float, so the result is 0, not 1.
    const Case cases[] = {
        {3.0f, 7.0f, 0.0f, 3.0f}, {3.0f, 7.0f, 0.5f, 5.0f},   {1e8f, 1.0f, 1.0f, 0.0f},
        {0.0f, 1.0f, 2.0f, 2.0f}, {0.0f, 1.0f, -1.0f, -1.0f},
    };
    for (const Case& c : cases)
        for (bool constant : {true, false})
        {
            ProcHarness h("fade");
            setInput(h, 1, constant, c.in1);
            setInput(h, 2, constant, c.in2);
            setInput(h, 3, constant, c.mix);
            ASSERT_EQ(h.prepare(), 0);
            TWSignal& out = h.run(5);
            // Constant inputs still give a full output.
            EXPECT_EQ(out.mask, -1);
            for (int i = 0; i < 5; ++i)
                ASSERT_EQ(out.data[i], c.expected) << c.in1 << " " << c.in2 << " " << c.mix;
        }

    ProcHarness h("fade");
    h.setConstant(1, 1.0f);
    h.setConstant(2, inf);
    h.setConstant(3, 0.0f);
    ASSERT_EQ(h.prepare(), 0);
    EXPECT_TRUE(std::isnan(h.run(1).data[0])); // inf - 1 times 0
}

TEST(Fade, RampOnMixAndUnconnectedMixAndFrameCounts)
{
    ProcHarness h("fade");
    h.setConstant(1, 2.0f);
    h.setConstant(2, 4.0f);
    const auto mix = linearRamp(0.0f, 0.125f);
    h.setFull(3, mix);
    ASSERT_EQ(h.prepare(), 0);
    for (int frames : {0, 1, 3, 5})
    {
        fillOutputs(h, sentinel);
        TWSignal& out = h.run(frames);
        for (int i = 0; i < frames; ++i)
            ASSERT_EQ(out.data[i], 2.0f + 2.0f * mix[size_t(i)]);
        // Runs of 0, 1, 3 and 5 frames write exactly that many frames: the frame just past each
        // count keeps the sentinel.
        EXPECT_EQ(out.data[frames], sentinel);
    }

    ProcHarness open("fade");
    open.setConstant(1, -6.0f);
    open.setConstant(2, 9.0f);
    ASSERT_EQ(open.prepare(), 0);
    // The unconnected mix reads as 0, so the output is in1.
    EXPECT_EQ(open.run(3).data[2], -6.0f);
}

TEST(FadeBipolar, CaseTable)
{
    struct Case
    {
        float in1, in2, in3, mix, expected;
    };
    // With in1 4, in2 1 and in3 2, a positive mix fades from in2 toward in3 and a negative one
    // fades from in2 toward in1 by its magnitude, unclamped. So 0.5 gives 1.5, −0.5 gives 2.5 and
    // −2 gives 1 + 3 × 2 = 7; −0 acts as 0.
    const Case cases[] = {
        {4.0f, 1.0f, 2.0f, 0.0f, 1.0f},  {4.0f, 1.0f, 2.0f, -0.0f, 1.0f}, {4.0f, 1.0f, 2.0f, 0.5f, 1.5f},
        {4.0f, 1.0f, 2.0f, -0.5f, 2.5f}, {4.0f, 1.0f, 2.0f, 1.0f, 2.0f},  {4.0f, 1.0f, 2.0f, -1.0f, 4.0f},
        {4.0f, 1.0f, 2.0f, 2.0f, 3.0f},  {4.0f, 1.0f, 2.0f, -2.0f, 7.0f}, {0.0f, 1e8f, 1.0f, 1.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        ProcHarness h("fade_bipolar");
        h.setConstant(1, c.in1);
        h.setConstant(2, c.in2);
        h.setFull(3, std::vector<float>(128, c.in3));
        h.setConstant(4, c.mix);
        ASSERT_EQ(h.prepare(), 0);
        TWSignal& out = h.run(3);
        EXPECT_EQ(out.mask, -1);
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(out.data[i], c.expected) << "mix " << c.mix << " in2 " << c.in2;
    }

    // The unselected side is weighted by 0, so its infinity still makes NaN; a NaN mix gives NaN.
    struct NanCase
    {
        float in1, in3, mix;
    };
    for (const NanCase& c : {NanCase{1.0f, inf, 0.0f}, NanCase{1.0f, inf, -0.5f}, NanCase{-inf, 1.0f, 0.5f},
                             NanCase{-inf, 1.0f, 0.0f}, NanCase{1.0f, 2.0f, NAN}})
    {
        ProcHarness h("fade_bipolar");
        h.setConstant(1, c.in1);
        h.setConstant(2, 3.0f);
        h.setConstant(3, c.in3);
        h.setConstant(4, c.mix);
        ASSERT_EQ(h.prepare(), 0);
        EXPECT_TRUE(std::isnan(h.run(1).data[0])) << c.in1 << " " << c.in3 << " " << c.mix;
    }

    ProcHarness open("fade_bipolar");
    open.setConstant(2, 5.5f);
    ASSERT_EQ(open.prepare(), 0);
    // Only in2 is connected; in1, in3 and mix read as 0, so the output is in2.
    EXPECT_EQ(open.run(2).data[1], 5.5f);
}

TEST(Pan, LinearLawUnclampedAndFlagLowered)
{
    struct Case
    {
        float pan, left, right;
    };
    // Right is in × (1 + pan) / 2 and left is in minus right, unclamped: pan 2 gives right 1.5 and
    // left −0.5.
    for (const Case& c : {Case{-1.0f, 1.0f, 0.0f}, Case{0.0f, 0.5f, 0.5f}, Case{1.0f, 0.0f, 1.0f},
                          Case{2.0f, -0.5f, 1.5f}, Case{-2.0f, 1.5f, -0.5f}})
    {
        ProcHarness h("pan");
        h.setConstant(1, 1.0f);
        h.setConstant(2, c.pan);
        ASSERT_EQ(h.prepare(), 0);
        h.run(4);
        for (int i = 0; i < 4; ++i)
        {
            ASSERT_EQ(h.out(1).data[i], c.left) << c.pan;
            ASSERT_EQ(h.out(2).data[i], c.right) << c.pan;
        }
        EXPECT_EQ(h.out(1).mask, -1);
        EXPECT_EQ(h.out(2).mask, -1);
    }

    ProcHarness h("pan");
    const auto x = linearRamp(-1.0f, 0.02f);
    h.setFull(1, x);
    ASSERT_EQ(h.prepare(), 0);
    // The params-changed flag is up after prepare and lowered by the first run, even a run of 0
    // frames.
    EXPECT_TRUE(h.proc->getParamsChanged());
    h.run(0);
    EXPECT_FALSE(h.proc->getParamsChanged());
    h.run(7);
    for (int i = 0; i < 7; ++i)
    {
        // Pan is unconnected and reads as 0, so right is half the input and left is the rest: x[0]
        // = −1 gives −0.5 on each side.
        const float r = 0.5f * x[size_t(i)];
        EXPECT_EQ(h.out(1).data[i], x[size_t(i)] - r);
        EXPECT_EQ(h.out(2).data[i], r);
    }
}
