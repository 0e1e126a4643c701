// The down- and upsampler procs on their own, and resampling containers built by the engine.

#include "dsp/engine/TWDSPEngine.h"
#include "dsp/engine/TWProcContainer.h"
#include "dsp/procs/filters/TWProcDownsample.h"
#include "dsp/procs/filters/TWProcUpsample.h"
#include "foundation/TWPath.h"
#include "tests/dsp/procs/ProcHarness.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

using twtest::ProcHarness;

namespace
{
// Returns n samples with a 1 at the front and zeros after it, so n must be at least 1.
std::vector<float> impulse(int n)
{
    std::vector<float> v(size_t(n), 0.0f);
    v[0] = 1.0f;
    return v;
}

// A downsampler with its ratio adopted, as a container sets it up.
void setRatio(ProcHarness& h, float r)
{
    // Setting the param alone is not enough: setup is the call after which getRatio reflects the
    // new value.
    h.set("ratio", r);
    h.proc->setup();
}

// Outputs of a downsampler of ratio r fed the given input in one call of input.size() frames.
std::vector<float> downsampled(float r, const std::vector<float>& input, float order = 2.0f,
                               float steep = 0.0f)
{
    // The vector size equals the input length, so the whole input passes in a single call.
    ProcHarness h("downsample", 44100, static_cast<int>(input.size()));
    h.setFull(1, input);
    setRatio(h, r);
    h.set("order", order);
    h.set("steep", steep);
    EXPECT_EQ(h.prepare(), 0);
    h.run();
    // The count of results is the input length divided by the ratio, rounded down. For example, 16
    // samples at ratio 2 give 8 results, and at ratio 4 give 4.
    const size_t n = input.size() / size_t(r);
    return std::vector<float>(h.out().data, h.out().data + n);
}
} // namespace

TEST(Downsample, RegistersNamesAndDefaults)
{
    ProcHarness h("downsample");
    ASSERT_NE(h.proc, nullptr);
    const auto& params = h.proc->procInfo().getClassParamMap();
    EXPECT_EQ(params.at(TWSymbol("ratio")), 1u);
    EXPECT_EQ(params.at(TWSymbol("order")), 2u);
    EXPECT_EQ(params.at(TWSymbol("steep")), 3u);
    EXPECT_EQ(h.proc->getInputIndex(TWSymbol("in")), 1u);
    EXPECT_EQ(h.proc->getOutputIndex(TWSymbol("out")), 1u);
    EXPECT_EQ(h.get("ratio"), 1.0f);
    EXPECT_EQ(h.get("order"), 2.0f);
    EXPECT_EQ(h.get("steep"), 0.0f);
    EXPECT_EQ(h.as<TWProcDownsample>().getRatio(), TWRatio(1, 1));
}

TEST(Downsample, SetupAdoptsTheRatioSaturated)
{
    ProcHarness h("downsample");
    auto& d = h.as<TWProcDownsample>();
    // The ratio is truncated and saturated into an unsigned count: 16.9 becomes 16, -3 and NaN
    // become 0, and 1e12 clamps to 4294967295. The count is held as TWRatio(1, count).
    const std::pair<float, uint32_t> cases[] = {
        {2.0f, 2u}, {16.9f, 16u}, {-3.0f, 0u}, {NAN, 0u}, {1e12f, 4294967295u}};
    for (const auto& c : cases)
    {
        setRatio(h, c.first);
        EXPECT_EQ(d.getRatio(), TWRatio(1, c.second)) << c.first;
    }
}

TEST(Downsample, ImpulseAndStepResponsesOfTheDefaultDesign)
{
    // These are fixed reference values of the default design, compared within a few float ulps.
    const std::vector<float> r2 = downsampled(2.0f, impulse(16));
    EXPECT_FLOAT_EQ(r2[0], 0.357271075f);
    EXPECT_FLOAT_EQ(r2[1], 0.244714767f);
    EXPECT_FLOAT_EQ(r2[2], -0.174859017f);
    EXPECT_FLOAT_EQ(r2[3], 0.124944136f);

    const std::vector<float> r4 = downsampled(4.0f, impulse(16));
    EXPECT_FLOAT_EQ(r4[0], 0.156576589f);
    EXPECT_FLOAT_EQ(r4[1], 0.155245602f);

    // 256 ones at ratio 2 give 128 outputs. They overshoot to about 1.19, ring, and end within
    // 1e-4 of 1.
    const std::vector<float> step = downsampled(2.0f, std::vector<float>(256, 1.0f));
    const float expected[] = {0.475507f, 1.19226f, 0.905779f, 1.05712f};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(step[size_t(i)], expected[i], 5e-6f) << i;
    EXPECT_NEAR(step.back(), 1.0f, 1e-4f);
}

TEST(Downsample, EveryRatioPassesDcAndStopsNearNyquist)
{
    for (float r : {2.0f, 4.0f, 8.0f, 16.0f})
    {
        // The alternating +1 and -1 is the highest frequency the input can carry. After 8192
        // samples through the order 12, steep 1 design, DC ends near 1 and this tone near 0 at
        // every ratio.
        std::vector<float> dc(8192, 1.0f), nyquist(8192);
        for (size_t i = 0; i < nyquist.size(); ++i)
            nyquist[i] = (i & 1) ? -1.0f : 1.0f;
        EXPECT_NEAR(downsampled(r, dc, 12.0f, 1.0f).back(), 1.0f, 1e-3f) << r;
        EXPECT_NEAR(downsampled(r, nyquist, 12.0f, 1.0f).back(), 0.0f, 1e-3f) << r;
    }
}

TEST(Downsample, DesignTableByOrderAndSteep)
{
    struct Case
    {
        float order, steep;
        int sections;
        float firstA, lastB;
    };
    // Each row gives the section count in each branch plus two coefficients. Orders 5 and -3 give
    // the same single section as order 2, steep 0.
    const Case cases[] = {
        {12.0f, 1.0f, 6, 0.0366815031f, 0.987816393f}, {10.0f, 1.0f, 5, 0.0514576174f, 0.985475004f},
        {4.0f, 1.0f, 2, 0.120732121f, 0.890786827f},   {12.0f, 0.0f, 6, 0.0167746674f, 0.959968746f},
        {6.0f, 0.0f, 3, 0.0602973923f, 0.92388612f},   {8.0f, 0.5f, 4, 0.0358327888f, 0.941503108f},
        {5.0f, 1.0f, 1, 0.236471027f, 0.71454215f},    {2.0f, 0.0f, 1, 0.236471027f, 0.71454215f},
        {-3.0f, 1.0f, 1, 0.236471027f, 0.71454215f},
    };
    for (const Case& c : cases)
    {
        ProcHarness h("downsample");
        h.set("order", c.order);
        h.set("steep", c.steep);
        h.prepare();
        // Prepare followed by a run of zero frames is enough to design the stages without
        // processing anything.
        h.run(0);
        // Every stage must carry the same design, with its coefficients matched exactly.
        for (int k = 0; k < TWProcDownsample::numStages; ++k)
        {
            const TWHalfBandFilter& s = h.as<TWProcDownsample>().getStage(k);
            ASSERT_EQ(s.getBranchA().getCount(), c.sections) << c.order << " " << c.steep;
            ASSERT_EQ(s.getBranchB().getCount(), c.sections);
            EXPECT_EQ(s.getBranchA().getCoefficient(0), c.firstA) << c.order << " " << c.steep;
            EXPECT_EQ(s.getBranchB().getCoefficient(c.sections - 1), c.lastB) << c.order << " " << c.steep;
        }
    }
}

TEST(Downsample, RatioOneCopiesAndUnsupportedRatiosWriteSilence)
{
    std::vector<float> x(128);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = float(i) - 3.5f;
    {
        ProcHarness h("downsample");
        h.setFull(1, x);
        setRatio(h, 1.0f);
        h.prepare();
        // At ratio 1 the output copies the input sample for sample, over the 100 frames run.
        h.run(100);
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(h.out().data[i], x[size_t(i)]) << i;
    }
    for (float r : {0.0f, 3.0f, 32.0f})
    {
        ProcHarness h("downsample");
        h.setFull(1, x);
        setRatio(h, r);
        h.prepare();
        // Presetting 7 shows that ratios 0, 3 and 32 write zeros over the whole output, not merely
        // leave it alone.
        h.out().fill(7.0f);
        h.run();
        for (int i = 0; i < h.out().size; ++i)
            ASSERT_EQ(h.out().data[i], 0.0f) << r << " " << i;
    }
}

TEST(Downsample, ParamChangeRestartsTheStagesAndClearKeepsThem)
{
    ProcHarness h("downsample", 44100, 16);
    h.setFull(1, impulse(16));
    setRatio(h, 2.0f);
    h.prepare();
    // These 8 outputs of the impulse response are the reference for the restart check below.
    const std::vector<float> first(h.run().data, h.out().data + 8);

    // clear keeps the ringing; setting a param, even to its value, restarts from silence.
    h.proc->clear();
    h.setFull(1, std::vector<float>(16, 0.0f));
    EXPECT_NE(h.run().data[0], 0.0f);
    // Setting "order" to the value it already has still restarts the stages. The same impulse then
    // reproduces the reference exactly.
    h.set("order", 2.0f);
    h.setFull(1, impulse(16));
    h.run();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(h.out().data[i], first[size_t(i)]) << i;
}

TEST(Downsample, ShortVectorsReadZeroPastTheInputsStorage)
{
    // Vector 4 with ratio 16: the one output reads positions 4 to 15, which lie past the input's
    // storage; they read 0, so the result is that of the impulse padded with zeros.
    ProcHarness h("downsample", 44100, 4);
    h.setFull(1, impulse(4));
    setRatio(h, 16.0f);
    h.prepare();
    h.run(4);
    // The reference is the same impulse zero-padded to 16 samples and downsampled in a single
    // call.
    const float padded = downsampled(16.0f, impulse(16))[0];
    EXPECT_EQ(h.out().data[0], padded);
    EXPECT_TRUE(std::isfinite(padded));
    EXPECT_NE(padded, 0.0f);
}

// In a graph the output is a pool buffer that other signals write too, and so is the input past the
// frames of a short vector: after its results the downsampler writes silence up to frames (nothing
// past them), and input positions at or past frames read 0.
TEST(Downsample, WritesEveryFrameAndReadsOnlyTheVectorsSamples)
{
    // Worked counts: ratio 2 writes 3 results and ratio 4 writes (6 + 3) / 4 = 2. Zeros follow up
    // to index 5, and the presets of 9 from index 6 on stay untouched.
    constexpr int frames = 6;
    for (int r : {2, 4})
    {
        std::vector<std::vector<float>> results;
        // The storage past the 6 frames is filled with 0 in one run and with 5e30 in the other.
        // Identical outputs show those positions are never read.
        for (float rest : {0.0f, 5e30f})
        {
            ProcHarness h("downsample", 44100, 16);
            TWSignal& in = h.in(1);
            setRatio(h, static_cast<float>(r));
            h.prepare();
            std::fill_n(in.data, in.size, rest);
            std::fill_n(in.data, frames, 1.0f);
            h.out().fill(9.0f);
            h.run(frames);
            results.emplace_back(h.out().data, h.out().data + h.out().size);
        }
        const int written = (frames + r - 1) / r;
        for (size_t i = 0; i < results[0].size(); ++i)
        {
            ASSERT_EQ(results[0][i], results[1][i]) << r << " " << i;
            if (static_cast<int>(i) < written)
                EXPECT_NE(results[0][i], 9.0f) << r << " " << i;
            else
                EXPECT_EQ(results[0][i], static_cast<int>(i) < frames ? 0.0f : 9.0f) << r << " " << i;
        }
    }
}

TEST(Downsample, ConstantInputIsFilteredLikeAFullOne)
{
    ProcHarness h("downsample", 44100, 32);
    // The constant input is treated as a run of ones: the output becomes full (mask -1) and
    // matches the full-input result exactly.
    h.setConstant(1, 1.0f);
    setRatio(h, 2.0f);
    h.prepare();
    h.run();
    EXPECT_EQ(h.out().mask, -1);
    const std::vector<float> full = downsampled(2.0f, std::vector<float>(32, 1.0f));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(h.out().data[i], full[size_t(i)]) << i;
}

TEST(Downsample, NoAllocationAfterTheFirstBlockAcrossRedesigns)
{
    ProcHarness h("downsample");
    h.setFull(1, impulse(128));
    setRatio(h, 16.0f);
    h.prepare();
    h.run();
    // The counter starts after the first block, and each following run redesigns the stages for a
    // new order and steep.
    twtest::AllocationCounter counter;
    for (float order : {12.0f, 4.0f, 7.0f})
    {
        h.set("order", order);
        h.set("steep", order > 8.0f ? 1.0f : 0.0f);
        h.run();
    }
    EXPECT_EQ(counter.count(), 0u);
}

TEST(Upsample, RegistersNamesWithoutDefaults)
{
    ProcHarness h("upsample");
    ASSERT_NE(h.proc, nullptr);
    const auto& params = h.proc->procInfo().getClassParamMap();
    EXPECT_EQ(params.at(TWSymbol("ratio")), 1u);
    EXPECT_EQ(params.at(TWSymbol("order")), 2u);
    // Unlike the downsampler, "ratio" reads 0 until set, and the shift starts at 0.
    EXPECT_EQ(h.get("ratio"), 0.0f);
    EXPECT_EQ(h.as<TWProcUpsample>().getShift(), 0u);
}

TEST(Upsample, HoldsEachSampleRatioTimes)
{
    struct Case
    {
        float ratio;
        int frames;
        std::vector<float> expected;
    };
    // Input 1 to 8 is held ratio times per sample. Ratios 0 and 1 both copy the input, and ratio
    // 16 over 18 frames gives sixteen 1s and then two 2s.
    const Case cases[] = {
        {4.0f, 8, {1, 1, 1, 1, 2, 2, 2, 2}},
        {2.0f, 5, {1, 1, 2, 2, 3}},
        {1.0f, 4, {1, 2, 3, 4}},
        {0.0f, 4, {1, 2, 3, 4}},
        {16.0f, 18, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2}},
    };
    for (const Case& c : cases)
    {
        ProcHarness h("upsample", 44100, 32);
        h.setFull(1, {1, 2, 3, 4, 5, 6, 7, 8});
        h.set("ratio", c.ratio);
        h.proc->setup();
        h.prepare();
        // The output mask is preset to 0, so the later check shows the run itself marks the output
        // full.
        h.out().mask = 0;
        h.run(c.frames);
        EXPECT_EQ(h.out().mask, -1);
        for (int i = 0; i < c.frames; ++i)
            EXPECT_EQ(h.out().data[i], c.expected[size_t(i)]) << c.ratio << " " << i;
    }
}

TEST(Upsample, ConstantInputStaysConstant)
{
    ProcHarness h("upsample");
    h.set("ratio", 4.0f);
    h.proc->setup();
    h.setConstant(1, 0.25f);
    h.prepare();
    h.run();
    // A constant 0.25 comes out as a constant 0.25, and a run of zero frames leaves it constant.
    EXPECT_EQ(h.out().mask, 0);
    EXPECT_EQ(h.out().data[0], 0.25f);
    h.run(0);
    EXPECT_EQ(h.out().mask, 0);
    // Full again: the output is full again too.
    h.setFull(1, {5, 6});
    // With ratio 4, the full input {5, 6} over 8 frames gives 5, 5, 5, 5, 6, 6, 6, 6, so the last
    // sample is 6.
    h.run(8);
    EXPECT_EQ(h.out().mask, -1);
    EXPECT_EQ(h.out().data[7], 6.0f);
}

TEST(Upsample, RatiosThatAreNotPowersOfTwoUpTo16AreRefusedWithAMessage)
{
    for (float r : {3.0f, 12.0f, 32.0f})
    {
        ProcHarness h("upsample");
        // The name is set so that the refusal message can be checked word for word.
        h.proc->setName(TWSymbol("fast_resamp_in1"));
        h.set("ratio", r);
        twtest::StdoutCapture cap;
        h.proc->setup();
        const std::string rs = std::to_string(int(r));
        EXPECT_EQ(cap.text(),
                  "TWProcUpsample::setup: ratio " + rs +
                      " of fast_resamp_in1 is not a power of two up to 16; its output is silent\n");
        EXPECT_TRUE(h.as<TWProcUpsample>().isRefused());
        std::vector<float> x(128, 1.0f);
        h.setFull(1, x);
        h.prepare();
        h.run();
        // A refused ratio yields a constant 0 output even though the input is full of ones.
        EXPECT_EQ(h.out().mask, 0);
        EXPECT_EQ(h.out().data[0], 0.0f);
    }
    // A good ratio afterwards is taken again, silently.
    ProcHarness h("upsample");
    h.set("ratio", 3.0f);
    {
        twtest::StdoutCapture quiet;
        // The refusal of ratio 3 is captured here so it does not reach the log of the later check.
        h.proc->setup();
    }
    h.set("ratio", 8.0f);
    twtest::StdoutCapture cap;
    h.proc->setup();
    EXPECT_EQ(cap.text(), "");
    EXPECT_FALSE(h.as<TWProcUpsample>().isRefused());
    // Ratio 8 is accepted with no message and a shift of 3, since 2^3 = 8.
    EXPECT_EQ(h.as<TWProcUpsample>().getShift(), 3u);
}

TEST(Upsample, HoldNeverReadsPastTheInput)
{
    // More output frames than the input holds, even after the hold: positions past the input's
    // storage read 0 rather than memory beyond it.
    ProcHarness h("upsample", 44100, 64);
    h.set("ratio", 2.0f);
    h.proc->setup();
    // The harness's input is replaced by an 8-sample signal. The unique_ptr in h.inputs keeps it
    // alive while the proc points at it.
    h.inputs[0] = std::make_unique<TWSignal>(8);
    h.proc->setInput(1, h.inputs[0].get());
    h.inputs[0]->fill(1.0f);
    h.prepare();
    h.run(64);
    // At ratio 2 the 8 input samples cover output positions 0 to 15, so the output holds ones
    // through index 15 and zeros from index 16 on.
    EXPECT_EQ(h.out().data[15], 1.0f);
    EXPECT_EQ(h.out().data[16], 0.0f);
    EXPECT_EQ(h.out().data[63], 0.0f);
}

TEST(Upsample, NoAllocationAfterTheFirstBlock)
{
    EXPECT_EQ(twtest::allocationsAfterFirstBlock("upsample", {{"ratio", 2.0f}}), 0u);
}

// ---------------------------------------------------------------------------------------------------
// Resampling containers inside the engine

namespace
{
// Builds an engine with one input and one output channel from a description, capturing what the
// build and prepare print into log. That log appears in failure messages and in the refusal check.
struct ResamplingRig
{
    explicit ResamplingRig(const std::string& description)
    {
        twtest::StdoutCapture quiet;
        engine.setInputChannels(1);
        engine.setOutputChannels(1);
        juce::XmlDocument document{juce::String(description)};
        built = engine.buildGraphAndInputs(document, true, false, true);
        engine.compileEngine();
        // The vector size given here is 128, and the container's inner vector is checked below as
        // 128 times its ratio.
        engine.prepareToPlay(44100.0, 512, 128);
        log = quiet.text();
    }

    // Runs blocks of 512 host samples of a constant input and returns the output.
    std::vector<float> run(float input, int blocks)
    {
        // The input is a constant buffer of 512 samples per block. Every block's output is
        // appended, so the result holds 512 x blocks samples.
        const unsigned frames = 512;
        std::vector<float> in(frames, input), out(frames), all;
        std::array<const float*, 8> ins{in.data()};
        std::array<float*, 8> outs{out.data()};
        engine.setIOBuffers(ins.data(), outs.data());
        for (int b = 0; b < blocks; ++b)
        {
            engine.processBlock(frames, 0.0, 0.0, 0.0, false);
            all.insert(all.end(), out.begin(), out.end());
        }
        return all;
    }

    TWDSPEngine engine;
    int built = -1;
    std::string log;
};

// Returns a graph holding a container named "fast" with the given ratio and a phasor inside it.
// Host input 1 drives the phasor's frequency through container input "f", and its output "saw" is
// host output 1.
std::string phasorInContainer(int ratio)
{
    return R"(<rootproc><proc class="container" name="fast" ratio=")" + std::to_string(ratio) +
           R"("><proc class="phasor" name="ph"/>
             <input proc="ph" input="frequency" alias="f"/><output proc="ph" output="out" alias="saw"/></proc>
           <input proc="fast" input="f" alias="1"/><output proc="fast" output="saw" alias="1"/></rootproc>)";
}
} // namespace

TEST(ResamplingContainer, PhasorInsideRunsAtTheInnerRateAndKeepsHostTime)
{
    for (int ratio : {2, 4})
    {
        ResamplingRig rig(phasorInContainer(ratio));
        ASSERT_EQ(rig.built, 0) << rig.log;
        ASSERT_TRUE(rig.engine.isEngineEnabled()) << rig.log;
        auto* fast = dynamic_cast<TWProcContainer*>(rig.engine.getProc(TWPath("fast")).get());
        ASSERT_NE(fast, nullptr);
        EXPECT_EQ(fast->sampleRate, 44100 * ratio);
        EXPECT_EQ(fast->vectorSize, 128 * ratio);

        // 441 Hz: the phasor inside takes ratio steps per host sample, each 1/ratio of the step a
        // phasor at the host rate takes, so one cycle lasts 100 * ratio of its own samples and 100
        // host samples.
        const std::vector<float> out = rig.run(441.0f, 4);
        const TWSignal* inner = rig.engine.getProc(TWPath("fast/ph"))->getOutput(1);
        // Worked step: 441 / (44100 x ratio) = 0.01 / ratio per inner sample.
        const float innerStep = inner->data[101] - inner->data[100];
        EXPECT_NEAR(innerStep, 0.01f / float(ratio), 1e-6f) << ratio;
        // After 2048 host samples the phase is 20.48 cycles on.
        EXPECT_NEAR(inner->data[128 * ratio - 1], 0.48f, 2e-3f) << ratio;

        // A drop of more than 0.5 between host samples marks a wrap. 2048 host samples at 100 per
        // cycle hold about 20 wraps, and at least 15 must appear, each about 100 samples apart.
        std::vector<size_t> wraps;
        for (size_t i = 1; i < out.size(); ++i)
            if (out[i] - out[i - 1] < -0.5f)
                wraps.push_back(i);
        ASSERT_GE(wraps.size(), 15u) << ratio;
        for (size_t k = 1; k < wraps.size(); ++k)
            EXPECT_NEAR(double(wraps[k] - wraps[k - 1]), 100.0, 1.0) << ratio << " " << k;
        // Mid-ramp the host-rate output climbs 0.01 per host sample.
        const size_t mid = wraps[5] + 50;
        EXPECT_NEAR(out[mid + 1] - out[mid], 0.01f, 1e-3f) << ratio;
    }
}

// A ratio the resamplers cannot run is refused when the container is prepared: the engine is not
// enabled, rather than running silent.
TEST(ResamplingContainer, RefusedRatioLeavesTheEngineDisabled)
{
    ResamplingRig rig(phasorInContainer(3));
    // With ratio 3 the log must show an input rate error for the proc "fast".
    EXPECT_NE(rig.log.find("*** proc fast error: inputRateErr\n"), std::string::npos) << rig.log;
    EXPECT_FALSE(rig.engine.isEngineEnabled());
}

TEST(ResamplingContainer, NoAllocationWhileProcessing)
{
    ResamplingRig rig(phasorInContainer(2));
    // One block first runs before counting starts, so the counter sees only later blocks.
    rig.run(441.0f, 1);
    const unsigned frames = 512;
    std::vector<float> in(frames, 100.0f), out(frames);
    std::array<const float*, 8> ins{in.data()};
    std::array<float*, 8> outs{out.data()};
    // The engine is re-pointed at buffers that outlive the counted blocks, because the ones
    // rig.run used are destroyed when it returns.
    rig.engine.setIOBuffers(ins.data(), outs.data());
    twtest::AllocationCounter counter;
    rig.engine.processBlock(frames, 0.0, 0.0, 0.0, false);
    rig.engine.processBlock(frames, 0.0, 0.0, 0.0, false);
    EXPECT_EQ(counter.count(), 0u);
}
