// The shaping procs inside an engine graph, and the real-time rules of their process.
#include "dsp/engine/TWDSPEngine.h"
#include "tests/dsp/procs/ProcHarness.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using twtest::ProcHarness;

namespace
{
// These are the shaping keys whose process is checked for allocation and printing.
const char* const shapingKeys[] = {"sum",           "sample_rate",  "dxdt",          "exp2",
                                   "pow",           "fm_bandwidth", "abs",           "clamp",
                                   "clamp_signal",  "fade",         "fade_bipolar",  "pan",
                                   "cubic_distort", "quantize",     "square_shaper", "warp"};

// Channel 1: quantize, clamp, pan (its "pan" unconnected) and a sum of both pan outputs on inputs
// 1 and 3 (2 unconnected). Channel 2: a square shaper with "fmax" unconnected.
const char* const description = R"(<?xml version="1.0" encoding="UTF-8"?>
<rootproc>
  <proc class="quantize" name="q"/>
  <proc class="clamp" name="c" min="-0.25" max="0.25"/>
  <proc class="pan" name="p"/>
  <proc class="sum" name="s"/>
  <proc class="square_shaper" name="sq"/>
  <connect from="q" output="out" to="c" input="in"/>
  <connect from="c" output="out" to="p" input="in"/>
  <connect from="p" output="out_l" to="s" input="1"/>
  <connect from="p" output="out_r" to="s" input="3"/>
  <input proc="q" input="in" alias="1"/>
  <input proc="sq" input="in" alias="2"/>
  <output proc="s" output="out" alias="1"/>
  <output proc="sq" output="out" alias="2"/>
</rootproc>
)";
} // namespace

TEST(ShapingGraph, ProcsRunInsideAnEngineGraph)
{
    TWDSPEngine engine;
    {
        // Build output is captured so it stays off stdout and shows in a failure message.
        twtest::StdoutCapture quiet;
        engine.setInputChannels(2);
        engine.setOutputChannels(2);
        juce::XmlDocument document{juce::String(description)};
        // Each setup step returns 0 on success; the captured text explains a failure.
        ASSERT_EQ(engine.buildGraphAndInputs(document, true, false, true), 0) << quiet.text();
        ASSERT_EQ(engine.compileEngine(), 0) << quiet.text();
        engine.prepareToPlay(44100.0, 512, 128);
        ASSERT_TRUE(engine.isEngineEnabled()) << quiet.text();
    }

    constexpr unsigned frames = 300;
    // Outputs start at 7 so that any frame the engine leaves unwritten would show.
    std::vector<float> in1(frames), in2(frames), out1(frames, 7.0f), out2(frames, 7.0f);
    for (unsigned i = 0; i < frames; ++i)
    {
        in1[i] = std::sin(0.05f * float(i)) * 0.6f;
        in2[i] = std::cos(0.03f * float(i)) * 1.2f;
    }
    // Only two channels are used; the remaining slots are null.
    std::array<const float*, 8> ins{in1.data(), in2.data()};
    std::array<float*, 8> outs{out1.data(), out2.data()};
    engine.setIOBuffers(ins.data(), outs.data());
    // This is one 300-frame block, which is not a multiple of 128.
    engine.processBlock(frames, 0.0, 0.0, 0.0, false);

    // The same shaper run by hand over the second channel.
    twtest::ProcHarness shaper("square_shaper");
    // The harness block is 128 frames, so only the first 128 frames of channel 2 are compared with
    // it.
    shaper.setFull(1, std::vector<float>(in2.begin(), in2.begin() + 128));
    ASSERT_EQ(shaper.prepare(), 0);
    const TWSignal& shaped = shaper.run();

    for (unsigned i = 0; i < frames; ++i)
    {
        // Channel 1 is computed by hand in the graph's order. Quantize truncates to twelfths, and
        // + 0.0f turns -0 into +0. The value is clamped to ±0.25. Pan with its pan input
        // unconnected gives x - 0.5x and 0.5x. Sum adds inputs 1 to 3, with input 2 as 0. For 0.3:
        // trunc(3.6) / 12 is 0.25, r is 0.125, and the sum is 0.25.
        const float q = std::trunc(in1[i] * 12.0f) / 12.0f + 0.0f;
        const float x = q < -0.25f ? -0.25f : (0.25f < q ? 0.25f : q);
        const float r = 0.5f * x;
        const float sum = ((0.0f + (x - r)) + 0.0f) + r;
        ASSERT_EQ(out1[i], sum) << i;
        if (i < 128)
        {
            ASSERT_EQ(out2[i], shaped.data[i]) << i;
        }
        // The shaper output stays within ±1 on this input.
        ASSERT_LE(std::fabs(out2[i]), 1.0f) << i;
    }

    // Later blocks neither allocate nor print.
    twtest::StdoutCapture cap;
    // The capture and the counter start only after the first block, so setup during the first
    // block may allocate.
    twtest::AllocationCounter counter;
    engine.processBlock(frames, 0.0, 0.0, 0.0, false);
    // A short 77-frame block must also stay free of allocation and output.
    engine.processBlock(77, 0.0, 0.0, 0.0, false);
    EXPECT_EQ(counter.count(), 0u);
    EXPECT_EQ(cap.text(), "");
}

TEST(ShapingProcs, NoAllocationAfterTheFirstBlock)
{
    twtest::StdoutCapture quiet; // warp announces its construction
    for (const char* key : shapingKeys)
        EXPECT_EQ(twtest::allocationsAfterFirstBlock(key), 0u) << key;
    EXPECT_EQ(twtest::allocationsAfterFirstBlock("clamp", {{"min", -0.5f}, {"max", 0.5f}}), 0u);
    EXPECT_EQ(twtest::allocationsAfterFirstBlock("quantize", {{"on", 0.0f}}), 0u);
    EXPECT_EQ(twtest::allocationsAfterFirstBlock("warp", {{"mode", 4.0f},
                                                          {"a", 10.0f},
                                                          {"b", 66.0f},
                                                          {"c", 16.0f},
                                                          {"d", 200.0f},
                                                          {"e", 8.0f},
                                                          {"f", 8.0f},
                                                          {"g", 0.0f},
                                                          {"h", 6.2831855f}}),
              0u);
}

// Nothing is printed while processing; warp prints its mode line only after a params change.
TEST(ShapingProcs, ProcessPrintsNothing)
{
    for (const char* key : shapingKeys)
    {
        std::unique_ptr<twtest::ProcHarness> h;
        {
            twtest::StdoutCapture quiet;
            // make_unique keeps the harness alive past the capture's scope.
            h = std::make_unique<twtest::ProcHarness>(key);
            if (std::string(key) == "warp")
                h->set("mode", 4.0f);
        }
        // Every input, counted from 1, gets a full-rate 0.3.
        for (unsigned n = 1; n <= h->proc->getNumInputs(); ++n)
            h->setFull(n, std::vector<float>(128, 0.3f));
        // The capture opens before prepare, so prepare must print nothing either.
        twtest::StdoutCapture cap;
        ASSERT_EQ(h->prepare(), 0) << key;
        // The runs are a full block, a tail-only block, an empty block and a half block.
        for (int frames : {128, 5, 0, 64})
            h->run(frames);
        EXPECT_EQ(cap.text(), "") << key;
        // Destruction runs under its own capture, outside the checked text.
        twtest::StdoutCapture quiet;
        h.reset();
    }
}

TEST(ShapingRegistration, KeysAndNamesInOrder)
{
    struct Case
    {
        const char* key;
        std::vector<const char*> params, inputs, outputs;
    };
    // Names are listed in index order, so the kth name must resolve to index k + 1.
    const Case cases[] = {
        {"sample_rate", {}, {}, {"out", "inv_out"}},
        {"dxdt", {}, {"in"}, {"out"}},
        {"exp2", {}, {"in"}, {"out"}},
        {"pow", {}, {"base", "exponent"}, {"out"}},
        {"fm_bandwidth", {}, {"c", "m", "i"}, {"out"}},
        {"abs", {}, {"in"}, {"out"}},
        {"clamp", {"min", "max"}, {"in"}, {"out"}},
        {"clamp_signal", {}, {"in", "min", "max"}, {"out"}},
        {"fade", {}, {"in1", "in2", "mix"}, {"out"}},
        {"fade_bipolar", {}, {"in1", "in2", "in3", "mix"}, {"out"}},
        {"pan", {}, {"in", "pan"}, {"out_l", "out_r"}},
        {"cubic_distort", {}, {"in", "distort"}, {"out"}},
        {"quantize", {"on"}, {"in"}, {"out"}},
        {"square_shaper", {}, {"in", "fmax"}, {"out"}},
        {"warp", {"mode", "a", "b", "c", "d", "e", "f", "g", "h"}, {"in"}, {"out"}},
    };
    for (const Case& c : cases)
    {
        twtest::StdoutCapture quiet; // warp announces itself
        ProcHarness h(c.key);
        ASSERT_NE(h.proc, nullptr) << c.key;
        EXPECT_EQ(h.proc->getClassName(), TWSymbol(c.key));
        EXPECT_EQ(h.proc->getClassInputCount(), c.inputs.size()) << c.key;
        EXPECT_EQ(h.proc->getClassOutputCount(), c.outputs.size()) << c.key;
        // Param counts come from the class map, and each listed name must be found.
        EXPECT_EQ(h.proc->procInfo().getClassParamMap().size(), c.params.size()) << c.key;
        for (size_t k = 0; k < c.params.size(); ++k)
            EXPECT_TRUE(h.proc->hasParam(TWSymbol(c.params[k]))) << c.key << " " << c.params[k];
        for (size_t k = 0; k < c.inputs.size(); ++k)
            EXPECT_EQ(h.proc->getInputIndex(TWSymbol(c.inputs[k])), k + 1) << c.key << " " << c.inputs[k];
        for (size_t k = 0; k < c.outputs.size(); ++k)
            EXPECT_EQ(h.proc->getOutputIndex(TWSymbol(c.outputs[k])), k + 1) << c.key << " " << c.outputs[k];
    }
    ProcHarness sum("sum");
    ASSERT_NE(sum.proc, nullptr);
    // sum has no fixed inputs, yet input names resolve by their trailing number: x#3 to 3 and 2 to
    // 2.
    EXPECT_EQ(sum.proc->getNumInputs(), 0u);
    EXPECT_EQ(sum.proc->getInputIndex(TWSymbol("x#3")), 3u);
    EXPECT_EQ(sum.proc->getInputIndex(TWSymbol("2")), 2u);
    EXPECT_EQ(sum.proc->getOutputIndex(TWSymbol("out")), 1u);
}
