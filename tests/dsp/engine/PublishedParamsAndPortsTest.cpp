/*
 * Tests the data types that describe what a graph publishes. These are the published param with
 * its range, zero threshold, targets, default and group; the group list that numbers group names;
 * and the input, output and pipe records that hold shared pointers to procs. The param tests build
 * a TWPublishedParam from a path, target param, alias and index, then check its starting values
 * and how setRange and setValue adjust them. The last test counts shared-pointer uses to show that
 * each record holds a reference to its procs for as long as it lives.
 */
#include "ModelTestProcs.h"
#include "dsp/engine/TWParamGroupList.h"
#include "dsp/engine/TWPipe.h"
#include "dsp/engine/TWPublishedInput.h"
#include "dsp/engine/TWPublishedOutput.h"
#include "dsp/engine/TWPublishedParam.h"

#include <gtest/gtest.h>

namespace
{
// Only a tag: it is declared, never defined, and picks a distinct ModelTestProc instantiation.
struct RecordTag;
using RecordProc = ModelTestProc<RecordTag>;
} // namespace

TEST(ModelPublished, NewParamDefaults)
{
    // The constructor's path and param become the first target, and the last argument becomes the
    // index.
    TWPublishedParam p(TWPath("reverb/brightness"), TWSymbol("in"), TWSymbol("brightness"), 2);
    EXPECT_EQ(p.getValue(), 0.0f);
    EXPECT_EQ(p.getAlias(), TWSymbol("brightness"));
    EXPECT_EQ(p.getIndex(), 2);
    EXPECT_EQ(p.getLow(), 0.0f);
    EXPECT_EQ(p.getHigh(), 1.0f);
    EXPECT_EQ(p.getInterval(), 0.01f);
    EXPECT_EQ(p.getZeroThreshold(), -131072.0f);
    EXPECT_FALSE(p.isLog());
    EXPECT_EQ(p.getDefault(), 0.0f);
    EXPECT_EQ(p.getUnit(), 0);
    EXPECT_EQ(p.getGroup(), -1);
    // A new param already has one target, its own path and param, so addTarget appends after it.
    ASSERT_EQ(p.getTargets().size(), 1u);
    EXPECT_EQ(p.getTargets()[0].path, TWPath("reverb/brightness"));
    EXPECT_EQ(p.getTargets()[0].param, TWSymbol("in"));
}

TEST(ModelPublished, ValuesAtOrBelowTheZeroThresholdAreStoredAsZero)
{
    TWPublishedParam p(TWPath("a"), TWSymbol("in"), TWSymbol("x"), 0);
    const struct
    {
        float in, stored;
    } cases[] = {
        {-131072.0f, 0.0f}, {-131071.0f, -131071.0f}, {-200000.0f, 0.0f}, {0.5f, 0.5f}, {-0.25f, -0.25f}};
    // A value at or below the threshold is stored as 0, and one just above it is kept, e.g.
    // -131071. setValue returns what it stored.
    for (const auto& c : cases)
    {
        EXPECT_EQ(p.setValue(c.in), c.stored) << c.in;
        EXPECT_EQ(p.getValue(), c.stored) << c.in;
    }
}

TEST(ModelPublished, LogRangeRules)
{
    const struct
    {
        double low, high, interval;
        bool log;
        double zt;
        float expectLow, expectZt;
    } cases[] = {
        {0.0, 1.0, 0.01, true, 0.0, 0.01f, 0.01f},  // low and threshold raised to the interval
        {0.0, 1.0, 0.01, true, -5.0, 0.01f, -5.0f}, // threshold kept
        {0.5, 1.0, 0.01, true, 0.0, 0.5f, 0.0f},    // a low above 0 is kept
        {0.0, 1.0, 0.01, false, 0.0, 0.0f, 0.0f},   // linear: nothing raised
    };
    for (const auto& c : cases)
    {
        TWPublishedParam p(TWPath("a"), TWSymbol("in"), TWSymbol("x"), 0);
        p.setRange(c.low, c.high, c.interval, c.log, c.zt);
        EXPECT_EQ(p.getLow(), c.expectLow);
        EXPECT_EQ(p.getZeroThreshold(), c.expectZt);
        EXPECT_EQ(p.getHigh(), static_cast<float>(c.high));
        EXPECT_EQ(p.getInterval(), static_cast<float>(c.interval));
        EXPECT_EQ(p.isLog(), c.log);
    }
    // With log on, case one above raises the threshold to the interval 0.01, so setting 0.01 now
    // falls at the threshold and is stored as 0, while 0.02 is above it and kept.
    TWPublishedParam p(TWPath("a"), TWSymbol("in"), TWSymbol("x"), 0);
    p.setRange(0.0, 1.0, 0.01, true, 0.0);
    EXPECT_EQ(p.setValue(0.01f), 0.0f); // the lowest step is exactly 0
    EXPECT_EQ(p.setValue(0.02f), 0.02f);
}

TEST(ModelPublished, TargetsDefaultAndGroup)
{
    TWPublishedParam p(TWPath("dry"), TWSymbol("in"), TWSymbol("dry_mix"), 0);
    p.addTarget(TWPath("wet"), TWSymbol("in"));
    p.addTarget(TWPath("reverb/x#2"), TWSymbol("gain"));
    // Three targets: the constructor's own plus the two added, in the order they were added.
    ASSERT_EQ(p.getTargets().size(), 3u);
    EXPECT_EQ(p.getTargets()[1].path, TWPath("wet"));
    EXPECT_EQ(p.getTargets()[2].path, TWPath("reverb/x#2"));
    EXPECT_EQ(p.getTargets()[2].param, TWSymbol("gain"));
    p.setDefault(0.5f);
    EXPECT_EQ(p.getDefault(), 0.5f);
    // setDefault changes only the default; the current value stays at 0.
    EXPECT_EQ(p.getValue(), 0.0f);

    TWParamGroupList groups;
    groups.setGroup("tone");
    // setGroup takes the list's current group, here index 0 for the only name "tone".
    p.setGroup(groups);
    EXPECT_EQ(p.getGroup(), 0);
}

TEST(ModelPublished, GroupList)
{
    TWParamGroupList g;
    EXPECT_EQ(g.getCurrent(), -1);
    // An unseen name is appended and becomes current. A name seen before becomes current again
    // without being added, so "a" gives 0 and the count stays 2.
    g.setGroup("a");
    g.setGroup("b");
    EXPECT_EQ(g.getCurrent(), 1);
    g.setGroup("a");
    EXPECT_EQ(g.getCurrent(), 0);
    EXPECT_EQ(g.getNumGroups(), 2);
    g.setGroup("A"); // exact comparison
    EXPECT_EQ(g.getCurrent(), 2);
    EXPECT_EQ(g.getGroupName(0), "a");
    EXPECT_EQ(g.getGroupName(1), "b");
    EXPECT_EQ(g.getGroupName(-1), ""); // a param without a group
    // After a, b and A the names are indexes 0 to 2, so 3 is out of range and gives an empty name.
    EXPECT_EQ(g.getGroupName(3), "");
    // clear drops every name and resets the current group to -1.
    g.clear();
    EXPECT_EQ(g.getCurrent(), -1);
    EXPECT_EQ(g.getNumGroups(), 0);
    EXPECT_EQ(g.getGroupName(0), "");
}

TEST(ModelPublished, InputsOutputsAndPipesShareTheirProcs)
{
    auto inner = std::make_shared<RecordProc>();
    auto resampler = std::make_shared<RecordProc>();
    {
        // namedProc and namedIndex start as copies of proc and procIndex, and alias starts null.
        TWPublishedInput in(inner, 2, 1);
        EXPECT_TRUE(in.alias.isNull());
        EXPECT_EQ(in.index, 1);
        EXPECT_EQ(in.proc, inner);
        EXPECT_EQ(in.procIndex, 2);
        EXPECT_EQ(in.namedProc, inner);
        EXPECT_EQ(in.namedIndex, 2);

        // Through a resampler: the container feeds the resampler, the description names the inner proc.
        TWPublishedOutput out(resampler, 1, 1);
        out.namedProc = inner;
        out.namedIndex = 3;
        EXPECT_EQ(out.proc, resampler);
        EXPECT_EQ(out.namedProc, inner);

        TWPipe pipe(inner, 1, resampler, 2);
        EXPECT_EQ(pipe.source, inner);
        EXPECT_EQ(pipe.outputIndex, 1);
        EXPECT_EQ(pipe.destination, resampler);
        EXPECT_EQ(pipe.inputIndex, 2);
        // inner is held by the local, in.proc, in.namedProc, out.namedProc and pipe.source, giving
        // 5 uses.
        EXPECT_EQ(inner.use_count(), 5);
    }
    // Leaving the block destroys the records, so each proc drops back to the local's single use.
    EXPECT_EQ(inner.use_count(), 1);
    EXPECT_EQ(resampler.use_count(), 1);
}
