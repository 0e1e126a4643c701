/*
 * Tests the "delay_input" ring line and the self-contained "delay" proc through ProcHarness. The
 * tests cover how the ring size follows length and rate, including a memErr for lengths too large
 * or infinite. They also check where the line writes its input and how the delay reads whole
 * samples back. The line shows its size through getRingMask() plus one, while the delay shows it
 * by wrapping. Every test prepares the proc before it processes.
 */
#include "dsp/procs/filters/TWProcDelay.h"
#include "dsp/procs/filters/TWProcDelayInput.h"
#include "tests/dsp/procs/ProcHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

using twtest::linearRamp;
using twtest::ProcHarness;

namespace
{
const float kNaN = std::numeric_limits<float>::quiet_NaN();
} // namespace

// ---- Ring sizing, shared by the line and the self-contained delay ----

struct RingCase
{
    const char* key;
    float length;
    int rate;
    int expectedSize; // 0: resize fails with memErr
};

class DelayRingSize : public ::testing::TestWithParam<RingCase>
{
};

TEST_P(DelayRingSize, FollowsLengthAndRate)
{
    const RingCase c = GetParam();
    ProcHarness h(c.key, c.rate, 16);
    h.in(1);
    // A second input is connected only when the proc has one, which "delay" does for its delay
    // time.
    if (h.proc->getNumInputs() > 1)
        h.in(2);
    h.set("length", c.length);
    const auto started = std::chrono::steady_clock::now();
    const int result = h.prepare();
    // An oversized length is refused at once, never looped on.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    if (c.expectedSize == 0)
    {
        EXPECT_EQ(result, memErr);
        return;
    }
    ASSERT_EQ(result, 0);
    // Only the line exposes its ring mask, so the dynamic_cast tells the two procs apart.
    if (auto* line = dynamic_cast<TWProcDelayInput*>(h.proc.get()))
    {
        EXPECT_EQ(line->getRingMask() + 1u, static_cast<uint32_t>(c.expectedSize));
        return;
    }
    // The self-contained delay shows its size by wrapping: a delay of exactly the ring size reads
    // the sample just written.
    const int n = 40;
    // The input is a ramp from 1 to 40, and the constant delay is expectedSize samples. That wraps
    // to zero, so frame 5 reads the ramp's 6.
    h.setFull(1, linearRamp(1.0f, 1.0f, n));
    h.setConstant(2, static_cast<float>(c.expectedSize) / static_cast<float>(c.rate));
    h.run(16);
    EXPECT_EQ(h.outAt(5), 6.0f);
}

// The size is length times rate, rounded up to a power of two. For example, 44100 becomes 65536,
// 4800 becomes 8192 and 500 becomes 512, while 4096 stays 4096. Zero, negative and NaN lengths
// give the minimum of 2. A length of 1e30, 30000 s at 48000 Hz, or infinity is refused.
INSTANTIATE_TEST_SUITE_P(
    Sizes, DelayRingSize,
    ::testing::Values(RingCase{"delay_input", 1.0f, 44100, 65536}, RingCase{"delay_input", 0.1f, 48000, 8192},
                      RingCase{"delay_input", 1.0f, 96000, 131072}, RingCase{"delay_input", 0.5f, 8192, 4096},
                      RingCase{"delay_input", 0.0f, 44100, 2}, RingCase{"delay_input", -1.0f, 44100, 2},
                      RingCase{"delay_input", kNaN, 44100, 2}, RingCase{"delay_input", 1e30f, 44100, 0},
                      RingCase{"delay_input", 30000.0f, 48000, 0}, RingCase{"delay", 1.0f, 1024, 1024},
                      RingCase{"delay", 0.5f, 1000, 512}, RingCase{"delay", 0.0f, 1024, 2},
                      RingCase{"delay", std::numeric_limits<float>::infinity(), 44100, 0}));

TEST(DelayLineWrite, RecordsItsInputAtTheWriteIndex)
{
    // A rate of 8 with a length of 1 s gives a ring of 8 and a mask of 7.
    ProcHarness h("delay_input", 8, 4);
    h.in(1);
    h.set("length", 1.0f); // 8 samples
    ASSERT_EQ(h.prepare(), 0);
    auto& line = h.as<TWProcDelayInput>();
    ASSERT_EQ(line.getRingMask(), 7u);

    h.setFull(1, {1, 2, 3, 4});
    h.proc->process(4);
    h.setFull(1, {5, 6, 7});
    h.proc->process(3);
    h.setConstant(1, 9.0f); // a constant input repeats its element 0
    h.proc->process(3);
    const float* r = line.getRingData();
    const std::vector<float> ring(r, r + 8);
    // Frames 1 to 4 fill slots 0 to 3 and frames 5 to 7 fill slots 4 to 6. The three 9s then land
    // in slots 7, 0 and 1, wrapping past the end.
    EXPECT_EQ(ring, (std::vector<float>{9, 9, 3, 4, 5, 6, 7, 9}));

    // clear() zeroes the ring in place, so the pointer taken before it still reads the same
    // storage.
    line.clear();
    EXPECT_EQ(std::vector<float>(r, r + 8), std::vector<float>(8, 0.0f));
}

// ---- The self-contained delay ----

struct DelayCase
{
    const char* what;
    float delaySamples; // times 1/rate gives the "delay" input; NaN and negatives as they are
    int expectedBack;   // how many samples back the output reads
};

class DelayReads : public ::testing::TestWithParam<DelayCase>
{
};

TEST_P(DelayReads, WritesThenReadsWholeSamples)
{
    const DelayCase c = GetParam();
    const int rate = 64; // length 1 s: a ring of 64
    ProcHarness h("delay", rate, 16);
    h.in(1);
    h.in(2);
    ASSERT_EQ(h.prepare(), 0);
    std::vector<float> x = linearRamp(1.0f, 1.0f, 16 * 8);
    std::vector<float> y;
    for (int b = 0; b < 8; ++b)
    {
        h.setFull(1, std::vector<float>(x.begin() + b * 16, x.begin() + (b + 1) * 16));
        h.setConstant(2, c.delaySamples / static_cast<float>(rate));
        h.run(16);
        for (int i = 0; i < 16; ++i)
            y.push_back(h.outAt(i));
    }
    // Frames before the first written sample read 0, because the ring starts out zeroed.
    for (int n = 0; n < static_cast<int>(y.size()); ++n)
    {
        const int src = n - c.expectedBack;
        EXPECT_EQ(y[static_cast<size_t>(n)], src >= 0 ? x[static_cast<size_t>(src)] : 0.0f)
            << c.what << " n " << n;
    }
}

// A fractional delay of 5.9 truncates to 5. Delays of 64 and 65 wrap to 0 and 1 in the ring of 64,
// and negative or NaN delays read 0 samples back.
INSTANTIATE_TEST_SUITE_P(
    Cases, DelayReads,
    ::testing::Values(DelayCase{"zero passes through", 0.0f, 0}, DelayCase{"one sample", 1.0f, 1},
                      DelayCase{"fraction truncated", 5.9f, 5}, DelayCase{"ring size minus one", 63.0f, 63},
                      DelayCase{"ring size wraps to zero", 64.0f, 0},
                      DelayCase{"ring size plus one wraps to one", 65.0f, 1}, DelayCase{"negative", -3.0f, 0},
                      DelayCase{"not a number", kNaN, 0}),
    [](const auto& info)
    {
        std::string s = info.param.what;
        for (auto& ch : s)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return s;
    });

TEST(Delay, FollowsAVaryingDelayPerFrameAndPassesThroughWhenUnconnected)
{
    ProcHarness h("delay", 1000, 8);
    h.in(1);
    h.in(2);
    ASSERT_EQ(h.prepare(), 0);
    h.setFull(1, linearRamp(1.0f, 1.0f, 8));
    h.setFull(2, {0.0f, 0.001f, 0.002f, 0.003f, 0.0f, 0.001f, 0.0f, 0.005f});
    h.run(8);
    // The delays are 0, 1, 2, 3, 0, 1, 0 and 5 samples, so the frames read inputs x0, x0, x0, x0,
    // x4, x4, x6 and x2. That gives 1, 1, 1, 1, 5, 5, 7 and 3.
    const std::vector<float> expected = {1, 1, 1, 1, 5, 5, 7, 3};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(h.outAt(i), expected[static_cast<size_t>(i)]) << i;

    ProcHarness open("delay", 1000, 8);
    open.in(1); // "delay" left unconnected reads the null input, a constant 0
    ASSERT_EQ(open.prepare(), 0);
    open.setFull(1, linearRamp(10.0f, 1.0f, 8));
    open.run(8);
    // With the delay at 0, each frame passes its own input through unchanged.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(open.outAt(i), 10.0f + static_cast<float>(i));
}
