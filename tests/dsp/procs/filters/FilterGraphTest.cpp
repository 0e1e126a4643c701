// The filter procs inside graphs built from description strings and run through the engine.

#include "dsp/procs/filters/TWProcBiquad.h"
#include "tests/dsp/procs/GraphHarness.h"
#include "tests/dsp/procs/ProcHarness.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>

using twtest::GraphHarness;

namespace
{
// Wraps one proc element, which must be named "p", in a root whose input 1 feeds p's "in" and
// whose output 1 is p's "out". Each single-proc test then needs only the proc element.
std::string oneProc(const std::string& procElement)
{
    return R"(<?xml version="1.0"?><rootproc>)" + procElement +
           R"(<input proc="p" input="in" alias="1"/><output proc="p" output="out" alias="1"/></rootproc>)";
}
} // namespace

TEST(FilterGraph, AllpassDiffusesAnImpulse)
{
    // The impulse sits on sample 0 only; every other input sample of the graph stays at 0.
    GraphHarness g(oneProc(R"(<proc class="allpass" name="p" time="0.001" gain="0.5"/>)"), 1);
    ASSERT_TRUE(g.ready()) << g.prepareOutput;
    g.in[0][0] = 1.0f;
    // The 44-sample echoes at 44, 88, 132 and so on cross the vector boundaries, so state carried
    // between vectors is exercised.
    g.run(300); // vectors of 128, 128 and 44
    // (z^-44 - 0.5) / (1 - 0.5 z^-44): -0.5 now, then 0.75 x 0.5^(k-1) every 44 samples.
    for (unsigned n = 0; n < 300; ++n)
    {
        float expected = 0.0f;
        // Worked values: sample 0 gives -0.5, 44 gives 0.75, 88 gives 0.375 and 132 gives 0.1875.
        // Every sample that is not a multiple of 44 must stay within 1e-7 of zero.
        if (n == 0)
            expected = -0.5f;
        else if (n % 44 == 0)
            expected = 0.75f * std::pow(0.5f, float(n / 44 - 1));
        ASSERT_NEAR(g.out[0][n], expected, 1e-7f) << n;
    }
}

TEST(FilterGraph, OnePoleSmoothsAStep)
{
    GraphHarness g(oneProc(R"(<proc class="onepole" name="p" frequency="16000" gain="0.5"/>)"), 1);
    ASSERT_TRUE(g.ready()) << g.prepareOutput;
    std::fill(g.in[0].begin(), g.in[0].end(), 1.0f);
    g.run(200);
    // The expected curve is a step response that climbs geometrically toward gain 0.5. For
    // example, n = 0 gives 0.5 x 0.364738 = 0.182369 and n = 1 gives 0.5 x (1 - 0.635262^2) =
    // 0.298221.
    for (unsigned n = 0; n < 200; ++n)
        ASSERT_NEAR(g.out[0][n], 0.5 * (1.0 - std::pow(1.0 - 0.364738, n + 1)), 1e-6) << n;
}

TEST(FilterGraph, DCBlockerPrintsAtPrepareAndRemovesAConstant)
{
    GraphHarness g(oneProc(R"(<proc class="dc_blocker" name="p"/>)"), 1);
    ASSERT_TRUE(g.ready()) << g.prepareOutput;
    // The banner and the coefficient line must appear in what was printed while the graph was
    // prepared.
    EXPECT_NE(g.prepareOutput.find("**************\nDC Blocker: coeff R = 0.999996\n"), std::string::npos)
        << g.prepareOutput;
    std::fill(g.in[0].begin(), g.in[0].end(), 0.8f);
    // The capture starts only after prepare, so it sees what processing prints, and that must be
    // nothing.
    twtest::StdoutCapture processOutput;
    g.run(256);
    EXPECT_EQ(processOutput.text(), "");
    // With a constant 0.8 the first sample comes through exactly. The output then sinks slowly and
    // is still above 0.79 after 256 samples.
    EXPECT_EQ(g.out[0][0], 0.8f);
    EXPECT_LT(g.out[0][255], g.out[0][0]);
    EXPECT_GT(g.out[0][255], 0.79f);
}

// The product's output filter: a published brightness glides into the biquad's frequency through
// multiply-add (1000 Hz + 15000 Hz x brightness), with a constant q.
TEST(FilterGraph, BrightnessSteersTheBiquad)
{
    // Worked frequencies: brightness 0.5 gives 15000 x 0.5 + 1000 = 8500 Hz, and brightness 1
    // gives 16000 Hz. These match the two reference designs checked below.
    const std::string description = R"(<?xml version="1.0"?><rootproc>
        <proc class="param_to_sig" name="brightness" in="0.5"/>
        <proc class="param_to_sig" name="freq_mul" in="15000"/>
        <proc class="param_to_sig" name="freq_add" in="1000"/>
        <proc class="param_to_sig" name="bandpass_q" in="0.25"/>
        <proc class="multiply_add" name="brightness_to_freq"/>
        <proc class="biquad" name="p" mode="0"/>
        <connect from="brightness" output="out" to="brightness_to_freq" input="m1"/>
        <connect from="freq_mul" output="out" to="brightness_to_freq" input="m2"/>
        <connect from="freq_add" output="out" to="brightness_to_freq" input="a1"/>
        <connect from="brightness_to_freq" output="out" to="p" input="frequency"/>
        <connect from="bandpass_q" output="out" to="p" input="q"/>
        <input proc="p" input="in" alias="1"/>
        <output proc="p" output="out" alias="1"/>
        <param proc="brightness" param="in" alias="brightness"><default value="0.5"/></param>
        </rootproc>)";
    GraphHarness g(description, 1);
    ASSERT_TRUE(g.ready()) << g.prepareOutput;
    auto* bq = g.proc<TWProcBiquad>("p");
    ASSERT_NE(bq, nullptr);

    // Builds a separate biquad with constant frequency on input 2 and q 0.25 on input 3. Running
    // it for zero frames yields reference coefficients to compare bit for bit with the graph's
    // settled ones.
    auto coefficientsAt = [](float frequency)
    {
        twtest::ProcHarness h("biquad");
        h.in(1);
        h.setConstant(2, frequency);
        h.setConstant(3, 0.25f);
        EXPECT_EQ(h.prepare(), 0);
        h.run(0);
        const auto& b = h.as<TWProcBiquad>();
        return std::array<float, 5>{b.getB0().data[0], b.getB1().data[0], b.getB2().data[0],
                                    b.getA1().data[0], b.getA2().data[0]};
    };
    auto current = [bq]
    {
        return std::array<float, 5>{bq->getB0().data[0], bq->getB1().data[0], bq->getB2().data[0],
                                    bq->getA1().data[0], bq->getA2().data[0]};
    };

    std::fill(g.in[0].begin(), g.in[0].end(), 1.0f);
    g.run(512); // the first glides from 0 (441 samples) run per-sample coefficients
    // A mask of -1 means the coefficient signals are still full, per sample, during the glide.
    // Once the glide ends, a mask of 0 means they have settled to constants.
    EXPECT_EQ(bq->getB0().mask, -1);
    g.run(128);
    EXPECT_EQ(bq->getB0().mask, 0);
    // Exact equality: the settled coefficients must be the very ones a biquad computes for 8500 Hz
    // directly.
    EXPECT_EQ(current(), coefficientsAt(8500.0f));
    EXPECT_NEAR(g.out[0][127], 1.0f, 1e-3f); // low-pass: DC passes

    // Publishing a new brightness starts another glide, so the next block is back to per-sample
    // coefficients. After 512 more samples they settle on the 16000 Hz design.
    g.engine.setPublishedParam(g.engine.getParamIndex(TWSymbol("brightness")), 1.0f);
    g.run(128);
    EXPECT_EQ(bq->getB0().mask, -1);
    g.run(512);
    EXPECT_EQ(bq->getB0().mask, 0);
    EXPECT_EQ(current(), coefficientsAt(16000.0f));
}

TEST(FilterGraph, ReverbLikeChainAllocatesNothingWhileRunning)
{
    // The chain runs lp, ap1, ap2, dc and then bq. The only published param, "cutoff", is index 0,
    // which is the one set at block 3.
    const std::string description = R"(<?xml version="1.0"?><rootproc>
        <proc class="onepole" name="lp" frequency="40000"/>
        <proc class="allpass" name="ap1" time="0.00476" gain="0.75"/>
        <proc class="allpass" name="ap2" time="0.00358" gain="0.7"/>
        <proc class="dc_blocker" name="dc"/>
        <proc class="param_to_sig" name="f" in="8000"/>
        <proc class="param_to_sig" name="q" in="0.25"/>
        <proc class="biquad" name="bq"/>
        <connect from="lp" output="out" to="ap1" input="in"/>
        <connect from="ap1" output="out" to="ap2" input="in"/>
        <connect from="ap2" output="out" to="dc" input="in"/>
        <connect from="dc" output="out" to="bq" input="in"/>
        <connect from="f" output="out" to="bq" input="frequency"/>
        <connect from="q" output="out" to="bq" input="q"/>
        <input proc="lp" input="in" alias="1"/>
        <output proc="bq" output="out" alias="1"/>
        <param proc="f" param="in" alias="cutoff"><range low="100" high="16000"/><default value="8000"/></param>
        </rootproc>)";
    GraphHarness g(description, 1);
    ASSERT_TRUE(g.ready()) << g.prepareOutput;
    for (unsigned n = 0; n < 512; ++n)
        g.in[0][n] = std::sin(0.05f * float(n));
    // A first block of 512 runs before any counting, so allocations made on the first pass are not
    // counted.
    g.run(512);
    size_t allocations = 0;
    for (int b = 0; b < 8; ++b)
    {
        // 2000 lies inside the cutoff range of 100 to 16000, so a param change happens inside the
        // counted blocks.
        if (b == 3)
            g.engine.setPublishedParam(0, 2000.0f);
        twtest::AllocationCounter counter;
        // Even blocks run 301 frames and odd blocks run 512. The last block, b = 7, runs 512, so
        // the first 301 outputs checked below come from it.
        g.run(b % 2 ? 512 : 301);
        allocations += counter.count();
    }
    EXPECT_EQ(allocations, 0u);
    for (unsigned n = 0; n < 301; ++n)
        ASSERT_TRUE(std::isfinite(g.out[0][n])) << n;
}
