// State-variable and Zindra filters, low-pass gate, vactrol and Zindra delay, driven directly.

#include "dsp/procs/filters/TWProcLopassGate.h"
#include "dsp/procs/filters/TWProcVactrol.h"
#include "dsp/procs/filters/TWProcZindraDelay.h"
#include "tests/dsp/procs/ProcHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using twtest::ProcHarness;

namespace
{
struct FilterSettings
{
    float frequency, q, mix;
};

// Output of "svf" or "zindra_filter" fed input x (full) for the given settings over blocks of 128.
std::vector<float> filterRun(const char* key, const std::vector<float>& x, FilterSettings s, int rate = 44100)
{
    ProcHarness h(key, rate);
    h.in(1);
    h.setConstant(2, s.frequency);
    h.setConstant(3, s.q);
    h.setConstant(4, s.mix);
    EXPECT_EQ(h.prepare(), 0);
    std::vector<float> out;
    for (size_t start = 0; start < x.size(); start += 128)
    {
        h.setFull(1, std::vector<float>(x.begin() + long(start),
                                        x.begin() + long(std::min(start + 128, x.size()))));
        const int frames = int(std::min<size_t>(128, x.size() - start));
        const TWSignal& o = h.run(frames);
        out.insert(out.end(), o.data, o.data + frames);
    }
    return out;
}

std::vector<float> impulse(size_t n)
{
    std::vector<float> v(n, 0.0f);
    v[0] = 1.0f;
    return v;
}

std::vector<float> noise(size_t n)
{
    std::vector<float> v(n);
    uint32_t seed = 12345;
    for (float& s : v)
    {
        seed = seed * 1664525u + 1013904223u;
        s = float(seed >> 8) / 8388608.0f - 1.0f;
    }
    return v;
}

void expectSame(const std::vector<float>& a, const std::vector<float>& b, const char* what)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(a[i], b[i]) << what << " at " << i;
}
} // namespace

TEST(StateVariableFilters, RegisterTheirNames)
{
    for (const char* key : {"svf", "zindra_filter"})
    {
        ProcHarness h(key);
        ASSERT_NE(h.proc, nullptr) << key;
        EXPECT_EQ(h.proc->getInputIndex(TWSymbol("in")), 1u);
        EXPECT_EQ(h.proc->getInputIndex(TWSymbol("frequency")), 2u);
        EXPECT_EQ(h.proc->getInputIndex(TWSymbol("q")), 3u);
        EXPECT_EQ(h.proc->getInputIndex(TWSymbol("mix")), 4u);
        EXPECT_EQ(h.proc->getOutputIndex(TWSymbol("out")), 1u);
    }
    EXPECT_TRUE(ProcHarness("svf").proc->procInfo().getClassParamMap().empty());
    EXPECT_EQ(ProcHarness("zindra_filter").proc->procInfo().getClassParamMap().at(TWSymbol("mode")), 1u);
}

TEST(StateVariableFilters, SvfSettlesOnConstantInputByMix)
{
    const std::vector<float> one(8192, 1.0f);
    EXPECT_NEAR(filterRun("svf", one, {1000.0f, 0.0f, -1.0f}).back(), 1.0f, 1e-4f);
    EXPECT_NEAR(filterRun("svf", one, {1000.0f, 0.0f, 0.0f}).back(), 0.0f, 1e-4f);
    EXPECT_NEAR(filterRun("svf", one, {1000.0f, 0.0f, 1.0f}).back(), 0.0f, 1e-4f);
}

TEST(StateVariableFilters, ZindraSettlesBelowConstantInput)
{
    EXPECT_NEAR(filterRun("zindra_filter", std::vector<float>(8192, 1.0f), {1000.0f, 0.0f, -1.0f}).back(),
                0.976f, 0.001f);
    EXPECT_NEAR(filterRun("zindra_filter", std::vector<float>(8192, 10.0f), {1000.0f, 0.0f, -1.0f}).back(),
                5.46f, 0.01f);
}

TEST(StateVariableFilters, SettingsThatActAlike)
{
    // Frequencies below the floor act as the floor, above half the rate as half the rate; q is
    // limited to the damping range (svf: damping 1 - q at 0 or more, so q 2 rings like q 1).
    const std::vector<float> x = noise(1024);
    struct Pair
    {
        const char* key;
        FilterSettings a, b;
    };
    const Pair pairs[] = {
        {"svf", {0.0f, 0.3f, 0.5f}, {1.0f, 0.3f, 0.5f}},
        {"svf", {-50.0f, 0.3f, -1.0f}, {1.0f, 0.3f, -1.0f}},
        {"svf", {30000.0f, 0.3f, 1.0f}, {22050.0f, 0.3f, 1.0f}},
        {"svf", {500.0f, 2.0f, 1.0f}, {500.0f, 1.0f, 1.0f}},
        {"zindra_filter", {5.0f, 0.3f, 0.5f}, {20.0f, 0.3f, 0.5f}},
        {"zindra_filter", {-1.0f, 0.3f, -1.0f}, {20.0f, 0.3f, -1.0f}},
        {"zindra_filter", {40000.0f, 0.3f, 1.0f}, {22050.0f, 0.3f, 1.0f}},
        {"zindra_filter", {800.0f, 2.0f, 1.0f}, {800.0f, 1.0f / 0.95f, 1.0f}},
        {"zindra_filter", {800.0f, -4.0f, -1.0f}, {800.0f, 0.0f, -1.0f}},
        {"zindra_filter", {800.0f, 0.05f, 0.0f}, {800.0f, 0.1f / 0.95f, 0.0f}},
    };
    for (const Pair& p : pairs)
        expectSame(filterRun(p.key, x, p.a), filterRun(p.key, x, p.b), p.key);
}

TEST(StateVariableFilters, MixCrossfadesFromNegatedHighPass)
{
    const std::vector<float> x = noise(512);
    for (const char* key : {"svf", "zindra_filter"})
    {
        const auto hp = filterRun(key, x, {700.0f, 0.4f, 0.0f});  // -H
        const auto bp = filterRun(key, x, {700.0f, 0.4f, 1.0f});  // B
        const auto lp = filterRun(key, x, {700.0f, 0.4f, -1.0f}); // L
        const auto up = filterRun(key, x, {700.0f, 0.4f, 0.5f});
        const auto down = filterRun(key, x, {700.0f, 0.4f, -0.5f});
        for (size_t i = 0; i < x.size(); ++i)
        {
            ASSERT_NEAR(up[i], 0.5f * bp[i] + 0.5f * hp[i], 1e-5f) << key << " " << i;
            ASSERT_NEAR(down[i], 0.5f * lp[i] + 0.5f * hp[i], 1e-5f) << key << " " << i;
        }
    }
}

TEST(StateVariableFilters, HighQStaysFiniteAndRings)
{
    for (const char* key : {"svf", "zindra_filter"})
    {
        // No damping: svf from q 1, zindra_filter from q 1/0.95.
        for (float q : {1.06f, 2.0f, 50.0f})
        {
            const auto out = filterRun(key, impulse(44100), {2000.0f, q, 1.0f});
            float tail = 0.0f;
            for (size_t i = 0; i < out.size(); ++i)
            {
                ASSERT_TRUE(std::isfinite(out[i])) << key << " q " << q << " at " << i;
                if (i > 40000)
                    tail = std::max(tail, std::fabs(out[i]));
            }
            EXPECT_LT(tail, 2.0f) << key << " q " << q;
            EXPECT_GT(tail, 1e-3f) << key << " q " << q; // still ringing a second later
        }
    }
}

TEST(StateVariableFilters, ClearZeroFramesAndModeLeaveNoTrace)
{
    for (const char* key : {"svf", "zindra_filter"})
    {
        ProcHarness h(key);
        h.setFull(1, noise(128));
        h.setConstant(2, 1500.0f);
        h.setConstant(3, 0.7f);
        h.setConstant(4, 1.0f);
        h.prepare();
        h.run();
        // frames 0 changes nothing: the next block continues as if it had not happened.
        ProcHarness twin(key);
        twin.setFull(1, noise(128));
        twin.setConstant(2, 1500.0f);
        twin.setConstant(3, 0.7f);
        twin.setConstant(4, 1.0f);
        twin.prepare();
        twin.run();
        h.run(0);
        if (h.proc->hasParam(TWSymbol("mode")))
            h.set("mode", 3.0f);
        h.setFull(1, std::vector<float>(128, 0.25f));
        twin.setFull(1, std::vector<float>(128, 0.25f));
        h.run();
        twin.run();
        for (int i = 0; i < 128; ++i)
            ASSERT_EQ(h.out().data[i], twin.out().data[i]) << key << " " << i;
        // After clear a zero input gives zero output.
        h.proc->clear();
        h.setFull(1, std::vector<float>(128, 0.0f));
        h.run();
        for (int i = 0; i < 128; ++i)
            ASSERT_EQ(h.out().data[i], 0.0f) << key << " " << i;
    }
}

// ---------------------------------------------------------------------------------------------------
// Low-pass gate

TEST(LopassGate, RegistersNamesAndModeDefault)
{
    ProcHarness h("lopass_gate");
    ASSERT_NE(h.proc, nullptr);
    EXPECT_EQ(h.proc->procInfo().getClassParamMap().at(TWSymbol("mode")), 1u);
    EXPECT_EQ(h.proc->getInputIndex(TWSymbol("in")), 1u);
    EXPECT_EQ(h.proc->getInputIndex(TWSymbol("level")), 2u);
    EXPECT_EQ(h.get("mode"), 0.0f);
}

TEST(LopassGate, PlainModesMultiplyByTheLevel)
{
    const std::vector<float> x = noise(128);
    std::vector<float> level(128);
    for (size_t i = 0; i < level.size(); ++i)
        level[i] = float(i) / 64.0f - 1.0f;
    for (float mode : {0.0f, 2.0f, 0.99f, -1.0f})
    {
        ProcHarness h("lopass_gate");
        h.set("mode", mode);
        h.setFull(1, x);
        h.setFull(2, level);
        h.prepare();
        h.run();
        for (int i = 0; i < 128; ++i)
            ASSERT_EQ(h.out().data[i], x[size_t(i)] * level[size_t(i)]) << mode << " " << i;
        h.setConstant(2, 0.3f);
        h.run();
        for (int i = 0; i < 128; ++i)
            ASSERT_EQ(h.out().data[i], x[size_t(i)] * 0.3f) << mode << " " << i;
    }
}

TEST(LopassGate, GateGainAndCutoffFollowTheLevel)
{
    EXPECT_FLOAT_EQ(TWProcLopassGate::gateGain(0.01f), 0.5f);
    EXPECT_EQ(TWProcLopassGate::gateGain(0.02f), 1.0f);
    EXPECT_EQ(TWProcLopassGate::gateGain(0.7f), 1.0f);
    EXPECT_EQ(TWProcLopassGate::gateGain(0.0f), 0.0f);
    EXPECT_EQ(TWProcLopassGate::gateGain(-0.5f), 0.0f);
    const float fmax = 44100.0f * 0.45f;
    EXPECT_EQ(TWProcLopassGate::gateCutoff(0.0f, fmax), 10.0f);
    EXPECT_EQ(TWProcLopassGate::gateCutoff(-2.0f, fmax), 10.0f);
    EXPECT_FLOAT_EQ(TWProcLopassGate::gateCutoff(0.5f, fmax), 11240.0f);
    EXPECT_EQ(TWProcLopassGate::gateCutoff(1.0f, fmax), fmax);

    // The proc's coefficients at level 0.5 are those of an 11240 Hz low-pass: unity at DC.
    ProcHarness h("lopass_gate");
    h.set("mode", 1.0f);
    h.in(1);
    h.setConstant(2, 0.5f);
    h.prepare();
    h.run(0);
    auto& g = h.as<TWProcLopassGate>();
    EXPECT_EQ(g.getGain().data[0], 1.0f);
    const float b = g.getB0().data[0] + g.getB1().data[0] + g.getB2().data[0];
    const float a = 1.0f + g.getA1().data[0] + g.getA2().data[0];
    EXPECT_NEAR(b / a, 1.0f, 1e-4f);
    const float w = 11240.0f * 6.2831855f / 44100.0f;
    EXPECT_NEAR(g.getA1().data[0], -2.0f * std::cos(w) / (1.0f + std::sin(w) * 0.5f / 0.7f), 1e-5f);
}

TEST(LopassGate, OpenGateSettlesAtTheInputAndModeOneAndAHalfIsAGate)
{
    for (float mode : {1.0f, 1.5f})
    {
        ProcHarness h("lopass_gate");
        h.set("mode", mode);
        h.setConstant(1, 1.0f);
        h.setConstant(2, 1.0f);
        h.prepare();
        for (int b = 0; b < 20; ++b)
            h.run();
        EXPECT_NEAR(h.out().data[127], 1.0f, 1e-5f) << mode;
    }
}

TEST(LopassGate, CoefficientMasksFollowTheLevelsConstancy)
{
    ProcHarness h("lopass_gate");
    h.set("mode", 1.0f);
    h.setFull(1, noise(128));
    h.setConstant(2, 0.5f);
    h.prepare();
    h.run();
    auto& g = h.as<TWProcLopassGate>();
    EXPECT_EQ(g.getGain().mask, 0);
    EXPECT_EQ(g.getB0().mask, 0);

    std::vector<float> ramp(128);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(i) / 12800.0f; // 0 .. 0.01
    h.setFull(2, ramp);
    h.run();
    EXPECT_EQ(g.getGain().mask, -1);
    EXPECT_EQ(g.getA2().mask, -1);
    EXPECT_EQ(g.getGain().data[0], 0.0f);
    EXPECT_FLOAT_EQ(g.getGain().data[64], TWProcLopassGate::gateGain(ramp[64]));

    // Back to the same constant as before: element 0 holds the ramp's first sample until it is
    // computed again, and it is.
    h.setConstant(2, 0.5f);
    h.run();
    EXPECT_EQ(g.getGain().mask, 0);
    EXPECT_EQ(g.getGain().data[0], 1.0f);

    // frames 0 still computes a changed constant level.
    h.setConstant(2, 0.01f);
    h.run(0);
    EXPECT_FLOAT_EQ(g.getGain().data[0], 0.5f);
}

TEST(LopassGate, AfterClearAConstantZeroLevelClosesTheGate)
{
    ProcHarness h("lopass_gate");
    h.set("mode", 1.0f);
    h.setConstant(1, 1.0f);
    h.setConstant(2, 0.0f);
    h.prepare();
    h.run();
    h.setConstant(2, 1.0f);
    for (int b = 0; b < 4; ++b)
        h.run();
    ASSERT_GT(h.out().data[127], 0.5f);
    // A reset without a prepare, then the level that was constant before the open gate.
    h.proc->clear();
    h.setConstant(2, 0.0f);
    for (int b = 0; b < 2; ++b)
    {
        h.run();
        for (int i = 0; i < 128; ++i)
            ASSERT_EQ(h.out().data[i], 0.0f) << b << " " << i;
    }
}

// ---------------------------------------------------------------------------------------------------
// Vactrol

TEST(Vactrol, CoefficientsFromDecay)
{
    ProcHarness h("vactrol");
    ASSERT_NE(h.proc, nullptr);
    EXPECT_EQ(h.get("decay"), 1.0f);
    h.in(1);
    h.prepare();
    h.run(0);
    auto& v = h.as<TWProcVactrol>();
    EXPECT_NEAR(v.getRise(), 0.11373f, 1e-5f);
    EXPECT_NEAR(v.getFastFall(), 0.0021711f, 1e-7f);
    EXPECT_NEAR(v.getSlowFall(), 0.000021711f, 1e-9f);

    // Decay 0: 0.1, 0.5 and 50 ms. A negative decay is held at 0.
    h.set("decay", 0.0f);
    h.run(0);
    const float rise0 = v.getRise(), fast0 = v.getFastFall(), slow0 = v.getSlowFall();
    EXPECT_FLOAT_EQ(rise0, std::sin(1.0f / 44100.0f * ((0.16f / 0.0001f) * 6.2831855f)));
    EXPECT_FLOAT_EQ(slow0, std::sin(1.0f / 44100.0f * ((0.16f / 0.05f) * 6.2831855f)));
    for (float decay : {-1.0f, -0.05f, -7.0f, NAN})
    {
        h.set("decay", decay);
        h.run(0);
        EXPECT_EQ(v.getRise(), rise0) << decay;
        EXPECT_EQ(v.getFastFall(), fast0) << decay;
        EXPECT_EQ(v.getSlowFall(), slow0) << decay;
    }
}

TEST(Vactrol, RisesFastAndFallsInTwoStages)
{
    ProcHarness h("vactrol");
    h.setConstant(1, 1.0f);
    h.prepare();
    h.run(1);
    auto& v = h.as<TWProcVactrol>();
    EXPECT_EQ(h.out().data[0], v.getRise());
    for (int b = 0; b < 20; ++b)
        h.run();
    const float top = h.out().data[127];
    ASSERT_GT(top, 0.999f);
    // Equal input and output: no change.
    h.setConstant(1, top);
    h.run(4);
    EXPECT_EQ(h.out().data[3], top);
    // High: the fast fall alone.
    h.setConstant(1, 0.0f);
    h.run(1);
    EXPECT_FLOAT_EQ(h.out().data[0], top - v.getFastFall() * top);
    // Near zero: close to the slow fall; below zero: the slow fall alone.
    h.proc->clear();
    h.setConstant(1, -1.0f);
    h.run(1);
    EXPECT_FLOAT_EQ(h.out().data[0], -v.getSlowFall());
    // Decay set between calls acts from the next call's first sample.
    h.proc->clear();
    h.set("decay", 0.0f);
    h.setConstant(1, 1.0f);
    h.run(1);
    EXPECT_EQ(h.out().data[0], v.getRise());
    EXPECT_FLOAT_EQ(v.getRise(), std::sin(1.0f / 44100.0f * ((0.16f / 0.0001f) * 6.2831855f)));
}

TEST(Vactrol, NegativeDecayStaysFinite)
{
    ProcHarness h("vactrol");
    h.set("decay", -1.0f);
    h.setFull(1, noise(128));
    h.prepare();
    for (int b = 0; b < 100; ++b)
    {
        h.run();
        for (int i = 0; i < 128; ++i)
            ASSERT_TRUE(std::isfinite(h.out().data[i])) << b << " " << i;
    }
    EXPECT_LT(std::fabs(h.out().data[127]), 1.0f);
}

// ---------------------------------------------------------------------------------------------------
// Zindra delay

namespace
{
// A voice with moderate settings: noise in, some feedback.
void voice(ProcHarness& h, float frequency)
{
    h.setFull(1, noise(128));
    h.setConstant(2, 0.5f);
    h.setConstant(3, 1200.0f);
    h.setConstant(4, 0.5f);
    h.setConstant(5, 2.0f);
    h.setConstant(6, 0.9f);
    h.setConstant(7, frequency);
}
} // namespace

TEST(ZindraDelay, RegistersNamesAndSizesTheLineFromLength)
{
    ProcHarness h("zindra_delay");
    ASSERT_NE(h.proc, nullptr);
    EXPECT_EQ(h.get("length"), 1.0f);
    const char* inputs[] = {"in", "input", "peakfreq", "drive", "peakres", "feedback", "frequency"};
    for (unsigned n = 1; n <= 7; ++n)
        EXPECT_EQ(h.proc->getInputIndex(TWSymbol(inputs[n - 1])), n);
    EXPECT_EQ(h.proc->getOutputIndex(TWSymbol("out")), 1u);
    auto& d = h.as<TWProcZindraDelay>();
    EXPECT_EQ(d.getMask(), UINT32_MAX);

    EXPECT_EQ(h.prepare(), 0);
    EXPECT_EQ(d.getBufferSize(), 65536);
    EXPECT_EQ(d.getMask(), 65535u);
    EXPECT_EQ(d.getMaximumDelay(), 65536.0f);

    ProcHarness fast("zindra_delay", 96000);
    fast.prepare();
    EXPECT_EQ(fast.as<TWProcZindraDelay>().getBufferSize(), 131072);

    ProcHarness tiny("zindra_delay");
    tiny.set("length", -1.0f);
    tiny.prepare();
    EXPECT_EQ(tiny.as<TWProcZindraDelay>().getBufferSize(), 2);
}

TEST(ZindraDelay, HugeLengthFailsToPrepareAndIsSilent)
{
    ProcHarness h("zindra_delay");
    h.set("length", 1e7f);
    voice(h, 440.0f);
    EXPECT_EQ(h.prepare(), memErr);
    h.out().fill(3.0f);
    h.run();
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(h.out().data[i], 0.0f) << i;
}

TEST(ZindraDelay, Saturator)
{
    EXPECT_NEAR(TWProcZindraDelay::saturate(1.0f), 1.05f, 1e-6f);
    EXPECT_EQ(TWProcZindraDelay::saturate(-3.0f), 0.0f);
    EXPECT_EQ(TWProcZindraDelay::saturate(0.0f), 0.0f);
    EXPECT_NEAR(TWProcZindraDelay::saturate(2.828427f), 0.0f, 1e-5f);
    EXPECT_NEAR(TWProcZindraDelay::saturate(10.0f), 0.0f, 1e-4f);
}

TEST(ZindraDelay, SilentInputLeavesOnlyTheNoiseFloor)
{
    ProcHarness h("zindra_delay");
    h.in(1);
    h.setConstant(2, 1.0f);
    h.setConstant(6, 0.5f);
    h.setConstant(7, 220.0f);
    h.prepare();
    float peak = 0.0f;
    bool anyNonZero = false;
    for (int b = 0; b < 100; ++b)
    {
        h.run();
        for (int i = 0; i < 128; ++i)
        {
            peak = std::max(peak, std::fabs(h.out().data[i]));
            anyNonZero = anyNonZero || h.out().data[i] != 0.0f;
        }
    }
    EXPECT_TRUE(anyNonZero);
    EXPECT_LT(peak, 1e-5f);
}

TEST(ZindraDelay, NonFiniteFrequencyBlockLeavesLaterOutputFinite)
{
    for (float bad : {NAN, INFINITY, -INFINITY, -0.01f})
    {
        ProcHarness h("zindra_delay");
        voice(h, 440.0f);
        h.prepare();
        for (int b = 0; b < 50; ++b)
            h.run();
        h.setConstant(7, bad);
        h.setConstant(3, bad);
        h.run();
        voice(h, 440.0f);
        float peak = 0.0f;
        for (int b = 0; b < 200; ++b)
        {
            h.run();
            for (int i = 0; i < 128; ++i)
            {
                ASSERT_TRUE(std::isfinite(h.out().data[i])) << bad << " block " << b << " at " << i;
                peak = std::max(peak, std::fabs(h.out().data[i]));
            }
        }
        EXPECT_GT(peak, 1e-3f) << bad; // still sounding
    }
}

TEST(ZindraDelay, ClearSilencesTheLoop)
{
    ProcHarness h("zindra_delay");
    voice(h, 300.0f);
    h.prepare();
    for (int b = 0; b < 20; ++b)
        h.run();
    h.proc->clear();
    h.setConstant(1, 0.0f);
    h.run();
    for (int i = 0; i < 128; ++i)
        ASSERT_LT(std::fabs(h.out().data[i]), 1e-5f) << i;
}

// ---------------------------------------------------------------------------------------------------

TEST(Filters2, NoAllocationWhileProcessing)
{
    EXPECT_EQ(twtest::allocationsAfterFirstBlock("svf"), 0u);
    EXPECT_EQ(twtest::allocationsAfterFirstBlock("zindra_filter", {{"mode", 1.0f}}), 0u);
    EXPECT_EQ(twtest::allocationsAfterFirstBlock("lopass_gate", {{"mode", 1.0f}}), 0u);
    EXPECT_EQ(twtest::allocationsAfterFirstBlock("vactrol", {{"decay", 0.5f}}), 0u);
    EXPECT_EQ(twtest::allocationsAfterFirstBlock("zindra_delay", {{"length", 0.5f}}), 0u);
}
