#include "ProcRig.h"

#include "dsp/procs/control/TWProcStepSequencer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

namespace
{
enum Input
{
    clockIn = 1,
    clock2In,
    offsetIn,
    trigIn,
    trig2In
};
enum Output
{
    pulseOut = 1,
    valueOut,
    pulseDOut,
    valueDOut,
    stepOut
};

using Signal = std::function<float(int)>;

float ramp64(int i) { return static_cast<float>(i % 64) / 64.0f; }

struct Check
{
    int sample;
    Output output;
    float value;
};

struct SeqCase
{
    const char* name;
    std::vector<std::pair<const char*, float>> params;
    Signal clock;
    Signal offset;
    Signal trig;
    std::vector<Check> checks;
};

// Runs the sequencer for total samples and returns outputs 1 to 5, indexed [output - 1][sample].
std::vector<std::vector<float>> runSequencer(ProcRig& rig, int total, const Signal& clock,
                                             const Signal& offset, const Signal& trig)
{
    TWSignal& c = rig.input(clockIn);
    TWSignal& o = rig.input(offsetIn);
    TWSignal& t = rig.input(trigIn);
    EXPECT_EQ(rig.prepare(), 0);
    std::vector<std::vector<float>> out(5, std::vector<float>(static_cast<size_t>(total)));
    rig.run(
        total,
        [&](int i, int j)
        {
            c.data[j] = clock(i);
            o.data[j] = offset ? offset(i) : 0.0f;
            t.data[j] = trig ? trig(i) : 0.0f;
        },
        [&](int i, int j)
        {
            for (unsigned n = 1; n <= 5; ++n)
                out[n - 1][static_cast<size_t>(i)] = rig.out(n)[j];
        });
    return out;
}
} // namespace

TEST(Sequencer, Cases)
{
    const SeqCase cases[] = {
        // Defaults: the phase reaches exactly 1 at samples 64, 128, ... (not a wrap), so the counter
        // moves at 65, 129, ... while "step" already shows the next index at the exact-1 samples.
        {"advance samples",
         {},
         ramp64,
         nullptr,
         nullptr,
         {{63, stepOut, 0},
          {64, stepOut, 1},
          {65, stepOut, 1},
          {128, stepOut, 2},
          {129, stepOut, 2},
          {961, stepOut, 15},
          {1023, stepOut, 15}}},
        // Played once: position 16 at sample 1024 reads 0, and the stop at 1025 holds it there.
        {"stop at 1025",
         {},
         ramp64,
         nullptr,
         nullptr,
         {{1024, stepOut, 0},
          {1025, stepOut, 0},
          {1500, stepOut, 0},
          {1500, valueOut, 0},
          {1500, pulseOut, 0}}},
        {"loop 4",
         {{"loop", 1}, {"steps", 4}},
         ramp64,
         nullptr,
         nullptr,
         {{255, stepOut, 3}, {256, stepOut, 4}, {257, stepOut, 0}, {300, stepOut, 0}, {1000, stepOut, 3}}},
        // A held trigger restarts once, on its rise.
        {"trigger restart",
         {{"loop", 1}, {"trig", 1}},
         ramp64,
         nullptr,
         [](int i) { return i >= 200 ? 1.0f : 0.0f; },
         {{199, stepOut, 3}, {200, stepOut, 0}, {263, stepOut, 0}, {264, stepOut, 1}, {300, stepOut, 1}}},
        // trunc(0.5 * 7/12 * 12) / 12 = 3/12.
        {"quantize 0.25",
         {{"quantize", 1}, {"range", 7}, {"value", 0.5f}},
         ramp64,
         nullptr,
         nullptr,
         {{10, valueOut, 0.25f}}},
        {"no quantize",
         {{"range", 7}, {"value", 0.5f}},
         ramp64,
         nullptr,
         nullptr,
         {{10, valueOut, 0.5f * (7.0f / 12.0f)}}},
        // Values 0 then 1: rises from 0 at the start of the second step to 1 at its middle.
        {"glide 0.5",
         {{"glide", 0.5f}, {"value#1", 1}},
         ramp64,
         nullptr,
         nullptr,
         {{65, valueOut, 1.0f / 32.0f}, {80, valueOut, 0.5f}, {96, valueOut, 1.0f}, {120, valueOut, 1.0f}}},
        // At step 0 the delayed position wraps to 3 + phase: entry 3, gliding from entry 2.
        {"value_delay 1 wrap",
         {{"loop", 1},
          {"steps", 4},
          {"value_delay", 1},
          {"glide", 0.5f},
          {"value", 1},
          {"value#2", 2},
          {"value#3", 3}},
         ramp64,
         nullptr,
         nullptr,
         {{16, valueOut, 0.5f}, {16, valueDOut, 2.5f}, {40, valueDOut, 3.0f}}},
        // Position -1 reads index -2 with a fraction of 1: step 14, fully arrived.
        {"offset -1 gives 14",
         {{"value#13", 2}, {"value#14", 5}},
         [](int) { return 0.0f; },
         [](int) { return -1.0f; },
         nullptr,
         {{0, stepOut, 14}, {0, valueOut, 5}, {10, stepOut, 14}}},
        // "pw" 0.5 means 0.005 of a step: only the exact-1 sample, with a moving clock, opens the gate.
        {"pulse",
         {{"pulse#1", 0.7f}},
         ramp64,
         nullptr,
         nullptr,
         {{64, pulseOut, 0.7f}, {64, pulseDOut, 0.7f}, {65, pulseOut, 0}, {66, pulseOut, 0}}},
        // A clock rising by 0.25 wraps by a fall of 0.75: it runs the phase back, never advancing.
        {"fast clock never advances",
         {},
         [](int i) { return 0.25f * static_cast<float>(i % 4 + 1); },
         nullptr,
         nullptr,
         {{500, stepOut, 0}, {1001, stepOut, 0}}},
    };

    for (const SeqCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ProcRig rig("sequencer");
        for (const auto& [name, value] : c.params)
            rig.set(name, value);
        int total = 0;
        for (const Check& k : c.checks)
            total = std::max(total, k.sample + 1);
        const auto out = runSequencer(rig, total, c.clock, c.offset, c.trig);
        for (const Check& k : c.checks)
            EXPECT_NEAR(out[k.output - 1][static_cast<size_t>(k.sample)], k.value, 1e-6f)
                << "sample " << k.sample << " output " << k.output;
    }
}

TEST(Sequencer, OneShotStopsHoldingPhase)
{
    ProcRig rig("sequencer");
    runSequencer(rig, 1100, ramp64, nullptr, nullptr);
    auto& s = rig.as<TWProcStepSequencer>();
    EXPECT_TRUE(s.isStopped());
    EXPECT_EQ(s.getStep(), 15u);
    EXPECT_EQ(s.getPhase(), 1.0f);

    // Turning the loop on continues from the held position.
    rig.set("loop", 1.0f);
    TWSignal& c = rig.input(clockIn);
    for (int i = 0; i < 128; ++i)
        c.data[i] = ramp64(1100 + i);
    rig.proc->process(128);
    EXPECT_FALSE(s.isStopped());
    EXPECT_LT(s.getStep(), 2u);
}

TEST(Sequencer, ZeroStepsFreezes)
{
    ProcRig rig("sequencer");
    rig.set("steps", 0.0f);
    rig.set("loop", 1.0f);
    rig.set("trig", 1.0f);
    const auto out = runSequencer(
        rig, 600, ramp64, [](int i) { return static_cast<float>(i / 100); },
        [](int i) { return static_cast<float>(i / 50); });
    auto& s = rig.as<TWProcStepSequencer>();
    EXPECT_TRUE(s.isStopped());
    EXPECT_EQ(s.getStep(), 0u);
    EXPECT_EQ(s.getPhase(), 0.0f);
    EXPECT_EQ(out[stepOut - 1][550], 5.0f); // the offset alone
}

// Negative positions are raised by whole step counts exactly as repeated addition would.
TEST(Sequencer, DelayedPositionsWrapLikeRepeatedAddition)
{
    for (float delay : {1.0f, 2.5f, 7.25f, 33.3f, 4.0f})
    {
        SCOPED_TRACE(delay);
        ProcRig rig("sequencer");
        rig.set("loop", 1.0f);
        rig.set("steps", 4.0f);
        rig.set("value_delay", delay);
        for (int k = 0; k < 16; ++k)
            rig.proc->setParam(TWSymbol("value").withFinalNumber(k), static_cast<float>(k));
        TWSignal& c = rig.input(clockIn);
        ASSERT_EQ(rig.prepare(), 0);
        auto& s = rig.as<TWProcStepSequencer>();
        for (int i = 0; i < 700; ++i)
        {
            c.data[0] = ramp64(i) * 0.999f;
            rig.proc->process(1);
            float pos = static_cast<float>(s.getStep()) + s.getPhase();
            float posV = pos - delay;
            while (posV < 0.0f)
                posV = posV + 4.0f;
            const float kV = std::floor(posV);
            if (posV - kV < 0.001f)
                continue; // still gliding in from the previous entry
            ASSERT_EQ(rig.out(valueDOut)[0], kV) << i;
        }
    }
}

TEST(Sequencer, ExtremePositionsFinishEveryBlock)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float delay : {1e9f, -1e9f, 3e38f, -inf, inf, nan})
    {
        SCOPED_TRACE(delay);
        ProcRig rig("sequencer");
        rig.set("value_delay", delay);
        rig.set("pulse_delay", delay);
        rig.set("steps", 5.0f);
        rig.set("loop", 1.0f);
        rig.set("value#3", 1.0f);
        rig.set("quantize", 1.0f);
        rig.set("range", 1e30f);
        const auto out = runSequencer(
            rig, 128 * 20, ramp64, [&](int i) { return i % 3 == 0 ? delay : 0.5f; }, nullptr);
        for (float v : out[stepOut - 1])
        {
            ASSERT_GE(v, 0.0f);
            ASSERT_LE(v, 15.0f);
        }
    }
}
