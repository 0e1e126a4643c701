/*
 * Tests the "phasor" and "sine_osc" procs through ProcRig at 48 kHz with 64-frame vectors.
 * runConstant holds a frequency constant on input 1, prepares the proc and collects whole blocks
 * of output. The tests check the phasor's ramp and its period on output 2, clamping and NaN
 * handling, the sine's shape against std::sin, and silence at or above half the rate. They also
 * check that a NaN state lasts until clear() and that unused params and inputs change nothing.
 */
#include "ProcRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
// The first n samples of output `out` with a constant frequency.
std::vector<float> runConstant(ProcRig& rig, float frequency, int n, unsigned out = 1)
{
    // constant() sets mask 0, so every frame reads the single value in data[0].
    rig.constant(1, frequency);
    EXPECT_EQ(rig.prepare(), 0);
    std::vector<float> v;
    // Only whole blocks are processed. For example, n = 5 with a vector of 64 runs one block, and
    // the resize below cuts it to 5 samples.
    while (static_cast<int>(v.size()) < n)
    {
        rig.proc->process(rig.vector);
        v.insert(v.end(), rig.out(out), rig.out(out) + rig.vector);
    }
    v.resize(static_cast<size_t>(n));
    return v;
}
} // namespace

TEST(Phasor, SequencesAt48k)
{
    struct Case
    {
        float frequency;
        std::vector<float> out;
        float period;
    };
    const float sr = 48000.0f;
    // Example: sr * 0.125 is 6000 Hz, a step of 1/8 per sample, so the output climbs 0.125 to 1.0
    // and then wraps to 0.125, with a period of 8/sr. A frequency of 0 keeps the output at 0 with
    // an infinite period.
    const Case cases[] = {
        {sr * 0.5f, {0.5f, 1.0f, 0.5f, 1.0f, 0.5f}, 2.0f / sr},
        {sr * 2.0f, {0.5f, 1.0f, 0.5f, 1.0f, 0.5f}, 2.0f / sr}, // clamped to half the rate
        {sr * -0.25f, {0.75f, 0.5f, 0.25f, 0.0f, 0.75f}, -4.0f / sr},
        {sr * 0.125f, {0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f, 1.0f, 0.125f}, 8.0f / sr},
        {0.0f, {0.0f, 0.0f, 0.0f}, std::numeric_limits<float>::infinity()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.frequency);
        ProcRig rig("phasor", 48000, 64);
        const auto out = runConstant(rig, c.frequency, static_cast<int>(c.out.size()));
        for (size_t i = 0; i < c.out.size(); ++i)
            EXPECT_NEAR(out[i], c.out[i], 1e-7) << i;
        // Output 2 carries the period in seconds, and its sign follows the frequency, as in -4/sr
        // for -12000 Hz.
        EXPECT_FLOAT_EQ(rig.out(2)[0], c.period);
    }
}

TEST(Phasor, BelowMinusTheRateKeepsFalling)
{
    ProcRig rig("phasor", 48000, 64);
    // At -1.5 times the rate the output drops below 0 and keeps falling instead of wrapping into
    // 0..1 as the other cases do.
    const auto out = runConstant(rig, -1.5f * 48000.0f, 4);
    EXPECT_FLOAT_EQ(out[0], -0.5f);
    EXPECT_FLOAT_EQ(out[1], -1.0f);
    EXPECT_LT(out[3], out[2]);
}

TEST(Phasor, NaNFrequencyBecomesHalfTheRate)
{
    ProcRig rig("phasor", 48000, 64);
    // NaN gives the same 0.5, 1.0 sequence and 2/48000 period as the 24000 Hz case.
    const auto out = runConstant(rig, std::numeric_limits<float>::quiet_NaN(), 2);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    EXPECT_FLOAT_EQ(out[1], 1.0f);
    EXPECT_FLOAT_EQ(rig.out(2)[0], 2.0f / 48000.0f);
}

TEST(SineOsc, QuarterRateAt48k)
{
    ProcRig rig("sine_osc", 48000, 64);
    // 12000 Hz is a quarter of 48000, so each sample moves a quarter cycle. The first sample is
    // already a quarter in, which gives 1, 0, -1, 0.
    const auto out = runConstant(rig, 12000.0f, 12);
    const float expected[] = {1, 0, -1, 0};
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_NEAR(out[i], expected[i % 4], 1e-7) << i;
}

TEST(SineOsc, ZeroAtAndAboveHalfTheRate)
{
    for (float f : {24000.0f, 30000.0f, 1e9f, -24000.0f})
    {
        SCOPED_TRACE(f);
        ProcRig rig("sine_osc", 48000, 64);
        const auto out = runConstant(rig, f, 256);
        for (float v : out)
            ASSERT_EQ(v, 0.0f);
    }
}

// One cycle per 1/f seconds: a low frequency traces a sine within the cubic's error (about 0.02),
// and the fade
// halves the positive side at 0.4 times the rate.
TEST(SineOsc, ShapeBoundsAndFade)
{
    ProcRig rig("sine_osc", 48000, 64);
    const auto out = runConstant(rig, 100.0f, 960); // two cycles
    float peak = 0.0f;
    for (size_t i = 0; i < out.size(); ++i)
    {
        // The sample index is i + 1 because the first output is one step into the cycle, not at
        // phase 0.
        const double ideal = std::sin(2.0 * M_PI * 100.0 * static_cast<double>(i + 1) / 48000.0);
        ASSERT_NEAR(out[i], ideal, 0.025) << i;
        ASSERT_LE(std::fabs(out[i]), 1.0f);
        peak = std::max(peak, std::fabs(out[i]));
    }
    EXPECT_GT(peak, 0.9999f);

    ProcRig up("sine_osc", 48000, 64);
    ProcRig down("sine_osc", 48000, 64);
    const auto a = runConstant(up, 0.4f * 48000.0f, 64);
    // b runs at -19200 Hz, the mirror of a at +19200 Hz.
    const auto b = runConstant(down, -0.4f * 48000.0f, 64);
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR(a[i], -0.5f * b[i], 1e-6f) << i;
}

TEST(SineOsc, NaNFrequencySticksUntilClear)
{
    ProcRig rig("sine_osc", 48000, 64);
    TWSignal& f = rig.input(1);
    ASSERT_EQ(rig.prepare(), 0);
    f.fill(std::numeric_limits<float>::quiet_NaN());
    rig.proc->process(64);
    EXPECT_TRUE(std::isnan(rig.out()[63]));
    // A valid frequency in the next block still leaves NaN, so the NaN sits in the state rather
    // than in the input.
    f.fill(12000.0f);
    rig.proc->process(64);
    EXPECT_TRUE(std::isnan(rig.out()[63]));
    // After clear(), 12000 Hz starts over and gives 1 on the first sample, as in QuarterRateAt48k.
    rig.proc->clear();
    rig.proc->process(4);
    EXPECT_NEAR(rig.out()[0], 1.0f, 1e-7);
}

// "mode", "gain" and the second inputs are accepted and change nothing.
TEST(Oscillators, UnusedParamsAndInputsChangeNothing)
{
    for (const char* key : {"phasor", "sine_osc"})
    {
        SCOPED_TRACE(key);
        ProcRig plain(key, 48000, 64);
        const auto a = runConstant(plain, 1234.5f, 256);
        ProcRig other(key, 48000, 64);
        // Each proc gets a param it does not use. Input 2 is then fed a constant 0.75.
        other.set(std::string(key) == "phasor" ? "mode" : "gain", 3.0f);
        other.constant(2, 0.75f);
        const auto b = runConstant(other, 1234.5f, 256);
        EXPECT_EQ(a, b);
    }
}
