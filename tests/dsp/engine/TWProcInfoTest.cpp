/*
 * Checks how class info maps param, input and output names to indices and how each proc stores its
 * param values. Name maps are per class, while each instance owns a SymbolMappedArray of values.
 * The first 16 params need no overflow, and beyond that the overflow array grows to 2, 6, 14 and
 * then 30 floats. Every failed lookup lands on one shared null value, and constructing any store
 * resets it to 0. Classes registered with "*" params add a name on its first read or write, and
 * the last test checks that reading and writing known params allocates nothing.
 */
#include "ModelTestProcs.h"

#include "tests/support/AllocationCounter.h"
#include "tests/support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Each tag yields a separate class with its own maps; each variable-class test uses a fresh tag so
// names added by one test never reach another.
struct TimeGainTag;
struct FixedTag;
struct Var1Tag;
struct Var2Tag;
struct Var3Tag;
struct Var4Tag;
struct Wide20Tag;
struct Var5Tag;
using TimeGainProc = ModelTestProc<TimeGainTag>;
using FixedProc = ModelTestProc<FixedTag>;

const TWProcRegistration<TimeGainProc> timeGainRegistration("model_test_time_gain", {"time", "gain"}, {"in"},
                                                            {"out"});
const TWProcRegistration<FixedProc> fixedRegistration("model_test_fixed", {"a"}, {}, {});

// A class registered with variable params ("*"), fresh for each tag.
template <class Tag>
void registerVariable(const char* key)
{
    // The registration object is local and ends at return, yet the tests below still find the
    // class registered with variable params.
    const TWProcRegistration<ModelTestProc<Tag>> registration(key, {"*"}, {}, {});
}

// Builds names such as v17 from the stem "v" and 17, for the tests that need many distinct names.
TWSymbol numbered(const char* stem, int i) { return TWSymbol(std::string(stem) + std::to_string(i)); }
} // namespace

TEST(ModelInfo, DeclaredNamesTakeIndicesInOrderAndReadZeroUntilSet)
{
    // get() returns the plain name-to-index map, read here with at().
    const TWProcNameMap& params = TWProcInfo<TimeGainProc>::classInfo().paramMap.get();
    ASSERT_EQ(params.size(), 2u);
    EXPECT_EQ(params.at(TWSymbol("time")), 1u);
    EXPECT_EQ(params.at(TWSymbol("gain")), 2u);
    EXPECT_EQ(TWProcInfo<TimeGainProc>::classInfo().inputMap.indexOf(TWSymbol("in")), 1u);
    EXPECT_EQ(TWProcInfo<TimeGainProc>::classInfo().outputMap.indexOf(TWSymbol("out")), 1u);

    TimeGainProc p;
    EXPECT_EQ(p.getParam(TWSymbol("time")), 0.0f);
    EXPECT_EQ(p.getParam(TWSymbol("gain")), 0.0f);
    p.setParam(TWSymbol("gain"), 0.25f);
    EXPECT_EQ(p.getParam(TWSymbol("gain")), 0.25f);
    // Two params fit without an overflow array, so its capacity is 0.
    EXPECT_EQ(p.info.getParamStore().getOverflowCapacity(), 0u); // at most 16 params: no allocation
    EXPECT_FALSE(p.info.hasVariableParams());
}

TEST(ModelInfo, FailedAccessesShareOneNullValueUntilTheNextStoreIsMade)
{
    TimeGainProc p;
    FixedProc other;
    {
        twtest::StdoutCapture cap;
        // An undeclared name on a fixed class prints the bogus-key line and reads the shared null
        // value, still 0 here.
        EXPECT_EQ(p.getParam(TWSymbol("nothere")), 0.0f);
        EXPECT_EQ(cap.text(), "SymbolMappedArray::operator[]: bogus key nothere!\n");
    }
    {
        twtest::StdoutCapture cap;
        // Writing an undeclared name stores into that same shared null value.
        p.setParam(TWSymbol("nothere"), 5.0f);
        EXPECT_EQ(cap.text(), "SymbolMappedArray::operator[]: bogus key nothere!\n");
        // Any undeclared name of any proc now reads the 5; declared params are untouched.
        EXPECT_EQ(p.getParam(TWSymbol("elsewhere")), 5.0f);
        // A different class and a numbered name reach the same value, because every failed lookup
        // returns it.
        EXPECT_EQ(other.getParam(TWSymbol("xyz#2")), 5.0f);
        EXPECT_EQ(p.getParam(TWSymbol("time")), 0.0f);
    }
    // Building any proc builds a new store, and that resets the shared value to 0, so the next
    // failed read gives 0.
    FixedProc fresh; // constructing a store resets it
    twtest::StdoutCapture cap;
    EXPECT_EQ(p.getParam(TWSymbol("elsewhere")), 0.0f);
}

TEST(ModelInfo, StoreWithoutMapUsesTheNullValue)
{
    // With a null map no name can be looked up; each access prints the no-map line and goes to the
    // null value.
    SymbolMappedArray store(nullptr);
    twtest::StdoutCapture cap;
    store[TWSymbol("a")].store(3.0f);
    EXPECT_EQ(cap.text(), "SymbolMappedArray::operator[]: aiieee, no map!\n");
    EXPECT_EQ(SymbolMappedArray::nullValue().load(), 3.0f);
    SymbolMappedArray reset(nullptr);
    EXPECT_EQ(SymbolMappedArray::nullValue().load(), 0.0f);
}

TEST(ModelInfo, VariableParamsTakeTheNextIndexPerClassAndSlotsPerInstance)
{
    registerVariable<Var1Tag>("model_test_var1");
    using P = ModelTestProc<Var1Tag>;
    // This per-class map starts empty and grows as any instance touches a new name, while each
    // instance keeps its own values.
    TWClassNameMap& map = TWProcInfo<P>::classInfo().paramMap;
    ASSERT_EQ(map.size(), 0u);
    P a, b;
    // On a variable class hasParam is true for any name, even one never used.
    EXPECT_TRUE(a.hasParam(TWSymbol("whatever")));

    twtest::StdoutCapture cap;
    // A read alone adds the name at the next index, 1, and returns 0.
    EXPECT_EQ(a.getParam(TWSymbol("first")), 0.0f); // a read adds the name
    EXPECT_EQ(map.indexOf(TWSymbol("first")), 1u);
    a.setParam(TWSymbol("second"), 2.0f);
    EXPECT_EQ(map.indexOf(TWSymbol("second")), 2u);
    EXPECT_EQ(a.getParam(TWSymbol("second")), 2.0f);
    // b sees the class index 2 for second but reads its own slot, still 0.
    EXPECT_EQ(b.getParam(TWSymbol("second")), 0.0f); // the other instance's own slot 2
    b.setParam(TWSymbol("first"), 7.0f);
    EXPECT_EQ(a.getParam(TWSymbol("first")), 0.0f);
    EXPECT_EQ(map.size(), 2u);
    // Adding names on a variable class prints nothing.
    EXPECT_EQ(cap.text(), ""); // no bogus keys on a variable class
}

TEST(ModelInfo, OverflowGrowsTwoSixFourteenKeepingValues)
{
    registerVariable<Var2Tag>("model_test_var2");
    using P = ModelTestProc<Var2Tag>;
    P p;
    const SymbolMappedArray& store = p.info.getParamStore();
    // Each step adds names up to its count and then checks the overflow capacity: none up to 16
    // names, then 2, 6, 14 and 30 floats, each twice the previous plus 2. For example, 19 names
    // need 3 overflow slots, and 2 is too few, so the capacity is 6.
    const struct
    {
        int names;         // distinct names set so far
        unsigned capacity; // overflow floats afterwards
    } steps[] = {{16, 0}, {17, 2}, {18, 2}, {19, 6}, {22, 6}, {23, 14}, {30, 14}, {31, 30}};
    int set = 0;
    for (const auto& step : steps)
    {
        for (; set < step.names; ++set)
            p.setParam(numbered("v", set + 1), 100.0f + static_cast<float>(set + 1));
        EXPECT_EQ(store.getOverflowCapacity(), step.capacity) << step.names;
        // Every earlier value is read back after each step, so a growth must keep the values it
        // had.
        for (int i = 1; i <= set; ++i)
            ASSERT_EQ(p.getParam(numbered("v", i)), 100.0f + static_cast<float>(i)) << i;
    }
}

TEST(ModelInfo, FirstGrowthAfterABogusWriteFillsNewSlotsWithIt)
{
    registerVariable<Var3Tag>("model_test_var3");
    using P = ModelTestProc<Var3Tag>;
    P a, b;
    TimeGainProc fixed;
    // Sixteen names fill the slots that need no overflow, so a's next name needs some.
    for (int i = 1; i <= 16; ++i)
        a.setParam(numbered("w", i), 1.0f);
    {
        twtest::StdoutCapture cap;
        // The bogus write leaves 5 in the shared null value.
        fixed.setParam(TWSymbol("bogus"), 5.0f);
    }
    // This first growth, to 2 floats, fills the new slots from the null value, so slot 18 holds 5
    // before any name owns it.
    a.setParam(numbered("w", 17), 1.0f); // a grows to 2 floats; its slot 18 gets 5
    // w18 takes class index 18 and grows b's overflow, which is also filled from the 5, so b reads
    // 5 for w17 while a keeps its 1.
    b.setParam(numbered("w", 18), 2.0f); // the name now has index 18 for every instance
    EXPECT_EQ(a.getParam(numbered("w", 18)), 5.0f);
    EXPECT_EQ(a.getParam(numbered("w", 17)), 1.0f);
    EXPECT_EQ(b.getParam(numbered("w", 17)), 5.0f);
    EXPECT_EQ(b.getParam(numbered("w", 18)), 2.0f);
}

TEST(ModelInfo, StoresOfLargeClassesAreSizedAtConstruction)
{
    // A fixed class with 20 params: its overflow is made with the proc, never later on another thread.
    using Wide = ModelTestProc<Wide20Tag>;
    // The registration and the 20 declarations come before the proc is built, so w is built with
    // 20 params and an overflow of 8 floats.
    TWProcRegistration<Wide> registration("model_test_wide20");
    for (int i = 1; i <= 20; ++i)
        TWProcParamDecl<Wide> decl(("p" + std::to_string(i)).c_str());
    Wide w;
    EXPECT_EQ(w.info.getParamStore().getOverflowCapacity(), 8u);
    EXPECT_EQ(w.getParam(TWSymbol("p20")), 0.0f);
    w.setParam(TWSymbol("p20"), 20.0f);
    w.setParam(TWSymbol("p17"), 17.0f);
    // Writes to p17 and p20 keep the capacity at 8, so nothing grows later.
    EXPECT_EQ(w.info.getParamStore().getOverflowCapacity(), 8u);
    EXPECT_EQ(w.getParam(TWSymbol("p20")), 20.0f);
    EXPECT_EQ(w.getParam(TWSymbol("p17")), 17.0f);

    // Likewise a variable class whose map already holds 19 names.
    registerVariable<Var4Tag>("model_test_var4");
    using V = ModelTestProc<Var4Tag>;
    {
        // first adds 19 names to the class map; once first is destroyed the names stay, so second
        // is built with an overflow of 6 floats and reads 0 for u19.
        V first;
        for (int i = 1; i <= 19; ++i)
            first.setParam(numbered("u", i), 1.0f);
    }
    V second;
    EXPECT_EQ(second.info.getParamStore().getOverflowCapacity(), 6u);
    EXPECT_EQ(second.getParam(numbered("u", 19)), 0.0f);
}

TEST(ModelInfo, NameMapReindexesRepeatsAndKeepsOldViewsValid)
{
    // get() returns a view that a reader can keep while the map changes.
    TWClassNameMap map;
    const TWProcNameMap& before = map.get();
    EXPECT_EQ(map.addIndexedName(TWSymbol("a")), 1u);
    EXPECT_EQ(map.addIndexedName(TWSymbol("b")), 2u);
    // Adding an existing name gives it the old size plus 1 as its new index, leaving 1 unused; the
    // count stays 2 while the highest index is 3.
    EXPECT_EQ(map.addIndexedName(TWSymbol("a")), 3u); // size before + 1: a gap at 1
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(map.indexOf(TWSymbol("a")), 3u);
    EXPECT_EQ(map.getMaxIndex(), 3u);
    EXPECT_EQ(map.addIfMissing(TWSymbol("b")), 2u);
    bool added = false;
    // addIfMissing returns the index and sets the optional flag only when it adds the name.
    EXPECT_EQ(map.addIfMissing(TWSymbol("c"), &added), 3u);
    EXPECT_TRUE(added);
    EXPECT_TRUE(before.empty()); // a reader's earlier view is still there, unchanged
    EXPECT_EQ(map.indexOf(TWSymbol("zz")), 0u);
    EXPECT_FALSE(map.contains(TWSymbol("zz")));
    // Names with numbers are names of their own.
    EXPECT_EQ(map.addIndexedName(TWSymbol("a#2")), 4u);
    EXPECT_EQ(map.indexOf(TWSymbol("a#2")), 4u);
    EXPECT_EQ(map.indexOf(TWSymbol("a")), 3u);
    // Lookup is exact, so "a#*" matches nothing.
    EXPECT_EQ(map.indexOf(TWSymbol("a#*")), 0u);
}

TEST(ModelInfo, KnownParamsAreReadAndWrittenWithoutAllocating)
{
    // The symbols are built once, before counting starts.
    const TWSymbol time("time"), gain("gain");
    TimeGainProc fixed;
    registerVariable<Var5Tag>("model_test_var5");
    using V = ModelTestProc<Var5Tag>;
    V variable;
    // Twenty names put k17 to k20 in overflow, and doing it here keeps both name creation and
    // growth out of the counted loop.
    for (int i = 1; i <= 20; ++i)
        variable.setParam(numbered("k", i), 0.0f); // names and overflow made while building
    const TWSymbol k20 = numbered("k", 20);

    // From here on heap allocations are counted; the loop sets params, takes the changed flag and
    // reads, on both a fixed and a variable class.
    twtest::AllocationCounter counter;
    for (int i = 0; i < 100; ++i)
    {
        fixed.setParam(time, static_cast<float>(i));
        variable.setParam(k20, static_cast<float>(i));
        // takeParamsChanged is true after each set, so gain is read on each of the 100 passes.
        if (fixed.takeParamsChanged())
            fixed.getParam(gain);
        variable.getParam(k20);
    }
    EXPECT_EQ(counter.count(), 0u);
    EXPECT_EQ(fixed.getParam(time), 99.0f);
    EXPECT_EQ(variable.getParam(k20), 99.0f);
}
