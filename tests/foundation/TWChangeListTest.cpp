/*
 * Tests TWChangeList, which turns value changes queued at frame offsets into a rendered TWSignal
 * that glides linearly from value to value over a length set by the sample rate and glide time.
 * Most tests use the ShortGlide fixture, whose four-sample glide moves in steps of 0.25 that are
 * easy to check by hand. The tests cover how changes are queued, replaced and dropped, how a glide
 * carries on across calls to writeToSignal, and how the output mask marks a constant signal. They
 * also check that non-finite or extreme values never reach the output.
 */
#include "foundation/TWChangeList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
std::vector<float> firstElements(const TWSignal& s, int n) { return std::vector<float>(s.data, s.data + n); }

// A list of capacity 8 whose glide takes 4 samples (rate 4, glide 1 s).
struct ShortGlide : public ::testing::Test
{
    // Dims 8 is the queue capacity; 1 s at 4 samples per second gives a glide of 4 samples.
    ShortGlide()
    {
        list.setDims(8);
        list.setSampleRate(4);
        list.setGlideTime(1.0f);
    }
    void render(unsigned start = 0, bool skipZero = false) { list.writeToSignal(out, start, 8, skipZero); }
    TWChangeList list;
    TWSignal out{8};
};

TEST(ChangeList, GlideLengthFollowsTimeAndRate)
{
    TWChangeList list;
    // A fresh list glides in one sample; 0.01 s at 44100 gives 441 samples, and the inverse is
    // exactly 1/441.
    EXPECT_EQ(list.getGlideSamples(), 1);
    list.setSampleRate(44100);
    list.setGlideTime(0.01f);
    EXPECT_EQ(list.getGlideSamples(), 441);
    EXPECT_EQ(list.getInverseGlideSamples(), 1.0f / 441.0f);

    // Zero, negative, NaN, huge and infinite times all fall back to a one-sample glide, so the
    // value jumps.
    const float odd[] = {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), 1e30f,
                         std::numeric_limits<float>::infinity()};
    for (float t : odd)
    {
        list.setGlideTime(t);
        EXPECT_EQ(list.getGlideSamples(), 1) << t;
        EXPECT_EQ(list.getInverseGlideSamples(), 1.0f);
    }
}

TEST_F(ShortGlide, IdleListGivesAConstantSignal)
{
    // The stale 5 is overwritten with the held value 0, and mask 0 means every element reads as
    // element 0.
    out.data[0] = 5.0f;
    render();
    EXPECT_EQ(out.mask, 0);
    EXPECT_EQ(out.data[0], 0.0f);
}

TEST_F(ShortGlide, ChangeStartsAGlideAtItsOwnElement)
{
    // The change at offset 2 leaves elements 0 and 1 at 0, then four 0.25 steps reach 1.0 at
    // element 5. The change is consumed, so the next render is constant again.
    list.addChange(1.0f, 2);
    render();
    EXPECT_EQ(out.mask, -1);
    EXPECT_EQ(firstElements(out, 8), (std::vector<float>{0.0f, 0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(list.getCount(), 0u);

    render();
    EXPECT_EQ(out.mask, 0);
    EXPECT_EQ(out.data[0], 1.0f);
}

TEST_F(ShortGlide, GlideRunsOnAcrossVectors)
{
    // A change at 6 gets only two steps (0.25 and 0.5) in this vector; the last two steps open the
    // next one.
    list.addChange(1.0f, 6);
    render();
    EXPECT_EQ(out.data[7], 0.5f);
    // The mask and element 4 are set by hand so the check shows the second render writes every
    // element, holding 1.0 past the glide's end.
    out.mask = -1;
    out.data[4] = -7.0f;
    render();
    EXPECT_EQ(out.mask, -1);
    EXPECT_EQ(firstElements(out, 4), (std::vector<float>{0.75f, 1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(out.data[4], 1.0f);
}

TEST_F(ShortGlide, ZeroGlideTimeJumpsAtTheChange)
{
    // A zero glide time gives a one-sample glide, so the value jumps to 5 exactly at element 3.
    list.setGlideTime(0.0f);
    list.addChange(5.0f, 3);
    render();
    EXPECT_EQ(firstElements(out, 8), (std::vector<float>{0.0f, 0.0f, 0.0f, 5.0f, 5.0f, 5.0f, 5.0f, 5.0f}));
}

TEST_F(ShortGlide, ChangeAtTheSameOffsetReplacesTheLastOne)
{
    list.addChange(1.0f, 3);
    list.addChange(2.0f, 3);
    EXPECT_EQ(list.getCount(), 1u);
    render();
    EXPECT_EQ(list.getTargetValue(), 2.0f);
}

TEST(ChangeList, ChangesBeyondTheCapacityAreDropped)
{
    TWChangeList list;
    list.setDims(128);
    // 129 changes go into a list of capacity 128: the count stops at 128 and the render ends on
    // 128, the last change kept, while getLastValue reports 129.
    for (int i = 0; i < 129; ++i)
        list.addChange(static_cast<float>(i + 1), i);
    EXPECT_EQ(list.getCount(), 128u);
    EXPECT_EQ(list.getLastValue(), 129.0f);

    TWSignal out(128);
    list.writeToSignal(out, 0, 128, false);
    EXPECT_EQ(out.data[127], 128.0f);
}

TEST_F(ShortGlide, ChangeAtOrBeyondTheRenderedLengthIsDropped)
{
    // The first change is taken at once; the second, at 200, lies past the 8 rendered frames and
    // leaves no trace in the target, the value or the glide counter.
    list.setGlideTime(0.0f);
    list.addChange(0.5f, 0);
    render();
    list.addChange(9.0f, 200);
    render();
    EXPECT_EQ(list.getCount(), 0u);
    EXPECT_EQ(list.getTargetValue(), 0.5f);
    EXPECT_EQ(list.getCurrentValue(), 0.5f);
    EXPECT_EQ(list.getGlideCounter(), 0);
    EXPECT_EQ(firstElements(out, 8), std::vector<float>(8, 0.5f));
}

TEST_F(ShortGlide, OffsetsCountFromTheStartOffset)
{
    // Offsets are absolute. With start 128, the change at 130 lands on element 2, and the change
    // at 131 is never reached.
    list.setGlideTime(0.0f);
    list.addChange(1.0f, 100); // before the start: skipped
    list.addChange(2.0f, 130);
    list.addChange(3.0f, 120); // before the start after a valid one: dropped with all after it
    list.addChange(4.0f, 131);
    render(128);
    EXPECT_EQ(firstElements(out, 8), (std::vector<float>{0.0f, 0.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f}));
}

TEST_F(ShortGlide, SkipZeroLeavesTheRunningGlideAlone)
{
    // Two frames of the glide to 1 give 0.25 and 0.5 and leave the counter at 2. With skipZero the
    // change to 0 is ignored and the glide finishes with 0.75 and 1.0. Without skipZero the same
    // change is taken and the glide turns back down from 1.0.
    list.addChange(1.0f, 0);
    list.writeToSignal(out, 0, 2, false);
    EXPECT_EQ(list.getGlideCounter(), 2);
    list.addChange(0.0f, 0);
    list.writeToSignal(out, 0, 2, true);
    EXPECT_EQ(list.getTargetValue(), 1.0f);
    EXPECT_EQ(firstElements(out, 2), (std::vector<float>{0.75f, 1.0f}));

    list.addChange(0.0f, 0);
    render();
    EXPECT_EQ(list.getTargetValue(), 0.0f);
    EXPECT_EQ(out.data[0], 0.75f);
}

TEST_F(ShortGlide, ZeroGlidesFromTheCurrentValueToZero)
{
    // After the glide to 1 completes, zero() leaves a single change, to 0, that starts at element
    // 0. The change queued for offset 5 is gone, and the value falls in 0.25 steps.
    list.addChange(1.0f, 0);
    render();
    list.addChange(3.0f, 5);
    list.zero();
    EXPECT_EQ(list.getCount(), 1u);
    EXPECT_EQ(list.getLastValue(), 0.0f);
    render();
    EXPECT_EQ(firstElements(out, 5), (std::vector<float>{0.75f, 0.5f, 0.25f, 0.0f, 0.0f}));
}

TEST(ChangeList, ChangingTheGlideTimeKeepsTheGlidesRelativeProgress)
{
    // After 221 frames of a 441-sample glide, the counter is 220 and the value is 221/441. Halving
    // the time to 220 samples rescales the counter to 109, so 109 more frames end the glide on
    // 1.0.
    TWChangeList list;
    list.setDims(256);
    list.setSampleRate(44100);
    list.setGlideTime(0.01f);
    TWSignal out(256);
    list.addChange(1.0f, 0);
    list.writeToSignal(out, 0, 221, false);
    ASSERT_EQ(list.getGlideCounter(), 220);
    const float reached = list.getCurrentValue();
    EXPECT_EQ(reached, (221.0f * (1.0f / 441.0f)) * 1.0f);

    list.setGlideTime(0.005f);
    EXPECT_EQ(list.getGlideSamples(), 220);
    EXPECT_EQ(list.getGlideCounter(), 109);

    list.writeToSignal(out, 0, 109, false);
    EXPECT_GT(out.data[0], reached);
    EXPECT_LT(out.data[0], reached + 0.01f);
    EXPECT_FLOAT_EQ(out.data[108], 1.0f);
    EXPECT_EQ(list.getGlideCounter(), 0);
}

TEST(ChangeList, OutputNeverExceedsTheQueueOrOutputWidth)
{
    // A capacity of 4 caps each render at four elements. A 100-sample glide steps by 0.01, so
    // element 3 holds 0.04 and elements 4 onward keep -1.
    TWChangeList list;
    list.setDims(4);
    list.setSampleRate(1);
    list.setGlideTime(100.0f);
    TWSignal out(8);
    for (int i = 0; i < 8; ++i)
        out.data[i] = -1.0f;
    list.addChange(1.0f, 0);
    list.writeToSignal(out, 0, 8, false);
    EXPECT_EQ(out.data[3], 0.04f);
    EXPECT_EQ(out.data[4], -1.0f);
}

TEST(ChangeList, FailedSizingHoldsNoChanges)
{
    // setDims(-1) fails with 1 and leaves capacity 0. Later additions and zero() then keep nothing
    // and the render is constant, until a valid size restores a working list.
    TWChangeList list;
    EXPECT_EQ(list.setDims(-1), 1);
    EXPECT_EQ(list.getCapacity(), 0u);
    list.addChange(1.0f, 0);
    list.zero();
    EXPECT_EQ(list.getCount(), 0u);
    TWSignal out(8);
    list.writeToSignal(out, 0, 8, false);
    EXPECT_EQ(out.mask, 0);
    EXPECT_EQ(list.setDims(16), 0);
    EXPECT_EQ(list.getCapacity(), 16u);
}

// Targets the float range cannot glide between never put a non-finite value in the glide: NaN is
// ignored, an infinity counts as the largest finite value, and a glide between values so far apart that
// their difference overflows still runs and lands on its target. The next ordinary target is reached.
TEST(ChangeList, GlidesStayFiniteWhateverTheTargets)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float big = std::numeric_limits<float>::max();
    const struct
    {
        std::vector<float> targets;
        float heldAfterwards; // what the glide holds once every target has been taken
    } cases[] = {
        {{inf, 0.25f}, 0.25f},
        {{-inf, 0.25f}, 0.25f},
        {{nan, 0.25f}, 0.25f},
        {{3e38f, -3e38f, 0.25f}, 0.25f},
        {{big, -big, 0.25f}, 0.25f},
        {{0.5f, nan}, 0.5f},
        {{inf}, big},
        {{-3e38f, 3e38f}, 3e38f},
    };
    for (const auto& c : cases)
    {
        TWChangeList list;
        list.setDims(8);
        list.setSampleRate(4);
        list.setGlideTime(1.0f); // 4 samples
        TWSignal out(8);
        std::string what;
        for (float t : c.targets)
        {
            what += std::to_string(t) + " ";
            list.addChange(t, 0);
            // Each 8-frame render outlasts the 4-sample glide, so every target is reached before
            // the next is added. Only the elements the mask selects are checked.
            list.writeToSignal(out, 0, 8, false);
            for (int i = 0; i < 8; ++i)
                ASSERT_TRUE(std::isfinite(out.data[i & out.mask])) << what << "frame " << i;
        }
        EXPECT_EQ(list.getCurrentValue(), c.heldAfterwards) << what;
        EXPECT_EQ(out.data[7 & out.mask], c.heldAfterwards) << what;
    }
}
} // namespace
