#include "dsp/engine/TWProcHostPhasor.h"
#include "dsp/engine/TWDSPContext.h"
#include "dsp/engine/TWProcFactory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace
{
// A host phasor made through the factory, running in a context of its own with both outputs attached.
class HostPhasorTest : public ::testing::Test
{
protected:
    void make(int rate, int vectorSize)
    {
        context.setSampleRate(rate);
        context.setVectorSize(vectorSize);
        proc = TWProcFactory::theFactory().create(TWSymbol("host_phasor"), &context);
        ASSERT_NE(proc, nullptr);
        phasor = dynamic_cast<TWProcHostPhasor*>(proc.get());
        ASSERT_NE(phasor, nullptr);
        phasor->setOutput(1, &out);
        phasor->setOutput(2, &trig);
        ASSERT_EQ(phasor->prepareToProcess(), 0);
        phasor->clear();
    }

    // One host block of a single vector.
    void block(double seconds, double position, double tempo, bool playing, int frames)
    {
        phasor->setTimeAndRate(seconds, position, tempo, playing);
        phasor->process(frames);
    }

    // Sample i of an output, read through its mask.
    static float at(const TWSignal& s, int i) { return s.data[i & s.mask]; }

    TWDSPContext context;
    TWSignal out;
    TWSignal trig;
    TWProcPtr proc;
    TWProcHostPhasor* phasor = nullptr;
};
} // namespace

TEST_F(HostPhasorTest, RegistersTwoOutputsAndNothingElse)
{
    make(48000, 128);
    TWProcInfoBase& info = phasor->procInfo();
    EXPECT_EQ(info.getClassName(), TWSymbol("host_phasor"));
    EXPECT_TRUE(info.getClassParamMap().empty());
    EXPECT_TRUE(info.getClassInputMap().empty());
    ASSERT_EQ(info.getClassOutputMap().size(), 2u);
    EXPECT_EQ(info.getClassOutputMap().at(TWSymbol("out")), 1u);
    EXPECT_EQ(info.getClassOutputMap().at(TWSymbol("trig")), 2u);
}

// Tempo 120 at 48 kHz: 8 sixteenths a second, 1/6000 of a cycle per sample before the correction
// toward the host position (x0.9 when the ramp is level with or ahead of it, x1.1 when it lags).
TEST_F(HostPhasorTest, TempoSetsOneCyclePerSixteenthWithCorrection)
{
    make(48000, 128);
    const float base = static_cast<float>(120.0 * (1.0 / 15.0)) * (1.0f / 48000.0f);
    EXPECT_NEAR(base, 1.0f / 6000.0f, 1e-9f);

    // Transport starts at position 0: phase reset, trigger for this vector only, no step yet (the
    // position did not move), the increment computed at the end of the call.
    block(1.0, 0.0, 120.0, true, 128);
    for (int i = 0; i < 128; ++i)
    {
        ASSERT_EQ(at(out, i), 0.0f) << i;
        ASSERT_EQ(at(trig, i), 1.0f) << i;
    }
    // fraction 0 is not above phase 0: slowed down.
    EXPECT_EQ(phasor->getIncrement(), base * 0.9f);

    // The position moved: the ramp steps by the increment from the previous call.
    block(1.01, 0.01, 120.0, true, 128);
    float expected = 0.0f;
    for (int i = 0; i < 128; ++i)
    {
        expected += base * 0.9f;
        ASSERT_EQ(at(out, i), expected) << i;
        ASSERT_EQ(at(trig, i), 0.0f) << i;
    }
    // The host is at 0.04 of a sixteenth, the ramp at about 0.019: it lags, so it speeds up.
    EXPECT_EQ(phasor->getIncrement(), base * 1.1f);
    block(1.02, 0.02, 120.0, true, 4);
    EXPECT_NEAR(at(out, 3) - at(out, 2), base * 1.1f, 1e-8f);
}

TEST_F(HostPhasorTest, NoHostTimeTakesOnlyThePosition)
{
    for (double seconds : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()})
    {
        SCOPED_TRACE(seconds);
        make(48000, 64);
        block(seconds, 2.0, 120.0, true, 64);
        EXPECT_FALSE(phasor->isPlaying());
        EXPECT_EQ(at(trig, 0), 0.0f);
        // The tempo was not taken, so the recalculation (the position moved) gives no speed.
        EXPECT_EQ(phasor->getIncrement(), 0.0f);

        // Still playing, now with a time: the start is seen now.
        block(1.0, 2.0, 120.0, true, 64);
        EXPECT_TRUE(phasor->isPlaying());
        EXPECT_EQ(at(trig, 0), 1.0f);
        EXPECT_EQ(at(out, 63), 0.0f);
    }
}

TEST_F(HostPhasorTest, UnchangedPositionHoldsThePhase)
{
    make(48000, 32);
    block(1.0, 0.0, 120.0, true, 32);
    block(1.1, 0.5, 120.0, true, 32);
    const float held = at(out, 31);
    ASSERT_GT(held, 0.0f);
    block(1.2, 0.5, 120.0, true, 32); // paused host: same position
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(at(out, i), held) << i;
}

TEST_F(HostPhasorTest, CorrectionFactorFollowsFractionAgainstPhase)
{
    struct Case
    {
        double position;
        float factor;
    };
    // A negative position counts as sixteenth 0, so its fraction is negative: never ahead.
    const Case cases[] = {{-0.3, 0.9f}, {0.1, 1.1f}, {0.25, 0.9f}, {1.0, 0.9f}, {1.2, 1.1f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.position);
        make(48000, 16);
        block(1.0, c.position, 120.0, true, 16); // phase reset to 0 by the start
        const float base = static_cast<float>(120.0 * (1.0 / 15.0)) * (1.0f / 48000.0f);
        EXPECT_EQ(phasor->getIncrement(), base * c.factor);
    }
}

TEST_F(HostPhasorTest, WrapsOnlyAboveOne)
{
    // 200/3 bpm at 16 Hz with the x0.9 correction is a step of exactly 0.25.
    make(16, 8);
    block(1.0, 0.0, 200.0 / 3.0, true, 8);
    ASSERT_EQ(phasor->getIncrement(), 0.25f);
    block(2.0, 1.0, 200.0 / 3.0, true, 8);
    const float expected[] = {0.25f, 0.5f, 0.75f, 1.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(at(out, i), expected[i]) << i;
}

TEST_F(HostPhasorTest, ClearKeepsHostPositionAndTempo)
{
    make(48000, 32);
    block(1.0, 0.0, 120.0, true, 32);
    block(1.1, 0.5, 120.0, true, 32);
    ASSERT_GT(at(out, 31), 0.0f);

    phasor->clear();
    EXPECT_EQ(phasor->getPhase(), 0.0f);
    EXPECT_EQ(phasor->getIncrement(), 0.0f);
    EXPECT_FALSE(phasor->isPlaying());

    // Same position and tempo, transport stopped: nothing to take, the ramp stays at 0.
    block(1.2, 0.5, 120.0, false, 32);
    EXPECT_FALSE(phasor->getParamsChanged());
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(at(out, i), 0.0f) << i;
    EXPECT_EQ(phasor->getIncrement(), 0.0f);
}

TEST_F(HostPhasorTest, StoppedTransportHoldsThePhase)
{
    make(48000, 32);
    block(1.0, 0.0, 120.0, true, 32);
    block(1.1, 0.5, 120.0, true, 32);
    // Stopped: tempo 0 and the position no longer moves.
    block(1.2, 0.6, 0.0, false, 32);
    const float held = at(out, 31);
    block(1.3, 0.6, 0.0, false, 32);
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(at(out, i), held) << i;
    EXPECT_EQ(phasor->getIncrement(), 0.0f);
}

// A standing ramp is written as constants (trigger included); a moving one sample by sample.
TEST_F(HostPhasorTest, StandingRampIsConstant)
{
    make(48000, 32);
    block(1.0, 0.0, 120.0, true, 32); // the start: no step yet
    EXPECT_EQ(out.mask, 0);
    EXPECT_EQ(trig.mask, 0);
    EXPECT_EQ(at(out, 0), 0.0f);
    EXPECT_EQ(at(trig, 0), 1.0f);

    block(1.1, 0.5, 120.0, true, 32); // moving
    EXPECT_EQ(out.mask, -1);
    EXPECT_EQ(trig.mask, -1);
    const float held = at(out, 31);

    block(1.2, 0.5, 0.0, false, 32); // stopped where it was
    EXPECT_EQ(out.mask, 0);
    EXPECT_EQ(trig.mask, 0);
    EXPECT_EQ(at(out, 0), held);
    EXPECT_EQ(at(trig, 0), 0.0f);
}

// A step of more than a cycle leaves the phase above 1; standing, it still comes down one cycle a
// sample until it is back in range, so that block is not a constant.
TEST_F(HostPhasorTest, StandingPhaseAboveOneStillWraps)
{
    make(16, 8);
    block(1.0, 0.0, 800.0, true, 8); // an increment of about 3 per sample
    block(2.0, 1.0, 800.0, true, 8);
    float phase = at(out, 7);
    ASSERT_GT(phase, 9.0f);
    block(3.0, 1.0, 800.0, true, 8); // the position stands
    EXPECT_EQ(out.mask, -1);
    for (int i = 0; i < 8; ++i)
    {
        phase -= 1.0f;
        EXPECT_EQ(at(out, i), phase) << i;
    }
}
