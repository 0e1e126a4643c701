#include "ProcRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Runs a glide fed by in(i) for total samples and returns its output.
template <class In>
std::vector<float> runGlide(ProcRig& rig, int total, In in)
{
    std::vector<float> out(static_cast<size_t>(total));
    TWSignal& x = rig.input(1);
    rig.run(
        total, [&](int i, int j) { x.data[j] = in(i); },
        [&](int i, int j) { out[static_cast<size_t>(i)] = rig.out()[j]; });
    return out;
}

int firstIndexEqualTo(const std::vector<float>& v, float value)
{
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i] == value)
            return static_cast<int>(i);
    return -1;
}
} // namespace

// A jump from 0 to 1 glides in a straight line and lands exactly on 1 a few samples after the ramp
// length, because the single-precision steps fall just short.
TEST(Glide, RampLengthAndLandingSample)
{
    struct Case
    {
        float time;
        int landing; // first index whose output is exactly 1
        float firstOutput;
    };
    const Case cases[] = {
        {1.0f, 44150, 1.0f / 44144.0f}, // (1 + 0.001) * 44100 = 44144.1 samples
        {0.01f, 485, 1.0f / 485.0f},
        {0.0f, 44, 1.0f / 44.0f}, // the added millisecond
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.time);
        ProcRig rig("glide");
        rig.set("time", c.time);
        ASSERT_EQ(rig.prepare(), 0);
        const auto out = runGlide(rig, 46000, [](int) { return 1.0f; });
        EXPECT_FLOAT_EQ(out[0], c.firstOutput);
        EXPECT_EQ(firstIndexEqualTo(out, 1.0f), c.landing);
        for (size_t i = 1; i < out.size(); ++i)
            ASSERT_GE(out[i], out[i - 1]) << i;
        for (size_t i = static_cast<size_t>(c.landing); i < out.size(); ++i)
            ASSERT_EQ(out[i], 1.0f) << i;
    }
}

TEST(Glide, RetargetStartsFromCurrentValue)
{
    ProcRig rig("glide");
    rig.set("time", 0.01f);
    ASSERT_EQ(rig.prepare(), 0);
    const auto out = runGlide(rig, 1000, [](int i) { return i < 100 ? 1.0f : 0.0f; });
    EXPECT_NEAR(out[99], 100.0f / 485.0f, 1e-6f); // about 0.2062
    // The new glide starts in the sample where the input changes and lasts about one ramp length.
    EXPECT_LT(out[100], out[99]);
    EXPECT_GT(out[100 + 480], 0.0f);
    const int landing = firstIndexEqualTo(out, 0.0f);
    EXPECT_GE(landing, 100 + 484);
    EXPECT_LE(landing, 100 + 490);
}

// Negative and NaN times give a ramp of 0 samples: the output follows the input at once.
TEST(Glide, ZeroLengthRampFollowsInput)
{
    for (float time : {-0.001f, -5.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        SCOPED_TRACE(time);
        ProcRig rig("glide");
        rig.set("time", time);
        ASSERT_EQ(rig.prepare(), 0);
        const auto out = runGlide(rig, 300, [](int i) { return static_cast<float>((i / 7) % 5) - 2.0f; });
        for (int i = 0; i < 300; ++i)
            ASSERT_EQ(out[static_cast<size_t>(i)], static_cast<float>((i / 7) % 5) - 2.0f) << i;
    }
}

TEST(Glide, HugeTimeSaturatesAndClearReturnsToZero)
{
    ProcRig rig("glide");
    rig.set("time", 1e30f);
    ASSERT_EQ(rig.prepare(), 0);
    const auto out = runGlide(rig, 256, [](int) { return 1.0f; });
    EXPECT_GT(out[255], 0.0f);
    EXPECT_LT(out[255], 1e-6f);

    rig.proc->clear();
    rig.input(1).fill(0.0f);
    rig.proc->process(128);
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(rig.out()[i], 0.0f);
}

TEST(Glide, ConstantInputGlidesOnceThenHolds)
{
    ProcRig rig("glide");
    rig.set("time", 0.001f);
    rig.constant(1, 0.5f);
    ASSERT_EQ(rig.prepare(), 0);
    std::vector<float> out;
    for (int b = 0; b < 4; ++b)
    {
        rig.proc->process(128);
        out.insert(out.end(), rig.out(), rig.out() + 128);
    }
    const int landing = firstIndexEqualTo(out, 0.5f);
    EXPECT_GE(landing, 87); // (0.001 + 0.001) * 44100 = 88 samples
    EXPECT_LE(landing, 95);
    for (size_t i = static_cast<size_t>(landing); i < out.size(); ++i)
        ASSERT_EQ(out[i], 0.5f);
}
