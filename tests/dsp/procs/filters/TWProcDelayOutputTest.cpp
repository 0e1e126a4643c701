#include "dsp/procs/filters/TWProcDelayOutput.h"
#include "dsp/procs/filters/TWProcDelayInput.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/EngineHost.h"
#include "tests/support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using twtest::EngineHost;

namespace
{
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Host input 1 is written into the line "echo"; host input 2 is the tap's delay time; the tap's output
// is host output 1. The tap comes before its line, as in the product's tank.
const char* tapBeforeLine = R"(<rootproc>
  <proc class="delay_output" name="echo_a" backwards="1"/>
  <proc class="thru" name="x"/>
  <proc class="delay_input" name="echo" length="1."/>
  <connect from="x" output="out" to="echo" input="in"/>
  <input proc="x" input="in" alias="1"/>
  <input proc="echo_a" input="delay_time" alias="2"/>
  <output proc="echo_a" output="out" alias="1"/>
</rootproc>)";

// The same, with the tap after its line.
const char* tapAfterLine = R"(<rootproc>
  <proc class="thru" name="x"/>
  <proc class="delay_input" name="echo" length="1."/>
  <connect from="x" output="out" to="echo" input="in"/>
  <proc class="delay_output" name="echo_a" backwards="BACKWARDS"/>
  <input proc="x" input="in" alias="1"/>
  <input proc="echo_a" input="delay_time" alias="2"/>
  <output proc="echo_a" output="out" alias="1"/>
</rootproc>)";

// The same, with the time divided by itself inside the graph: a host time of 0 makes it NaN there (the
// engine turns non-finite host samples into 0, so a NaN cannot come from the host).
const char* tapAfterLineTimeOverTime = R"(<rootproc>
  <proc class="thru" name="x"/>
  <proc class="delay_input" name="echo" length="1."/>
  <connect from="x" output="out" to="echo" input="in"/>
  <proc class="thru" name="t"/>
  <proc class="divide" name="t_over_t"/>
  <connect from="t" output="out" to="t_over_t" input="in1"/>
  <connect from="t" output="out" to="t_over_t" input="in2"/>
  <proc class="delay_output" name="echo_a" backwards="BACKWARDS"/>
  <connect from="t_over_t" output="out" to="echo_a" input="delay_time"/>
  <input proc="x" input="in" alias="1"/>
  <input proc="t" input="in" alias="2"/>
  <output proc="echo_a" output="out" alias="1"/>
</rootproc>)";

// Runs x through input 1 with input 2 held at `time`, in host blocks, and returns output 1.
std::vector<float> responseTo(EngineHost& host, const std::vector<float>& x, int hostBlock, float time)
{
    const int total = static_cast<int>(x.size());
    std::vector<float> t(x.size(), time), y(x.size(), -1.0f), unused(x.size());
    for (int offset = 0; offset < total; offset += hostBlock)
    {
        const int n = std::min(hostBlock, total - offset);
        host.process({x.data() + offset, t.data() + offset}, {y.data() + offset, unused.data() + offset}, n);
    }
    return y;
}

// The same for an impulse at frame `at`.
std::vector<float> impulseResponse(EngineHost& host, int total, int hostBlock, int at, float time)
{
    std::vector<float> x(static_cast<size_t>(total), 0.0f);
    x[static_cast<size_t>(at)] = 1.0f;
    return responseTo(host, x, hostBlock, time);
}

// Where the single 1 of a response is, or -1 when there is not exactly one 1 among zeros.
int impulseAt(const std::vector<float>& y)
{
    int found = -1;
    for (size_t n = 0; n < y.size(); ++n)
    {
        if (y[n] == 0.0f)
            continue;
        if (y[n] != 1.0f || found >= 0)
            return -1;
        found = static_cast<int>(n);
    }
    return found;
}

// Starts the engine with its prepare messages kept out of the test's output (they go to printed).
::testing::AssertionResult startQuietly(EngineHost& host, const juce::String& text, double rate,
                                        int hostBlock, int vector, unsigned channels = 2,
                                        std::string* printed = nullptr)
{
    bool ok = false;
    std::string log;
    {
        twtest::StdoutCapture cap;
        ok = host.start(text, rate, hostBlock, vector, channels);
        log = cap.text();
    }
    if (printed != nullptr)
        *printed = log;
    if (ok)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "engine not enabled:\n" << log;
}

struct TapCase
{
    double rate;
    int vector;
    int hostBlock;
    float time;
    int expectedDelay;
};

class TapBeforeLine : public ::testing::TestWithParam<TapCase>
{
};
} // namespace

// Read before its line writes the current vector, the tap lags the writes by the time less one vector,
// and never by less than one vector.
TEST_P(TapBeforeLine, LagsByTheTimeLessOneVector)
{
    const TapCase c = GetParam();
    for (int at : {0, 37})
    {
        EngineHost host;
        ASSERT_TRUE(startQuietly(host, tapBeforeLine, c.rate, c.hostBlock, c.vector));
        const auto y = impulseResponse(host, c.expectedDelay + at + 3 * c.hostBlock, c.hostBlock, at, c.time);
        EXPECT_EQ(impulseAt(y), at + c.expectedDelay) << "impulse at " << at;
    }

    // Every sample, across the ring's end too: output n is input n - delay.
    EngineHost host;
    ASSERT_TRUE(startQuietly(host, tapBeforeLine, c.rate, c.hostBlock, c.vector));
    const int ringSize = static_cast<int>(
        dynamic_cast<TWProcDelayInput&>(*host.engine.getProc(TWPath("echo"))).getRingMask() + 1u);
    std::vector<float> x(static_cast<size_t>(std::min(ringSize, 4096) + c.expectedDelay + 2 * c.hostBlock));
    for (size_t n = 0; n < x.size(); ++n)
        x[n] = static_cast<float>(n + 1);
    const auto y = responseTo(host, x, c.hostBlock, c.time);
    for (int n = 0; n < static_cast<int>(y.size()); ++n)
        ASSERT_EQ(y[static_cast<size_t>(n)],
                  n >= c.expectedDelay ? static_cast<float>(n - c.expectedDelay + 1) : 0.0f)
            << "frame " << n;
}

INSTANTIATE_TEST_SUITE_P(
    Delays, TapBeforeLine,
    ::testing::Values(TapCase{44100, 128, 128, 0.035f, 1415}, TapCase{44100, 128, 512, 0.044f, 1812},
                      TapCase{44100, 64, 64, 0.035f, 1479}, TapCase{48000, 128, 300, 0.044f, 1984},
                      TapCase{48000, 128, 128, 0.035f, 1552}, TapCase{1000, 16, 16, 0.005f, 16},
                      TapCase{1000, 16, 16, -1.0f, 16}, TapCase{1000, 16, 7, 0.1f, 84},
                      TapCase{100, 16, 12, 0.5f, 34}));

// A constant delay time (here the unconnected input's 0) reads whole runs of the ring at once.
TEST(TapBeforeLine, WithAConstantTimeReadsOneVectorBackAcrossTheRingEnd)
{
    const char* fixedTime = R"(<rootproc>
      <proc class="delay_output" name="echo_a" backwards="1"/>
      <proc class="thru" name="x"/>
      <proc class="delay_input" name="echo" length="1."/>
      <connect from="x" output="out" to="echo" input="in"/>
      <input proc="x" input="in" alias="1"/>
      <output proc="echo_a" output="out" alias="1"/>
    </rootproc>)";
    for (int hostBlock : {12, 16, 5})
    {
        EngineHost host;
        ASSERT_TRUE(startQuietly(host, fixedTime, 100.0, hostBlock, 16)); // a ring of 128
        std::vector<float> x(400);
        for (size_t n = 0; n < x.size(); ++n)
            x[n] = static_cast<float>(n + 1);
        const auto y = responseTo(host, x, hostBlock, 0.0f);
        for (int n = 0; n < static_cast<int>(y.size()); ++n)
            ASSERT_EQ(y[static_cast<size_t>(n)], n >= 16 ? static_cast<float>(n - 15) : 0.0f)
                << "host block " << hostBlock << ", frame " << n;
    }
}

TEST(TapAfterLine, ReadsTheTimeBackIncludingTheCurrentSample)
{
    struct Case
    {
        const char* backwards;
        float samples; // times 1/rate
        int expectedDelay;
    };
    const double rate = 1000.0;
    for (const Case c :
         {Case{"0", 0.0f, 0}, Case{"0", 10.0f, 10}, Case{"0", 10.7f, 10}, Case{"0", 1000.0f, 1000},
          Case{"0", 1024.0f, 0}, Case{"1", 40.0f, 24}, Case{"1", 20.0f, 16}, Case{"1", kNaN, 0}})
    {
        const bool nan = std::isnan(c.samples);
        EngineHost host;
        ASSERT_TRUE(startQuietly(
            host,
            juce::String(nan ? tapAfterLineTimeOverTime : tapAfterLine).replace("BACKWARDS", c.backwards),
            rate, 16, 16));
        const float time = nan ? 0.0f : c.samples / static_cast<float>(rate);
        const auto y = impulseResponse(host, 1100, 16, 5, time);
        EXPECT_EQ(impulseAt(y), 5 + c.expectedDelay) << "backwards " << c.backwards << ", " << c.samples;
    }
}

TEST(DelayTaps, ReadOneLineIndependentlyAndAnUnconnectedTimeReadsOneVectorBack)
{
    const char* twoTaps = R"(<rootproc>
      <proc class="delay_output" name="echo_a" backwards="1"/>
      <proc class="delay_output" name="echo_b" backwards="1"/>
      <proc class="delay_output" name="echo_c" backwards="1"/>
      <proc class="thru" name="x"/>
      <proc class="delay_input" name="echo" length="1."/>
      <connect from="x" output="out" to="echo" input="in"/>
      <input proc="x" input="in" alias="1"/>
      <input proc="echo_a" input="delay_time" alias="2"/>
      <input proc="echo_b" input="delay_time" alias="3"/>
      <output proc="echo_a" output="out" alias="1"/>
      <output proc="echo_b" output="out" alias="2"/>
      <output proc="echo_c" output="out" alias="3"/>
    </rootproc>)";
    EngineHost host;
    ASSERT_TRUE(startQuietly(host, twoTaps, 1000.0, 32, 32, 3));
    const int total = 32 * 13;
    std::vector<float> x(total, 0.0f), ta(total, 0.1f), tb(total, 0.25f);
    std::vector<float> ya(total), yb(total), yc(total);
    x[3] = 1.0f;
    for (int offset = 0; offset < total; offset += 32)
        host.process({x.data() + offset, ta.data() + offset, tb.data() + offset},
                     {ya.data() + offset, yb.data() + offset, yc.data() + offset}, 32);
    EXPECT_EQ(impulseAt(ya), 3 + 100 - 32);
    EXPECT_EQ(impulseAt(yb), 3 + 250 - 32);
    EXPECT_EQ(impulseAt(yc), 3 + 32);
}

TEST(DelayTaps, WithoutTheirLineSayWhyAtPrepareAndOutputSilence)
{
    struct Case
    {
        const char* procs;
        const char* message;
    };
    const Case cases[] = {
        // No proc of that name.
        {R"(<proc class="delay_output" name="missing_a" backwards="1"/>)",
         "TWProcDelayOutput::doParams: couldn't find delay proc missing\n"},
        // A proc of that name that is not a delay line.
        {R"(<proc class="thru" name="other"/><proc class="delay_output" name="other_a"/>)",
         "TWProcDelayOutput::doParams: couldn't find delay proc other\n"},
        // A name without "_" names the tap itself.
        {R"(<proc class="delay_output" name="solo"/>)",
         "TWProcDelayOutput::doParams: couldn't find delay proc solo\n"},
    };
    for (const Case& c : cases)
    {
        const juce::String tapName = juce::String(c.message).fromLastOccurrenceOf(" ", false, false).trim();
        const juce::String text =
            juce::String("<rootproc>") + c.procs + R"(<proc class="thru" name="x"/>)" +
            R"(<input proc="x" input="in" alias="1"/>)" + R"(<output proc=")" +
            (tapName == "solo" ? "solo" : tapName + "_a") +
            R"(" output="out" alias="1"/><output proc="x" output="out" alias="2"/></rootproc>)";
        EngineHost host;
        std::string atPrepare;
        ASSERT_TRUE(startQuietly(host, text, 1000.0, 16, 16, 2, &atPrepare));
        EXPECT_NE(atPrepare.find(c.message), std::string::npos) << atPrepare;
        EXPECT_EQ(atPrepare.find(c.message), atPrepare.rfind(c.message)) << "printed once per prepare";

        std::vector<float> x(64, 0.5f), y(64, 9.0f), through(64);
        std::string whileProcessing;
        {
            twtest::StdoutCapture cap;
            for (int offset = 0; offset < 64; offset += 16)
                host.process({x.data() + offset}, {y.data() + offset, through.data() + offset}, 16);
            whileProcessing = cap.text();
        }
        EXPECT_EQ(whileProcessing, "");
        EXPECT_EQ(y, std::vector<float>(64, 0.0f));
        EXPECT_EQ(through, x);
    }
}

// The tap is prepared before its line: a line that grew at this prepare must already be read with its
// new size at the first vector.
TEST(DelayTaps, ReadTheLineAsPreparedAfterARateChange)
{
    EngineHost host;
    ASSERT_TRUE(startQuietly(host, tapBeforeLine, 1000.0, 16, 16));
    ASSERT_EQ(dynamic_cast<TWProcDelayInput&>(*host.engine.getProc(TWPath("echo"))).getRingMask(), 1023u);

    {
        twtest::StdoutCapture quiet;
        host.engine.prepareToPlay(4000.0, 16, 16);
    }
    ASSERT_TRUE(host.engine.isEngineEnabled());
    ASSERT_EQ(dynamic_cast<TWProcDelayInput&>(*host.engine.getProc(TWPath("echo"))).getRingMask(), 4095u);
    // 0.5 s at 4000 Hz: 2000 - 16 samples back, beyond the old ring of 1024.
    const auto y = impulseResponse(host, 2100, 16, 2, 0.5f);
    EXPECT_EQ(impulseAt(y), 2 + 1984);
}

TEST(DelayTaps, FindTheirLineAtPrepareAndAllocateNothingWhileProcessing)
{
    EngineHost host;
    ASSERT_TRUE(startQuietly(host, tapBeforeLine, 44100.0, 128, 128));
    auto& tap = dynamic_cast<TWProcDelayOutput&>(*host.engine.getProc(TWPath("echo_a")));
    EXPECT_EQ(tap.getLine(), host.engine.getProc(TWPath("echo")).get());

    std::vector<float> x(128, 0.25f), t(128, 0.01f), y(128), unused(128);
    const std::vector<const float*> in = {x.data(), t.data()};
    const std::vector<float*> out = {y.data(), unused.data()};
    host.process(in, out, 128);
    twtest::AllocationCounter allocations;
    for (int b = 0; b < 8; ++b)
    {
        tap.setParam(TWSymbol("backwards"), static_cast<float>(b & 1)); // a param change looks nothing up
        host.process(in, out, b == 3 ? 77 : 128);
    }
    EXPECT_EQ(allocations.count(), 0u);
}
