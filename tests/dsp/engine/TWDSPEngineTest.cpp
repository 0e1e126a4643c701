/*
 * Drives TWDSPEngine through its startup order: channel counts, building the graph from an XML
 * description, compiling, and preparing with rate, block and vector sizes; then it hands over host
 * buffers and processes blocks. Test procs registered here apply a gain, write a constant with
 * mask 0, or log the frame count of each process call into fixed storage. The EngineTest fixture
 * wraps startup and a run step. The tests cover vector chunking, the host phasor's trigger,
 * published params and signals, errors when a step is missing, channel mismatches, non-finite and
 * subnormal samples, allocation-free running and preparing again.
 */
#include "dsp/engine/TWDSPEngine.h"
#include "dsp/engine/TWProcFactory.h"
#include "dsp/engine/TWProcHostPhasor.h"

#include "tests/support/AllocationCounter.h"
#include "tests/support/EngineHost.h"
#include "tests/support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
const TWSymbol kGain("gain");
const TWSymbol kValue("value");

// out = gain x in.
class TestGainProc : public TWProc
{
public:
    // The constructor sets gain to 1, so an unset gain passes input through; the description's
    // gain="2" overrides it.
    TestGainProc() { setParam(kGain, 1.0f); }
    TWProcInfoBase& procInfo() override { return info; }
    void process(int frames) override
    {
        if (takeParamsChanged())
            gain = getParam(kGain);
        const TWSignal* in = getInput(1);
        float* out = getOutput(1)->data;
        for (int i = 0; i < frames; ++i)
            out[i] = gain * in->data[i & in->mask];
    }
    void clear() override {}

private:
    TWProcInfo<TestGainProc> info;
    float gain = 1.0f;
};

// A constant output: element 0 only, mask 0.
class TestConstProc : public TWProc
{
public:
    TWProcInfoBase& procInfo() override { return info; }
    void process(int) override
    {
        TWSignal* out = getOutput(1);
        out->data[0] = getParam(kValue);
        // The mask is set on every call to mark the output constant;
        // ConstantOutputIsRepeatedOverTheChunk checks that the engine repeats element 0.
        out->mask = 0;
    }
    void clear() override {}

private:
    TWProcInfo<TestConstProc> info;
};

// Records the frames of every process call (fixed storage: nothing allocated while running).
struct ChunkLog
{
    std::array<int, 64> frames{};
    int count = 0;
    void reset() { count = 0; }
    std::vector<int> get() const { return std::vector<int>(frames.begin(), frames.begin() + count); }
};
// A global shared by every TestChunkLogProc. The fixture resets it in SetUp, and tests reset it
// again after start when only the run's calls should count.
ChunkLog chunkLog;

class TestChunkLogProc : public TWProc
{
public:
    TWProcInfoBase& procInfo() override { return info; }
    void process(int frames) override
    {
        // Calls beyond the 64 slots are dropped, so logging never writes past the array.
        if (chunkLog.count < static_cast<int>(chunkLog.frames.size()))
            chunkLog.frames[chunkLog.count++] = frames;
    }
    void clear() override {}

private:
    TWProcInfo<TestChunkLogProc> info;
};

const TWProcRegistration<TestGainProc> gainRegistration("test_gain", {"gain"}, {"in"}, {"out"});
const TWProcRegistration<TestConstProc> constRegistration("test_const", {"value"}, {}, {"out"});
// The log proc has no params, inputs or outputs; it only records that it ran.
const TWProcRegistration<TestChunkLogProc> logRegistration("test_chunk_log", {}, {}, {});

// Two channels through one gain each; one published param sets both gains; the left output is
// also a monitor signal.
const char* const stereoDescription = R"(<?xml version="1.0" encoding="UTF-8"?>
<rootproc>
  <proc class="test_chunk_log" name="log"/>
  <proc class="test_gain" name="left" gain="2"/>
  <proc class="test_gain" name="right" gain="2"/>
  <input proc="left" input="in" alias="1"/>
  <input proc="right" input="in" alias="2"/>
  <output proc="left" output="out" alias="1"/>
  <output proc="right" output="out" alias="2"/>
  <param proc="left" param="gain" alias="gain">
    <range low="0" high="8"/>
    <default value="2"/>
    <alsosets proc="right" param="gain"/>
  </param>
  <signal proc="left" output="out" alias="left_out"/>
</rootproc>
)";

// Host audio: 8 channel slots each way, as the processor hands them over.
struct HostBuffers
{
    // Inputs are distinct and signed by channel: channel 0 gets 0.001, 0.002, and so on, and
    // channel 1 gets -0.002, -0.004, and so on. Outputs start at fill, so an untouched frame reads
    // 7.
    HostBuffers(unsigned channels, unsigned frames, float fill = 7.0f)
        : in(channels, std::vector<float>(frames)), out(channels, std::vector<float>(frames, fill))
    {
        for (unsigned c = 0; c < channels; ++c)
        {
            for (unsigned i = 0; i < frames; ++i)
                in[c][i] = static_cast<float>(i + 1) * (c == 0 ? 0.001f : -0.002f);
            // Only the first channels slots get pointers; the remaining slots of the 8 stay null.
            inPtrs[c] = in[c].data();
            outPtrs[c] = out[c].data();
        }
    }
    std::vector<std::vector<float>> in;
    std::vector<std::vector<float>> out;
    std::array<const float*, 8> inPtrs{};
    std::array<float*, 8> outPtrs{};
};

class EngineTest : public ::testing::Test
{
protected:
    void SetUp() override { chunkLog.reset(); }

    // The processor's order: channel counts, build, compile, prepare.
    void start(unsigned inputs, unsigned outputs, double rate = 44100.0, int block = 512, int vector = 128,
               const char* description = stereoDescription)
    {
        // Captures stdout so build and prepare messages stay quiet, and prints them if the engine
        // ends up disabled.
        twtest::StdoutCapture quiet;
        engine.setInputChannels(inputs);
        engine.setOutputChannels(outputs);
        juce::XmlDocument document{juce::String(description)};
        ASSERT_EQ(engine.buildGraphAndInputs(document, inputs > 0, false, true), 0);
        engine.compileEngine();
        engine.prepareToPlay(rate, block, vector);
        ASSERT_TRUE(engine.isEngineEnabled()) << quiet.text();
    }

    void run(HostBuffers& host, unsigned frames, double seconds = 0.0, double position = 0.0,
             double tempo = 0.0, bool playing = false)
    {
        // The pointer arrays are handed over before every block, so each run uses host's current
        // slots, including any a test has set to null.
        engine.setIOBuffers(host.inPtrs.data(), host.outPtrs.data());
        engine.processBlock(frames, seconds, position, tempo, playing);
    }

    TWDSPEngine engine;
};
} // namespace

TEST_F(EngineTest, BlockRunsInVectorChunksAndAppliesTheGain)
{
    start(2, 2);
    HostBuffers host(2, 300);
    chunkLog.reset();
    run(host, 300);
    // 300 frames at vector size 128 run as 128 + 128 + 44.
    EXPECT_EQ(chunkLog.get(), (std::vector<int>{128, 128, 44}));
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < 300; ++i)
            ASSERT_EQ(host.out[c][i], 2.0f * host.in[c][i]) << "channel " << c << " frame " << i;
}

TEST_F(EngineTest, OwnProcsComeFirstAndStatusesFollowTheSteps)
{
    EXPECT_EQ(engine.getName(), TWSymbol("dspengine"));
    EXPECT_EQ(engine.getGraphStatus(), 20);
    EXPECT_EQ(engine.getCompileStatus(), 20);
    EXPECT_EQ(engine.getBufferSize(), 0);
    start(2, 2, 48000.0, 256, 64);
    EXPECT_EQ(engine.getGraphStatus(), 0);
    EXPECT_EQ(engine.getCompileStatus(), 0);
    EXPECT_EQ(engine.getBufferSize(), 256);
    EXPECT_TRUE(engine.isReady());
    ASSERT_NE(engine.getHostPhasor(), nullptr);
    ASSERT_FALSE(engine.getProcs().empty());
    // The engine creates the host phasor itself and puts it first in its proc list, ahead of the
    // description's procs.
    EXPECT_EQ(engine.getProcs().front().get(), engine.getHostPhasor());
    EXPECT_EQ(engine.getProcs().front()->getName(), TWSymbol("the_host_phasor"));
    // The engine is its own context.
    EXPECT_EQ(engine.getContext(), static_cast<TWDSPContext*>(&engine));
    EXPECT_TRUE(engine.getPatcherList().empty());
}

TEST_F(EngineTest, ZeroFramesGiveThePhasorItsTimeOnly)
{
    start(2, 2);
    HostBuffers host(2, 16);
    chunkLog.reset();
    // A zero-frame block with playing set still passes the transport to the phasor, which starts
    // and triggers. No proc runs, so host.out keeps its fill of 7.
    run(host, 0, 1.0, 0.0, 120.0, true);
    EXPECT_TRUE(engine.getHostPhasor()->isPlaying());
    EXPECT_TRUE(engine.getHostPhasor()->getTrigger());
    EXPECT_EQ(chunkLog.count, 0);
    EXPECT_EQ(host.out[0][0], 7.0f);
}

// The phasor gets the host's time before the first vector: a start triggers exactly that vector.
TEST_F(EngineTest, TransportStartTriggersTheFirstVectorOfTheBlock)
{
    const char* description = R"(<rootproc>
  <output proc="the_host_phasor" output="trig" alias="1"/>
</rootproc>)";
    // No inputs and one output, wired straight to the phasor's trig output.
    start(0, 1, 44100.0, 512, 128, description);
    HostBuffers host(1, 300);
    run(host, 300, 1.0, 0.0, 120.0, true);
    // With a 128-frame vector, frames 0 to 127 read 1 and frames 128 to 299 read 0.
    for (unsigned i = 0; i < 300; ++i)
        ASSERT_EQ(host.out[0][i], i < 128 ? 1.0f : 0.0f) << i;
}

TEST_F(EngineTest, PublishedParamChangesTheNextBlock)
{
    start(2, 2);
    HostBuffers host(2, 128);
    run(host, 128);
    ASSERT_EQ(host.out[1][5], 2.0f * host.in[1][5]);

    // gain is the first published param, index 0. Through alsosets it sets both gains, so each
    // frame of either channel becomes 3 x input.
    const int index = engine.getParamIndex(TWSymbol("gain"));
    ASSERT_EQ(index, 0);
    engine.setPublishedParam(index, 3.0f);
    run(host, 128);
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < 128; ++i)
            ASSERT_EQ(host.out[c][i], 3.0f * host.in[c][i]) << "channel " << c << " frame " << i;
}

TEST_F(EngineTest, ParamIndexAndNameLookups)
{
    start(2, 2);
    EXPECT_EQ(engine.getParamIndex(TWSymbol("gain")), 0);
    EXPECT_EQ(engine.getParamIndex(TWSymbol("no_such_param")), -1);
    EXPECT_EQ(engine.getParamName(0), TWSymbol("gain"));
    // Index 1 is past the only param and -1 is negative; both print a not-found line and return a
    // null symbol.
    for (int index : {1, -1})
    {
        twtest::StdoutCapture capture;
        EXPECT_TRUE(engine.getParamName(index).isNull());
        EXPECT_EQ(capture.text(),
                  "TWDSPEngine::getParamName: param " + std::to_string(index) + " not found!\n");
    }
}

TEST_F(EngineTest, PublishedSignalReadsTheNewestSamples)
{
    start(2, 2);
    HostBuffers host(2, 300);
    run(host, 300);
    TWSignal monitor(128);
    EXPECT_EQ(engine.readPublishedSignal(TWSymbol("left_out"), monitor), 1);
    // After 300 frames, the 128 newest samples are frames 172 to 299 of the left output (300 - 128
    // = 172).
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(monitor.data[i], host.out[0][172 + i]) << i;
}

TEST_F(EngineTest, PrepareBeforeBuildReportsAndLeavesHostBuffersAlone)
{
    engine.setInputChannels(2);
    engine.setOutputChannels(2);
    twtest::StdoutCapture capture;
    // Preparing without a built graph prints an error with status 20 and leaves the engine
    // disabled.
    engine.prepareToPlay(44100.0, 512, 128);
    const std::string text = capture.text();
    EXPECT_EQ(text.rfind(" TWDSPEngine::prepareToPlay: DSPEngine 0x", 0), 0u) << text;
    EXPECT_NE(text.find("\n*** proc dspengine error: unknown error 20\n"), std::string::npos) << text;
    EXPECT_FALSE(engine.isEngineEnabled());

    HostBuffers host(2, 64);
    // A disabled engine's processBlock writes nothing, so every output frame keeps its 7.
    run(host, 64, 1.0, 0.0, 120.0, true);
    for (unsigned c = 0; c < 2; ++c)
        for (float x : host.out[c])
            ASSERT_EQ(x, 7.0f);
}

TEST_F(EngineTest, DocumentWithoutRootLeavesTheGraphUnbuilt)
{
    engine.setInputChannels(2);
    engine.setOutputChannels(2);
    twtest::StdoutCapture capture;
    juce::XmlDocument document{juce::String("not xml at all")};
    // Text with no root element makes the build return 20 and leaves the graph status at 20.
    EXPECT_EQ(engine.buildGraphAndInputs(document, true, false, true), 20);
    EXPECT_EQ(engine.getGraphStatus(), 20);
    // The engine's own proc exists all the same.
    EXPECT_NE(engine.getHostPhasor(), nullptr);
    engine.compileEngine();
    // Compiling still succeeds, but prepare reports the graph status and leaves the engine
    // disabled.
    EXPECT_EQ(engine.getCompileStatus(), 0);
    engine.prepareToPlay(44100.0, 512, 128);
    EXPECT_NE(capture.text().find("*** proc dspengine error: unknown error 20\n"), std::string::npos);
    EXPECT_FALSE(engine.isEngineEnabled());
}

TEST_F(EngineTest, SecondPrepareReenablesWithTheNewFigures)
{
    start(2, 2, 44100.0, 512, 128);
    HostBuffers host(2, 256);
    run(host, 256);

    {
        twtest::StdoutCapture quiet;
        // New figures: rate 48000, block 256 and vector 64. The published input buffers follow the
        // block size and the new rate.
        engine.prepareToPlay(48000.0, 256, 64);
        ASSERT_TRUE(engine.isEngineEnabled()) << quiet.text();
    }
    EXPECT_EQ(engine.sampleRate, 48000);
    EXPECT_EQ(engine.vectorSize, 64);
    EXPECT_EQ(engine.getBufferSize(), 256);
    ASSERT_TRUE(engine.hasInput(1));
    EXPECT_EQ(engine.getInput(1)->size, 256);
    EXPECT_EQ(engine.getInput(1)->rate, 48000);

    HostBuffers again(2, 150);
    chunkLog.reset();
    run(again, 150);
    // 150 frames at vector size 64 run as 64 + 64 + 22.
    EXPECT_EQ(chunkLog.get(), (std::vector<int>{64, 64, 22}));
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < 150; ++i)
            ASSERT_EQ(again.out[c][i], 2.0f * again.in[c][i]) << "channel " << c << " frame " << i;
}

// A vector size of 0 would never get through a block; the test's timeout catches an endless loop.
TEST_F(EngineTest, VectorSizeZeroIsRefused)
{
    start(2, 2);
    {
        twtest::StdoutCapture capture;
        // A vector size of 0 makes prepare print a message and disable the engine, so processBlock
        // calls no proc and writes nothing.
        engine.prepareToPlay(44100.0, 0, 0);
        EXPECT_NE(capture.text().find("vector size 0"), std::string::npos);
    }
    EXPECT_FALSE(engine.isEngineEnabled());
    HostBuffers host(2, 64);
    chunkLog.reset();
    run(host, 64);
    EXPECT_EQ(chunkLog.count, 0);
    EXPECT_EQ(host.out[0][0], 7.0f);
}

TEST_F(EngineTest, HostWithFewerChannelsThanPublishedInputs)
{
    // One host channel each way against two published inputs and outputs; only the left channel
    // reaches the host.
    start(1, 1);
    HostBuffers host(1, 300);
    run(host, 300);
    for (unsigned i = 0; i < 300; ++i)
        ASSERT_EQ(host.out[0][i], 2.0f * host.in[0][i]) << i;
    // The second published input reads silence.
    EXPECT_EQ(engine.getInput(2), engine.getNullInput());
}

TEST_F(EngineTest, ChannelsBeyondTheCountsOrWithoutBuffersAreSkipped)
{
    // The host declares one input: the second pointer is not read.
    start(1, 2);
    HostBuffers host(2, 128);
    run(host, 128);
    for (unsigned i = 0; i < 128; ++i)
    {
        ASSERT_EQ(host.out[0][i], 2.0f * host.in[0][i]) << i;
        // Output 2 is declared but input 2 is not, so the right gain runs on silence and writes 0
        // over the fill.
        ASSERT_EQ(host.out[1][i], 0.0f) << i;
    }

    // Two declared channels, but the host hands no buffer for the second: silence in, nothing out.
    TWDSPEngine other;
    {
        twtest::StdoutCapture quiet;
        other.setInputChannels(2);
        other.setOutputChannels(2);
        juce::XmlDocument document{juce::String(stereoDescription)};
        ASSERT_EQ(other.buildGraphAndInputs(document, true, false, true), 0);
        other.compileEngine();
        other.prepareToPlay(44100.0, 512, 128);
    }
    HostBuffers partial(2, 128);
    // The engine skips null slots, so partial.out[1] keeps its 7 while the left channel is
    // processed as usual.
    partial.inPtrs[1] = nullptr;
    partial.outPtrs[1] = nullptr;
    other.setIOBuffers(partial.inPtrs.data(), partial.outPtrs.data());
    other.processBlock(128, 0.0, 0.0, 0.0, false);
    for (unsigned i = 0; i < 128; ++i)
        ASSERT_EQ(partial.out[0][i], 2.0f * partial.in[0][i]) << i;
    EXPECT_EQ(partial.out[1][0], 7.0f);
}

TEST_F(EngineTest, NonFiniteSamplesReachTheHostAsZero)
{
    start(2, 2);
    HostBuffers host(2, 8);
    // NaN and both infinities stay non-finite after the gain; the engine writes 0 in their place
    // while the finite frames around them come through.
    host.in[0][1] = std::numeric_limits<float>::quiet_NaN();
    host.in[0][2] = std::numeric_limits<float>::infinity();
    host.in[1][3] = -std::numeric_limits<float>::infinity();
    run(host, 8);
    EXPECT_EQ(host.out[0][0], 2.0f * host.in[0][0]);
    EXPECT_EQ(host.out[0][1], 0.0f);
    EXPECT_EQ(host.out[0][2], 0.0f);
    EXPECT_EQ(host.out[1][3], 0.0f);
    EXPECT_EQ(host.out[1][4], 2.0f * host.in[1][4]);
}

// Blocks run with denormals flushed: a subnormal input times the gain comes out as 0.
TEST_F(EngineTest, BlocksRunWithDenormalsFlushed)
{
    start(2, 2);
    HostBuffers host(2, 4);
    // 1e-40 is subnormal in float, and 2 x 1e-40 would be subnormal too, so with flushing the
    // output is 0.
    host.in[0][0] = 1e-40f;
    ASSERT_NE(host.in[0][0], 0.0f);
    run(host, 4);
    EXPECT_EQ(host.out[0][0], 0.0f);
    EXPECT_EQ(host.out[0][1], 2.0f * host.in[0][1]);
}

TEST_F(EngineTest, ConstantOutputIsRepeatedOverTheChunk)
{
    const char* description = R"(<rootproc>
  <proc class="test_const" name="c" value="0.25"/>
  <proc class="test_const" name="bad" value="0"/>
  <output proc="c" output="out" alias="1"/>
  <output proc="bad" output="out" alias="2"/>
</rootproc>)";
    start(0, 2, 44100.0, 512, 128, description);
    // After the build, bad's value is set to infinity, so its constant output is non-finite and
    // reaches the host as 0 on every frame.
    engine.routeParam(TWPath("bad"), kValue, std::numeric_limits<float>::infinity());
    HostBuffers host(2, 300);
    run(host, 300);
    for (unsigned i = 0; i < 300; ++i)
    {
        // The single element 0.25 fills all 300 frames across the three chunks.
        ASSERT_EQ(host.out[0][i], 0.25f) << i;
        ASSERT_EQ(host.out[1][i], 0.0f) << i;
    }
}

TEST_F(EngineTest, ProcessBlockAllocatesNothingAfterTheFirstBlock)
{
    start(2, 2);
    HostBuffers host(2, 300);
    // One block runs before counting, so allocations made on the first block fall outside the
    // count. The param set also happens before the counter exists, but it is taken inside the
    // counted blocks.
    run(host, 300, 1.0, 0.0, 120.0, true);
    engine.setPublishedParam(0, 1.5f);
    twtest::AllocationCounter counter;
    for (int b = 0; b < 4; ++b)
        run(host, 300, 1.0 + b, 0.5 * b, 120.0, true);
    EXPECT_EQ(counter.count(), 0u);
}

// An engine prepared again after running starts as a fresh one: every output is as a fresh engine has
// it, not only zeroed. exp2 reads the inverse rate back through a pipe; a constant mark left on that
// buffer would make its first vector differ.
TEST(EngineRePrepare, StartsLikeAFreshEngine)
{
    const juce::String text = R"(<rootproc><proc class="exp2" name="e"/><proc class="sample_rate" name="sr"/>
        <connect from="sr" output="inv_out" to="e" input="in"/><output proc="e" output="out" alias="1"/></rootproc>)";
    // Runs four 64-frame blocks of silence and returns the 256 output samples in order.
    auto firstBlocks = [](twtest::EngineHost& host)
    {
        std::vector<float> in(64), out(4 * 64);
        for (int b = 0; b < 4; ++b)
            host.process({in.data()}, {out.data() + 64 * b}, 64);
        return out;
    };
    twtest::EngineHost fresh, again;
    {
        twtest::StdoutCapture quiet;
        ASSERT_TRUE(fresh.start(text, 44100.0, 64, 16, 1));
        ASSERT_TRUE(again.start(text, 44100.0, 64, 16, 1));
    }
    const std::vector<float> expected = firstBlocks(fresh);
    // again runs the same blocks before it is prepared a second time, so state left over from
    // running would change its next output.
    firstBlocks(again);
    {
        twtest::StdoutCapture quiet;
        again.engine.prepareToPlay(44100.0, 64, 16);
    }
    ASSERT_TRUE(again.engine.isEngineEnabled());
    // After preparing again, the four blocks must match the fresh engine's first four exactly.
    EXPECT_EQ(firstBlocks(again), expected);
}
