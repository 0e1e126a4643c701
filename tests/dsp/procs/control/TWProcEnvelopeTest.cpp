/*
 * Tests the "envelope" proc, which has a gate on input 1 followed by delay, attack, decay,
 * sustain, release and repeat inputs. adsr connects all of them as constants and prepares.
 * runEnvelope then steps one frame per process call, writing the gate into data[0] and recording
 * the output and getState() after each sample. The tests cover silence, the state sequence of a
 * gated note, velocity from gate height, a release during the delay, repeat spacing and the
 * no-context case.
 */
#include "ProcRig.h"

#include "dsp/procs/control/TWProcEnvelope.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// The numbers are the input positions passed to ProcRig::input and constant.
enum Input
{
    gate = 1,
    delayIn,
    attackIn,
    decayIn,
    sustainIn,
    releaseIn,
    repeatIn
};

struct EnvelopeRun
{
    std::vector<float> out;
    std::vector<int> state;
};

// Runs one sample per call so the state can be read after every sample.
template <class Gate>
EnvelopeRun runEnvelope(ProcRig& rig, int total, Gate gateAt)
{
    EnvelopeRun r;
    // Only data[0] is written because each process call handles a single frame.
    TWSignal& g = rig.input(gate);
    for (int i = 0; i < total; ++i)
    {
        g.data[0] = gateAt(i);
        rig.proc->process(1);
        r.out.push_back(rig.out()[0]);
        // The reference dynamic_cast throws std::bad_cast if the proc is not a TWProcEnvelope.
        r.state.push_back(rig.as<TWProcEnvelope>().getState());
    }
    return r;
}

void adsr(ProcRig& rig, float delay, float attack, float decay, float sustain, float release, float repeat)
{
    rig.constant(delayIn, delay);
    rig.constant(attackIn, attack);
    rig.constant(decayIn, decay);
    rig.constant(sustainIn, sustain);
    rig.constant(releaseIn, release);
    rig.constant(repeatIn, repeat);
    // Connects the gate before prepare. Later input(gate) calls return this same signal.
    rig.input(gate);
    ASSERT_EQ(rig.prepare(), 0);
}
} // namespace

TEST(Envelope, SilentWithoutGateOrRepeat)
{
    ProcRig rig("envelope");
    adsr(rig, 0.0f, 0.01f, 0.1f, 0.5f, 0.1f, 0.0f);
    const auto r = runEnvelope(rig, 2000, [](int) { return 0.0f; });
    for (float v : r.out)
        ASSERT_EQ(v, 0.0f);
}

TEST(Envelope, GatedTrace)
{
    ProcRig rig("envelope");
    adsr(rig, 0.0f, 0.01f, 0.1f, 0.5f, 0.1f, 0.0f);
    // The gate is high from sample 3 through sample 19999 and low from 20000.
    const auto r = runEnvelope(rig, 30000, [](int i) { return i >= 3 && i < 20000 ? 1.0f : 0.0f; });

    // Even with a delay of 0, samples 3 to 5 stay in the delay state and the attack starts at 6.
    for (int i = 3; i <= 5; ++i)
        EXPECT_EQ(r.state[i], TWProcEnvelope::delay) << i;
    EXPECT_EQ(r.state[6], TWProcEnvelope::attack);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(r.out[i], 0.0f) << i;
    EXPECT_NEAR(r.out[7], 0.0297711f, 1e-7f);

    float peak = 0.0f;
    int peakAt = -1;
    for (int i = 0; i < 30000; ++i)
        if (r.out[i] > peak)
        {
            peak = r.out[i];
            peakAt = i;
        }
    EXPECT_EQ(peak, 2.0f);
    // The decay starts at the sample after the level reaches 1.
    EXPECT_EQ(r.state[peakAt], TWProcEnvelope::decay);
    EXPECT_EQ(r.state[19999], TWProcEnvelope::sustain);
    EXPECT_LT(r.out[19999], 1.0f);
    EXPECT_GT(r.out[19999], 0.99f);
    // The falling gate releases to 0 and idle.
    EXPECT_EQ(r.state[20000], TWProcEnvelope::release);
    EXPECT_EQ(r.out[29999], 0.0f);
    EXPECT_EQ(r.state[29999], TWProcEnvelope::idle);
}

TEST(Envelope, VelocityFromGateHeight)
{
    ProcRig rig("envelope");
    rig.set("xvel", 1.0f);
    adsr(rig, 0.0f, 0.01f, 0.1f, 0.5f, 0.1f, 0.0f);
    // With "xvel" on, the gate is 0.5 for 1000 samples and then 1, and the peak is 1.0 against 2.0
    // in GatedTrace with the same times.
    const auto r = runEnvelope(rig, 3000, [](int i) { return i < 1000 ? 0.5f : 1.0f; });
    float peak = 0.0f;
    for (float v : r.out)
        peak = std::max(peak, v);
    EXPECT_EQ(peak, 1.0f);
}

TEST(Envelope, GateFallingDuringDelayReleasesFromZero)
{
    ProcRig rig("envelope");
    // A delay of 0.1 s is 4410 samples at 44100, so the gate falls at 100 well inside it.
    adsr(rig, 0.1f, 0.01f, 0.1f, 0.5f, 0.01f, 0.0f);
    const auto r = runEnvelope(rig, 3000, [](int i) { return i >= 1 && i < 100 ? 1.0f : 0.0f; });
    EXPECT_EQ(r.state[99], TWProcEnvelope::delay);
    EXPECT_EQ(r.state[100], TWProcEnvelope::release);
    // The level is still 0, so the release ends on the next sample.
    EXPECT_EQ(r.state[101], TWProcEnvelope::idle);
    for (float v : r.out)
        ASSERT_EQ(v, 0.0f);
}

// With sustain exactly 0 the attack repeats every "repeat" seconds, gate or none.
TEST(Envelope, RepeatTimes)
{
    ProcRig rig("envelope");
    adsr(rig, 0.0f, 0.001f, 0.01f, 0.0f, 0.01f, 0.5f);
    std::vector<int> attacks;
    int previous = TWProcEnvelope::idle;
    // This covers the first attack at 22047 plus three more 22048 samples apart, with 10 to spare.
    const auto r = runEnvelope(rig, 22047 + 3 * 22048 + 10, [](int) { return 0.0f; });
    for (size_t i = 0; i < r.state.size(); ++i)
    {
        // Only entries into the attack state are counted, not every sample spent in it.
        if (r.state[i] == TWProcEnvelope::attack && previous != TWProcEnvelope::attack)
            attacks.push_back(static_cast<int>(i));
        previous = r.state[i];
    }
    ASSERT_EQ(attacks.size(), 4u);
    EXPECT_EQ(attacks[0], 22047);
    for (size_t i = 1; i < attacks.size(); ++i)
        EXPECT_EQ(attacks[i] - attacks[i - 1], 22048);

    // A sustain level of 0.001 disables the repeats; a "repeat" of exactly 0 too.
    for (auto [sustain, repeat] : {std::pair{0.001f, 0.5f}, std::pair{0.0f, 0.0f}})
    {
        ProcRig quiet("envelope");
        adsr(quiet, 0.0f, 0.001f, 0.01f, sustain, 0.01f, repeat);
        const auto q = runEnvelope(quiet, 50000, [](int) { return 0.0f; });
        for (float v : q.out)
            ASSERT_EQ(v, 0.0f);
    }
}

TEST(Envelope, WithoutContextNoAttackEver)
{
    auto proc = TWProcFactory::theFactory().create(TWSymbol("envelope"), nullptr);
    // With no context, ProcRig cannot be used, so the seven inputs and one output are wired by
    // hand.
    proc->growInputs(7);
    proc->resizeOutputs(1);
    TWSignal g(16), zero(16), out(16);
    g.fill(1.0f);
    // The gate rises at sample 1, so a rising edge is present in the first block.
    g.data[0] = 0.0f;
    // Mask 0 makes every frame read data[0].
    zero.mask = 0;
    proc->setOutput(1, &out);
    ASSERT_EQ(proc->setInput(1, &g), 0);
    for (unsigned n = 2; n <= 7; ++n)
        ASSERT_EQ(proc->setInput(n, &zero), 0);
    // clear() stands in for the prepare step that needs a context.
    proc->clear();
    for (int b = 0; b < 100; ++b)
    {
        proc->process(16);
        for (int i = 0; i < 16; ++i)
            ASSERT_EQ(out.data[i], 0.0f);
    }
}
