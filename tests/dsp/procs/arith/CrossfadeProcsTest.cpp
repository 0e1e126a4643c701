// sum, sample_rate, dxdt, fade, fade_bipolar and pan.
#include "tests/dsp/procs/ProcHarness.h"
#include "tests/support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using twtest::ProcHarness;

namespace
{
constexpr float sentinel = -12345.0f;
const float inf = std::numeric_limits<float>::infinity();

void fillOutputs(ProcHarness& h, float v)
{
    for (auto& o : h.outputs)
        for (int i = 0; i < o->size; ++i)
            o->data[i] = v;
}

std::vector<float> ramp(float start, float step, int n = 128)
{
    std::vector<float> v(size_t(n), 0.0f);
    for (int i = 0; i < n; ++i)
        v[size_t(i)] = start + step * float(i);
    return v;
}

void setInput(ProcHarness& h, unsigned n, bool constant, float v)
{
    constant ? h.setConstant(n, v) : h.setFull(n, std::vector<float>(128, v));
}
} // namespace

TEST(ShapingRegistration, KeysAndNamesInOrder)
{
    struct Case
    {
        const char* key;
        std::vector<const char*> params, inputs, outputs;
    };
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
    EXPECT_EQ(sum.proc->getNumInputs(), 0u);
    EXPECT_EQ(sum.proc->getInputIndex(TWSymbol("x#3")), 3u);
    EXPECT_EQ(sum.proc->getInputIndex(TWSymbol("2")), 2u);
    EXPECT_EQ(sum.proc->getOutputIndex(TWSymbol("out")), 1u);
}

TEST(Sum, AddsFedInputsInOrderAndSkipsGaps)
{
    ProcHarness h("sum");
    h.proc->growInputs(3);
    h.inputs.resize(3);
    const auto a = ramp(1.0f, 0.5f);
    h.setFull(1, a);
    h.setConstant(3, 0.25f); // input 2 stays unconnected: the null input
    ASSERT_EQ(h.prepare(), 0);
    fillOutputs(h, sentinel);
    TWSignal& out = h.run(100);
    EXPECT_EQ(out.mask, -1);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(out.data[i], (a[size_t(i)] + 0.0f) + 0.25f) << i;
    for (int i = 100; i < out.size; ++i)
        ASSERT_EQ(out.data[i], 0.0f) << i; // the whole output is cleared first

    fillOutputs(h, sentinel);
    h.run(0);
    EXPECT_EQ(out.data[0], 0.0f);
}

TEST(Sum, NoInputsGiveZerosAndAConstantGivesAFullSignal)
{
    ProcHarness none("sum");
    ASSERT_EQ(none.prepare(), 0);
    fillOutputs(none, sentinel);
    TWSignal& zero = none.run();
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(zero.data[i], 0.0f);

    ProcHarness one("sum");
    one.proc->growInputs(1);
    one.inputs.resize(1);
    one.setConstant(1, -2.5f);
    ASSERT_EQ(one.prepare(), 0);
    TWSignal& out = one.run();
    EXPECT_EQ(out.mask, -1);
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(out.data[i], -2.5f);
}

TEST(SampleRate, ConstantRateAndStoredReciprocal)
{
    for (auto [rate, inv] : {std::pair<int, float>{44100, 2.26757365e-05f}, {48000, 2.08333331e-05f}})
    {
        ProcHarness h("sample_rate", rate);
        ASSERT_EQ(h.prepare(), 0);
        fillOutputs(h, sentinel);
        h.run(0);
        EXPECT_EQ(h.out(1).mask, 0);
        EXPECT_EQ(h.out(1).data[0], float(rate));
        EXPECT_EQ(h.out(2).mask, 0);
        EXPECT_EQ(h.out(2).data[0], inv);
        EXPECT_EQ(h.out(2).data[0], h.context.invSampleRate);
        EXPECT_EQ(h.out(1).data[1], sentinel);
    }
}

TEST(DxDt, DifferenceOfScaledSamplesAcrossBlocks)
{
    ProcHarness h("dxdt");
    const float sr = 44100.0f;
    h.setConstant(1, 0.5f);
    ASSERT_EQ(h.prepare(), 0);
    TWSignal& out = h.run(64);
    EXPECT_EQ(out.mask, -1);
    EXPECT_EQ(out.data[0], sr * 0.5f);
    for (int i = 1; i < 64; ++i)
        ASSERT_EQ(out.data[i], 0.0f) << i;

    // A ramp: each frame is sr x[i] - sr x[i - 1]; the first uses the previous block's last input.
    const auto x = ramp(0.001f, 0.0003f);
    h.setFull(1, x);
    h.run(50);
    EXPECT_EQ(out.data[0], sr * x[0] - sr * 0.5f);
    for (int i = 1; i < 50; ++i)
        ASSERT_EQ(out.data[i], sr * x[size_t(i)] - sr * x[size_t(i - 1)]) << i;
    EXPECT_NEAR(out.data[10], sr * 0.0003f, 0.01f);

    h.run(0); // nothing written, the previous value kept
    h.run(1);
    EXPECT_EQ(out.data[0], sr * x[0] - sr * x[49]);

    h.proc->clear();
    h.run(2);
    EXPECT_EQ(out.data[0], sr * x[0]);
}

TEST(Fade, CaseTable)
{
    struct Case
    {
        float in1, in2, mix, expected;
    };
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
    const auto mix = ramp(0.0f, 0.125f);
    h.setFull(3, mix);
    ASSERT_EQ(h.prepare(), 0);
    for (int frames : {0, 1, 3, 5})
    {
        fillOutputs(h, sentinel);
        TWSignal& out = h.run(frames);
        for (int i = 0; i < frames; ++i)
            ASSERT_EQ(out.data[i], 2.0f + 2.0f * mix[size_t(i)]);
        EXPECT_EQ(out.data[frames], sentinel);
    }

    ProcHarness open("fade");
    open.setConstant(1, -6.0f);
    open.setConstant(2, 9.0f);
    ASSERT_EQ(open.prepare(), 0);
    EXPECT_EQ(open.run(3).data[2], -6.0f);
}

TEST(FadeBipolar, CaseTable)
{
    struct Case
    {
        float in1, in2, in3, mix, expected;
    };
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
    EXPECT_EQ(open.run(2).data[1], 5.5f);
}

TEST(Pan, LinearLawUnclampedAndFlagLowered)
{
    struct Case
    {
        float pan, left, right;
    };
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
    const auto x = ramp(-1.0f, 0.02f);
    h.setFull(1, x);
    ASSERT_EQ(h.prepare(), 0);
    EXPECT_TRUE(h.proc->getParamsChanged());
    h.run(0);
    EXPECT_FALSE(h.proc->getParamsChanged());
    h.run(7);
    for (int i = 0; i < 7; ++i)
    {
        const float r = 0.5f * x[size_t(i)];
        EXPECT_EQ(h.out(1).data[i], x[size_t(i)] - r);
        EXPECT_EQ(h.out(2).data[i], r);
    }
}
