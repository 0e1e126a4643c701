#include "dsp/procs/filters/TWProcLopassGate.h"
#include "tests/dsp/procs/ProcHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using twtest::lcgNoise;
using twtest::ProcHarness;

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
    const std::vector<float> x = lcgNoise(128);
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
    h.setFull(1, lcgNoise(128));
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

// The engine clears every proc after preparing it and on every host reset: a level that then varies
// per sample is read per sample, whatever constant level came before.
TEST(LopassGate, AVectorLevelAfterClearOrPrepareIsReadPerSample)
{
    const std::vector<float> x = lcgNoise(128);
    const std::vector<float> ramp = twtest::linearRamp(0.0f, 1.0f / 127.0f);
    for (const bool reprepare : {false, true})
    {
        ProcHarness h("lopass_gate");
        h.setFull(1, x);
        h.setConstant(2, 0.5f);
        h.prepare();
        h.run();
        if (reprepare)
            h.prepare();
        else
            h.proc->clear();
        h.setFull(2, ramp);
        h.run();
        for (int i = 0; i < 128; ++i)
            ASSERT_EQ(h.out().data[i], x[size_t(i)] * ramp[size_t(i)])
                << "prepare " << reprepare << " at " << i;
    }
}

// A new "mode" is heard at the next vector even while the level stays the same constant.
TEST(LopassGate, ModeChangeIsHeardWhileTheLevelStaysConstant)
{
    struct Case
    {
        float from, to, level, gain; // the gain the new mode gives the level
    };
    const Case cases[] = {
        {0.0f, 1.0f, 0.01f, 0.5f},  // amplifier to gate: the smooth step's midpoint
        {1.0f, 0.0f, 0.01f, 0.01f}, // gate to amplifier: the level itself
        {1.0f, 2.0f, 0.5f, 0.5f},   // 2 is an amplifier too
    };
    const std::vector<float> x = lcgNoise(128);
    for (const auto& c : cases)
    {
        ProcHarness h("lopass_gate");
        h.set("mode", c.from);
        h.setFull(1, x);
        h.setConstant(2, c.level);
        h.prepare();
        h.run();
        h.set("mode", c.to);
        h.run();
        const auto& g = h.as<TWProcLopassGate>();
        EXPECT_FLOAT_EQ(g.getGain().data[0], c.gain) << c.from << " to " << c.to;
        const bool gate = c.to == 1.0f;
        EXPECT_EQ(g.getB0().data[0] == 1.0f, !gate) << c.from << " to " << c.to;
        if (gate)
            continue;
        for (int i = 0; i < 128; ++i)
            ASSERT_EQ(h.out().data[i], x[size_t(i)] * c.level) << c.from << " to " << c.to << " at " << i;
    }
}
