// Preparing and processing: vector sizes and rates, masks, clear, stats, and no allocation.

#include "ContainerTestProcs.h"

#include "dsp/engine/TWProcFactory.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using namespace cttest;

namespace
{
std::string chainText()
{
    return R"(<rootproc><proc class="test_thru" name="a"/><proc class="test_thru" name="b"/>
        <connect from="a" output="out" to="b" input="in"/></rootproc>)";
}

TEST(ContainerRun, RootPreparesItsOpsAtItsSizeAndRate)
{
    Root root(128, 44100);
    build(root, R"(<rootproc><proc class="test_ramp" name="r"/><proc class="test_gain" name="g" gain="3"/>
        <connect from="r" output="out" to="g" input="in"/><output proc="g" output="out" alias="1"/></rootproc>)");
    root.compile();
    ASSERT_EQ(root.prepare(), 0);
    EXPECT_TRUE(root.isReady());
    const TWSignal* out = root.getOutput(1);
    EXPECT_EQ(out->width, 128);
    EXPECT_EQ(out->rate, 44100);
    EXPECT_EQ(root.getProc(TWPath("r"))->getOutput(1)->rate, 44100);
    root.process(128);
    EXPECT_EQ(out->data[127], 381.0f);
    EXPECT_EQ(out->mask, -1);
}

TEST(ContainerRun, UnconnectedInputsReadZero)
{
    Root root(8);
    build(
        root,
        R"(<rootproc><proc class="test_add" name="a"/><output proc="a" output="out" alias="1"/></rootproc>)");
    root.compile();
    ASSERT_EQ(root.prepare(), 0);
    root.process(8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(root.getOutput(1)->data[i], 0.0f);
}

TEST(ContainerRun, RatioScalesTheInnerVectorAndRate)
{
    Root root(128, 44100);
    build(root, R"(<rootproc><proc class="container" name="fast" ratio="2">
        <proc class="test_thru" name="t"/></proc></rootproc>)");
    root.compile();
    ASSERT_EQ(root.prepare(), 0);
    auto* fast = procAs<TWProcContainer>(root, "fast");
    EXPECT_EQ(fast->vectorSize, 256);
    EXPECT_EQ(fast->sampleRate, 88200);
    fast->process(64);
    EXPECT_EQ(procAs<Thru>(root, "fast/t")->lastFrames, 128);
}

TEST(ContainerRun, ResamplersRunAroundTheOps)
{
    TWProcFactory& f = TWProcFactory::theFactory();
    if (!f.isRegistered(TWSymbol("upsample")) || !f.isRegistered(TWSymbol("downsample")))
        GTEST_SKIP() << "resampler procs not linked";
    Root root(8, 1000);
    build(root, R"(<rootproc><proc class="test_const" name="k" value="1"/>
        <proc class="container" name="fast" ratio="2"><proc class="test_thru" name="t"/>
            <input proc="t" input="in" alias="1"/><output proc="t" output="out" alias="1"/></proc>
        <connect from="k" output="out" to="fast" input="1"/>
        <output proc="fast" output="1" alias="1"/></rootproc>)");
    root.compile();
    ASSERT_EQ(root.prepare(), 0);
    auto* fast = procAs<TWProcContainer>(root, "fast");
    EXPECT_EQ(fast->getPublishedOutput(1)->proc->getParam(TWSymbol("ratio")), 2.0f);
    EXPECT_EQ(root.getOutput(1)->width, 8);
    EXPECT_EQ(fast->getPublishedInput(1)->proc->getOutput(1)->width, 16);
    for (int i = 0; i < 50; ++i)
        root.process(8);
    EXPECT_EQ(procAs<Thru>(root, "fast/t")->lastFrames, 16);
}

TEST(ContainerRun, FractionalInnerVectorSkipsTheContainer)
{
    Root root(128, 44100);
    build(root, R"(<rootproc><proc class="container" name="third" ratio="0.3333333">
        <proc class="test_thru" name="t"/></proc></rootproc>)");
    auto* third = procAs<TWProcContainer>(root, "third");
    ASSERT_EQ(third->getRatio(), TWRatio(1, 3));
    root.compile();
    twtest::StdoutCapture cap;
    EXPECT_EQ(root.prepare(), fractionalBlockSizeErr);
    EXPECT_EQ(cap.text(), "*** proc third error: fractionalBlockSizeErr\n"
                          "*** proc [] error: fractionalBlockSizeErr\n");
    EXPECT_FALSE(third->isReady());
    EXPECT_FALSE(root.isReady());
    third->process(128);
    EXPECT_EQ(procAs<Thru>(root, "third/t")->processCount, 0);
}

// The resamplers run whole powers of two up to 16 (the downsampler's deepest design). Any other ratio
// is refused when the container is prepared, as a fractional vector size is: a message, the container
// not ready and skipped, its parent not ready either.
TEST(ContainerRun, RatiosTheResamplersCannotRunAreRefused)
{
    const struct
    {
        const char* ratio;
        bool runs;
    } cases[] = {{"0.5", false}, {"0.25", false}, {"3", false}, {"1.5", false}, {"0", false},
                 {"32", false},  {"2", true},     {"4", true},  {"8", true},    {"16", true}};
    for (const auto& c : cases)
    {
        Root root(128, 44100);
        build(root, std::string(R"(<rootproc><proc class="container" name="w" ratio=")") + c.ratio +
                        R"("><proc class="test_thru" name="t"/>
                <input proc="t" input="in" alias="1"/><output proc="t" output="out" alias="1"/></proc>
            <input proc="w" input="1" alias="1"/><output proc="w" output="1" alias="1"/></rootproc>)");
        root.compile();
        twtest::StdoutCapture cap;
        const int result = root.prepare();
        root.process(128);
        const std::string text = cap.text();
        auto* w = procAs<TWProcContainer>(root, "w");
        const int processed = procAs<Thru>(root, "w/t")->processCount;
        if (c.runs)
        {
            EXPECT_EQ(result, 0) << c.ratio;
            EXPECT_EQ(text, "") << c.ratio;
            EXPECT_TRUE(w->isReady()) << c.ratio;
            EXPECT_EQ(processed, 1) << c.ratio;
        }
        else
        {
            EXPECT_EQ(result, inputRateErr) << c.ratio;
            EXPECT_EQ(text, "*** proc w error: inputRateErr\n*** proc [] error: inputRateErr\n") << c.ratio;
            EXPECT_FALSE(w->isReady()) << c.ratio;
            EXPECT_FALSE(root.isReady()) << c.ratio;
            EXPECT_EQ(processed, 0) << c.ratio;
        }
    }
}

TEST(ContainerRun, ProcessZeroFramesRunsEveryOpWithZero)
{
    Root root;
    build(root, chainText());
    root.compile();
    ASSERT_EQ(root.prepare(), 0);
    root.process(0);
    EXPECT_EQ(procAs<Thru>(root, "a")->lastFrames, 0);
    EXPECT_EQ(procAs<Thru>(root, "b")->lastFrames, 0);
    root.process(-5);
    EXPECT_EQ(procAs<Thru>(root, "b")->lastFrames, 0);
    // More frames than the vector size are cut to it.
    root.process(1000);
    EXPECT_EQ(procAs<Thru>(root, "b")->lastFrames, 128);
}

TEST(ContainerRun, MasksAreResetBeforeEveryOp)
{
    Root root(16);
    build(root,
          R"(<rootproc><proc class="test_const" name="k" value="0.25"/><proc class="test_thru" name="t"/>
        <connect from="k" output="out" to="t" input="in"/>
        <output proc="k" output="out" alias="1"/><output proc="t" output="out" alias="2"/></rootproc>)");
    root.compile();
    ASSERT_EQ(root.prepare(), 0);
    root.process(16);
    root.process(16);
    EXPECT_EQ(procAs<Const>(root, "k")->outputMaskOnEntry, -1); // constant last time, normal again
    EXPECT_EQ(procAs<Thru>(root, "t")->outputMaskOnEntry, -1);
    // A constant published output stays constant.
    EXPECT_EQ(root.getOutput(1)->mask, 0);
    EXPECT_EQ(root.getOutput(1)->data[0], 0.25f);
    EXPECT_EQ(root.getOutput(2)->mask, -1);
    EXPECT_EQ(root.getOutput(2)->data[15], 0.25f);
}

TEST(ContainerRun, SubContainerCopiesItsPublishedOutput)
{
    Root root(8);
    build(root, R"(<rootproc><proc class="test_ramp" name="r"/>
        <proc class="container" name="sub"><proc class="test_gain" name="g" gain="2"/>
            <input proc="g" input="in" alias="in"/><output proc="g" output="out" alias="out"/></proc>
        <proc class="test_thru" name="t"/>
        <connect from="r" output="out" to="sub" input="in"/><connect from="sub" output="out" to="t" input="in"/>
        <output proc="t" output="out" alias="1"/></rootproc>)");
    root.compile();
    ASSERT_EQ(root.prepare(), 0);
    root.process(8);
    EXPECT_EQ(root.getOutput(1)->data[7], 14.0f);
    root.setPublishedParam(0, 1.0f); // no params: ignored
    root.routeParam(TWPath("sub/g"), TWSymbol("gain"), 3.0f);
    root.process(8);
    EXPECT_EQ(root.getOutput(1)->data[0], 24.0f);
}

// Runs a graph in host blocks of 9 frames with vector size 8 (vectors of 8 and 1) and gives output 1
// frame by frame. With feed, the root's input 1 carries feed(v) in vector v of the run: as a constant
// in the vectors of 8 frames, as samples in the short ones.
std::vector<float> runInBlocksOfNine(const std::string& text, int blocks, float (*feed)(int) = nullptr)
{
    constexpr int vector = 8;
    constexpr int block = 9;
    Root root(vector);
    build(root, text);
    root.compile();
    EXPECT_EQ(root.prepare(), 0);
    root.clear();
    TWSignal in;
    in.setDims(vector);
    if (feed != nullptr)
    {
        root.clearInput(1); // the prepare gave it the null input
        EXPECT_EQ(root.setInput(1, &in), 0);
    }
    std::vector<float> frames;
    int v = 0;
    for (int b = 0; b < blocks; ++b)
        for (int done = 0; done < block; done += vector, ++v)
        {
            const int n = std::min(vector, block - done);
            if (feed != nullptr)
            {
                in.mask = n == vector ? 0 : -1;
                for (int i = 0; i < n; ++i)
                    in.data[i] = feed(v);
            }
            root.process(n);
            const TWSignal* out = root.getOutput(1);
            for (int i = 0; i < n; ++i)
                frames.push_back(out->data[i & out->mask]);
        }
    return frames;
}

// Vector v of runInBlocksOfNine: its frame count and the number of frames before it.
int framesIn(int v) { return v % 2 == 0 ? 8 : 1; }
int framesBefore(int v) { return 9 * (v / 2) + 8 * (v % 2); }

// What a signal read through a pipe back gives over runInBlocksOfNine, frame by frame, when vector w
// wrote written(w, i) to its frame i: frame i of vector v holds what the last vector before v that
// reached frame i wrote there (zeros from the clear before any did).
template <class F>
std::vector<float> readBack(int blocks, F written)
{
    std::vector<float> expected;
    for (int v = 0; v < 2 * blocks; ++v)
        for (int i = 0; i < framesIn(v); ++i)
        {
            float value = 0.0f;
            for (int w = v - 1; w >= 0; --w)
                if (i < framesIn(w))
                {
                    value = written(w, i);
                    break;
                }
            expected.push_back(value);
        }
    return expected;
}

// The same graph with pairing switched off: "test_gain" computes what "test_pair" does, alone.
std::string withoutPairing(std::string text)
{
    for (size_t at = text.find("test_pair"); at != std::string::npos; at = text.find("test_pair", at))
        text.replace(at, 9, "test_gain");
    return text;
}

// A pipe back carries the previous vector's samples of its own signal. After a short vector the frames
// past it hold what that same signal wrote there before: a thru reading -ramp back reads, in the
// vector after the short one, frame 0 from the short vector and frames 1..7 from the full vector
// before it. Never another signal's samples, whatever shares a pool buffer, paired or not.
TEST(ContainerRun, PipeBackCarriesOnlyItsOwnSamplesPastAShortVector)
{
    const std::string flat = R"(<rootproc><proc class="test_thru" name="t"/><proc class="test_ramp" name="r"/>
        <proc class="test_pair" name="neg" gain="-1"/><proc class="test_pair" name="other" gain="3"/>
        <proc class="test_thru" name="m"/>
        <connect from="r" output="out" to="neg" input="in"/><connect from="r" output="out" to="other" input="in"/>
        <connect from="other" output="out" to="m" input="in"/><connect from="neg" output="out" to="t" input="in"/>
        <output proc="t" output="out" alias="1"/><output proc="m" output="out" alias="2"/></rootproc>)";
    // The sub-container's -ramp shares a pool buffer with an inner container's +ramp; the root reads it
    // back, and also publishes it.
    const std::string nested = R"(<rootproc><proc class="test_thru" name="t"/>
        <proc class="container" name="sub"><proc class="test_ramp" name="r"/>
            <proc class="container" name="inner"><proc class="test_ramp" name="up"/>
                <output proc="up" output="out" alias="out"/></proc>
            <proc class="test_thru" name="m"/>
            <proc class="test_pair" name="neg" gain="-1"/><proc class="test_pair" name="other" gain="3"/>
            <connect from="inner" output="out" to="m" input="in"/>
            <connect from="r" output="out" to="neg" input="in"/><connect from="r" output="out" to="other" input="in"/>
            <output proc="neg" output="out" alias="out"/><output proc="other" output="out" alias="out2"/></proc>
        <connect from="sub" output="out" to="t" input="in"/>
        <output proc="t" output="out" alias="1"/><output proc="sub" output="out" alias="2"/></rootproc>)";

    constexpr int blocks = 4;
    const std::vector<float> expected =
        readBack(blocks, [](int w, int i) { return -static_cast<float>(framesBefore(w) + i); });

    for (const auto& [what, text] : {std::pair{"flat", flat}, std::pair{"nested", nested}})
    {
        const std::vector<float> paired = runInBlocksOfNine(text, blocks);
        EXPECT_EQ(paired, expected) << what;
        EXPECT_EQ(runInBlocksOfNine(withoutPairing(text), blocks), paired) << what;
    }
}

// A multi-copy's sums read through a pipe back: past a short vector they hold what the sums wrote
// there before. The voices clamp the input, a constant in the vectors of 8 frames, where they write
// frame 0 only; a voice container does so in a pool buffer it shares with a ramp, whose samples must
// not come out. Two voices read back by two copies of a thru give 4 x the input.
TEST(ContainerRun, PipeBackFromAMultiCopyCarriesOnlyItsSums)
{
    const std::string voiceContainer =
        R"(<proc class="container" name="voice"><proc class="test_ramp" name="r"/>
            <proc class="test_pair" name="a" gain="2"/><proc class="test_pair" name="b" gain="3"/>
            <proc class="clamp" name="y" min="0" max="1000"/>
            <connect from="r" output="out" to="a" input="in"/><connect from="r" output="out" to="b" input="in"/>
            <input proc="y" input="in" alias="in"/><output proc="y" output="out" alias="out"/></proc>)";
    const std::string voiceProc = R"(<proc class="clamp" name="voice" min="0" max="1000"/>)";
    const auto graph = [](const std::string& voice)
    {
        return R"(<rootproc><proc class="multiple" name="voices" copies="2" enable="2">
            <proc class="test_thru" name="t"/>)" +
               voice + R"(<connect from="voice" output="out" to="t" input="in"/>
            <input proc="voice" input="in" alias="in"/><output proc="t" output="out" alias="out"/></proc>
        <input proc="voices" input="in" alias="in"/><output proc="voices" output="out" alias="1"/></rootproc>)";
    };
    const auto feed = [](int v) { return static_cast<float>(10 * (v + 1)); };

    constexpr int blocks = 4;
    const std::vector<float> expected = readBack(blocks, [&](int w, int) { return 4.0f * feed(w); });
    for (const auto& [what, voice] : {std::pair{"container", voiceContainer}, std::pair{"proc", voiceProc}})
    {
        const std::vector<float> paired = runInBlocksOfNine(graph(voice), blocks, feed);
        EXPECT_EQ(paired, expected) << what;
        EXPECT_EQ(runInBlocksOfNine(withoutPairing(graph(voice)), blocks, feed), paired) << what;
    }
}

// A sum read through a pipe back gives the same frames flat and inside a sub-container: past a short
// vector they hold what the sum wrote there before, and the sum clears nothing beyond its frames.
TEST(ContainerRun, PipeBackFromASumIsTheSameFlatAndNested)
{
    const std::string sum = R"(<proc class="test_ramp" name="r"/><proc class="sum" name="s"/>
        <connect from="r" output="out" to="s" input="1"/>)";
    const std::string flat = R"(<rootproc><proc class="test_thru" name="t"/>)" + sum +
                             R"(<connect from="s" output="out" to="t" input="in"/>
        <output proc="t" output="out" alias="1"/></rootproc>)";
    const std::string nested =
        R"(<rootproc><proc class="test_thru" name="t"/><proc class="container" name="c">)" + sum +
        R"(<output proc="s" output="out" alias="out"/></proc>
        <connect from="c" output="out" to="t" input="in"/><output proc="t" output="out" alias="1"/></rootproc>)";

    constexpr int blocks = 4;
    const std::vector<float> expected =
        readBack(blocks, [](int w, int i) { return static_cast<float>(framesBefore(w) + i); });
    EXPECT_EQ(runInBlocksOfNine(flat, blocks), expected);
    EXPECT_EQ(runInBlocksOfNine(nested, blocks), expected);
}

// A sub-container that publishes a constant its own graph reads back, republished by the root: the
// reader still reads the constant, as it does when the same procs run at the root. (The parent resets
// the masks of the container's outputs before running it; that must not reach the inner signal.)
TEST(ContainerRun, PublishingUpASignalReadBackLeavesItsReaderAlone)
{
    const std::string procs =
        R"(<proc class="test_thru" name="t"/><proc class="test_const" name="k" value="1"/>
        <connect from="k" output="out" to="t" input="in"/>)";
    const std::string flat = "<rootproc>" + procs + R"(<output proc="t" output="out" alias="1"/>
        <output proc="k" output="out" alias="2"/></rootproc>)";
    const std::string nested =
        R"(<rootproc><proc class="container" name="w">)" + procs +
        R"(<output proc="t" output="out" alias="t"/><output proc="k" output="out" alias="k"/>
        </proc><output proc="w" output="t" alias="1"/><output proc="w" output="k" alias="2"/></rootproc>)";
    for (const auto& [what, text] : {std::pair{"flat", flat}, std::pair{"nested", nested}})
    {
        Root root(8);
        build(root, text);
        root.compile();
        ASSERT_EQ(root.prepare(), 0);
        root.clear();
        for (int v = 0; v < 3; ++v)
        {
            root.process(8);
            const TWSignal* out = root.getOutput(1);
            for (int i = 0; i < 8; ++i)
                EXPECT_EQ(out->data[i & out->mask], v == 0 ? 0.0f : 1.0f)
                    << what << " vector " << v << " frame " << i;
            const TWSignal* k = root.getOutput(2);
            EXPECT_EQ(k->mask, 0) << what;
            EXPECT_EQ(k->data[0], 1.0f) << what;
        }
    }
}

TEST(ContainerRun, ClearZeroesOutputsAndResetsState)
{
    Root root(8);
    build(root, R"(<rootproc><proc class="test_ramp" name="r"/><proc class="test_thru" name="t"/>
        <connect from="r" output="out" to="t" input="in"/><output proc="t" output="out" alias="1"/></rootproc>)");
    root.compile();
    ASSERT_EQ(root.prepare(), 0);
    root.process(8);
    root.clear();
    EXPECT_EQ(root.getOutput(1)->data[5], 0.0f);
    EXPECT_EQ(procAs<Thru>(root, "t")->clears, 1);
    root.process(8);
    EXPECT_EQ(root.getOutput(1)->data[5], 5.0f); // the ramp starts again
}

TEST(ContainerRun, StatsCountOpsSignalsAndConstants)
{
    Root root(8);
    build(root, R"(<rootproc><proc class="test_const" name="k"/><proc class="test_thru" name="t"/>
        <proc class="container" name="sub"><proc class="test_thru" name="u"/></proc>
        <connect from="k" output="out" to="t" input="in"/></rootproc>)");
    root.compile();
    ASSERT_EQ(root.prepare(), 0);
    TWDSPStats stats;
    root.setStats(&stats);
    EXPECT_EQ(stats.ops, 4u);
    twtest::StdoutCapture cap;
    root.process(8);
    EXPECT_EQ(cap.text(), "constant signals: ----------------------\nk / out\n");
    EXPECT_EQ(stats.constants, 1u);
    EXPECT_EQ(stats.signals, 3u); // k, t and the sub-container's u
    EXPECT_EQ(stats.buffers, 1u);
    twtest::StdoutCapture cap2;
    TWProcContainer::printStats(stats);
    EXPECT_EQ(cap2.text(), "DSP stats: 4 ops, 3 signals, 1 buffers, 1 constants. \n");
    root.setStats(nullptr);
}

TEST(ContainerRun, ProcessAllocatesNothing)
{
    Root root(128);
    build(root, R"(<rootproc><proc class="test_ramp" name="r"/><proc class="test_gain" name="g" gain="0.5"/>
        <proc class="container" name="sub"><proc class="test_thru" name="t"/>
            <input proc="t" input="in" alias="1"/><output proc="t" output="out" alias="1"/></proc>
        <proc class="test_const" name="k" value="1"/><proc class="test_add" name="sum"/>
        <connect from="r" output="out" to="g" input="in"/><connect from="g" output="out" to="sub" input="1"/>
        <connect from="sub" output="1" to="sum" input="in1"/><connect from="k" output="out" to="sum" input="in2"/>
        <output proc="sum" output="out" alias="1"/>
        <signal proc="sum" output="out" alias="mon"/></rootproc>)");
    root.compile();
    ASSERT_EQ(root.prepare(), 0);
    root.process(128);
    root.setPublishedParam(0, 1.0f);
    twtest::AllocationCounter counter;
    for (int i = 0; i < 20; ++i)
        root.process(i % 2 == 0 ? 128 : 77);
    EXPECT_EQ(counter.count(), 0u);
    const float lastStart = 128.0f + 10.0f * 128.0f + 9.0f * 77.0f;
    EXPECT_EQ(root.getOutput(1)->data[0], 0.5f * lastStart + 1.0f);
}
} // namespace

namespace
{
TEST(ContainerRun, DumpGraphListsOpsAndSubContainers)
{
    Root root;
    root.setName(TWSymbol("top"));
    build(root, R"(<rootproc><proc class="test_thru" name="a"/>
        <proc class="container" name="sub"><proc class="test_thru" name="b"/></proc></rootproc>)");
    root.compile();
    twtest::StdoutCapture cap;
    root.dumpGraph(0);
    const std::string text = cap.text();
    EXPECT_NE(text.find("ops list: 2 elements: \n"), std::string::npos) << text;
    EXPECT_NE(text.find("ops list: 1 elements: \n"), std::string::npos) << text;
    EXPECT_NE(text.find("| b (test_thru "), std::string::npos) << text;
}
} // namespace
