/*
 * Checks TWScale's mapping from key to frequency ratio. A scale holds ratios from 1 up to its last
 * entry, the period. With the default key map, key 69 gives 1, each key up or down moves one step,
 * and every whole period multiplies or divides by the last ratio. Edits mark the scale dirty until
 * the next lookup recomputes it.
 */
#include "foundation/TWScale.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
TEST(Scale, NewScaleIsTwelveToneEqualAroundKey69)
{
    TWScale scale;
    EXPECT_FALSE(scale.isDirty());
    // 13 ratios make 12 equal steps from 1 to 2, so keys 81 and 57 are one period from 69.
    EXPECT_EQ(scale.getRatios().size(), 13u);
    EXPECT_EQ(scale.noteToRatio(69), 1.0);
    EXPECT_EQ(scale.noteToRatio(81), 2.0);
    EXPECT_EQ(scale.noteToRatio(57), 0.5);
    EXPECT_DOUBLE_EQ(scale.noteToRatio(70), std::pow(2.0, 1.0 / 12.0));
    EXPECT_DOUBLE_EQ(scale.noteToRatio(0), std::pow(2.0, -69.0 / 12.0));
    EXPECT_DOUBLE_EQ(scale.noteToRatio(127), std::pow(2.0, 58.0 / 12.0));
}

TEST(Scale, UnequalStepsRepeatEveryPeriod)
{
    TWScale scale;
    scale.clear();
    scale.addRatio(3, 2);
    scale.addRatio(2, 1);
    scale.recalcRatios();
    scale.setDefaultKeyMap();
    const struct
    {
        int key;
        double ratio;
    } cases[] = {{67, 0.5}, {68, 0.75}, {69, 1.0}, {70, 1.5}, {71, 2.0}, {72, 3.0}, {73, 4.0}};
    for (const auto& c : cases)
        EXPECT_EQ(scale.noteToRatio(c.key), c.ratio) << c.key;
}

TEST(Scale, PeriodNeedNotBeAnOctave)
{
    TWScale scale;
    scale.clear();
    scale.addRatio(3, 1);
    scale.setDefaultKeyMap();
    // Ratios 1 and 3 give one step per period of 3, so key 70 gives 3 and key 68 gives 1/3.
    EXPECT_EQ(scale.noteToRatio(70), 3.0);
    EXPECT_DOUBLE_EQ(scale.noteToRatio(68), 1.0 / 3.0);
}

TEST(Scale, EditsMarkTheScaleDirtyUntilTheNextLookup)
{
    TWScale scale;
    scale.addRatio(3, 2);
    EXPECT_TRUE(scale.isDirty());
    // 14 ratios now: 13 steps with the period 1.5.
    EXPECT_EQ(scale.noteToRatio(82), 1.5);
    EXPECT_FALSE(scale.isDirty());

    scale.setTwelveEqual();
    EXPECT_TRUE(scale.isDirty());
    EXPECT_EQ(scale.noteToRatio(81), 2.0);
    scale.addCents(1200.0);
    // 1200 cents is a ratio of 2^(1200/1200) = 2.
    EXPECT_EQ(scale.getRatios().back(), 2.0);
}

TEST(Scale, SingleRatioScaleAnswersOneForEveryKey)
{
    TWScale scale;
    scale.clear();
    // After clear, lookups give 1 even before the key map is reset.
    EXPECT_EQ(scale.noteToRatio(60), 1.0);
    EXPECT_EQ(scale.noteToRatio(0), 1.0);
    scale.setDefaultKeyMap();
    for (int key = 0; key < 128; ++key)
        EXPECT_EQ(scale.noteToRatio(key), 1.0);
}

TEST(Scale, KeysOutsideTheMidiRangeAreClampedAndZeroDenominatorsIgnored)
{
    TWScale scale;
    EXPECT_EQ(scale.noteToRatio(-5), scale.noteToRatio(0));
    EXPECT_EQ(scale.noteToRatio(200), scale.noteToRatio(127));
    // A zero denominator is dropped: the scale stays clean with 13 ratios.
    scale.addRatio(1, 0);
    EXPECT_FALSE(scale.isDirty());
    EXPECT_EQ(scale.getRatios().size(), 13u);
}

TEST(Scale, NameAndDescriptionAreStored)
{
    TWScale scale;
    EXPECT_EQ(scale.getName(), "");
    scale.setName("12-equal");
    scale.setDescription("Twelve-tone equal temperament");
    EXPECT_EQ(scale.getName(), "12-equal");
    EXPECT_EQ(scale.getDescription(), "Twelve-tone equal temperament");
}
} // namespace
