/*
 * Checks the allpass processor against y[n] = -g x[n] + x[n-D] + g y[n-D], computed in double by
 * referenceAllpass. The delay D comes from time times the sample rate, and the history lives in a
 * power-of-two ring addressed through a mask. Each test sets time and gain, prepares, then feeds
 * input as one vector or through runThrough in vector-sized blocks. Later tests change parameters
 * between runs to show what each keeps: gain changes keep the ring, time changes reuse it without
 * allocating, and clear zeroes it.
 */
#include "dsp/procs/filters/TWProcAllpass.h"
#include "tests/dsp/procs/ProcHarness.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <random>

using twtest::ProcHarness;

namespace
{
// y[n] = -g x[n] + x[n-D] + g y[n-D], the difference equation of (z^-D - g) / (1 - g z^-D).
std::vector<float> referenceAllpass(const std::vector<float>& x, size_t d, double g)
{
    // Samples before the first D count as silence, as a freshly zeroed ring would give.
    std::vector<double> y(x.size());
    for (size_t n = 0; n < x.size(); ++n)
    {
        const double xd = n >= d ? x[n - d] : 0.0;
        const double yd = n >= d ? y[n - d] : 0.0;
        y[n] = -g * x[n] + xd + g * yd;
    }
    // Narrowed to float only once at the end, so the 1e-5 tolerance covers the processor's float
    // rounding.
    return std::vector<float>(y.begin(), y.end());
}

// Seeded, so each seed yields the same uniform samples in [-1, 1) on every run.
std::vector<float> noise(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (auto& s : v)
        s = dist(gen);
    return v;
}

// Runs x through the harness in vectors and returns the whole output.
std::vector<float> runThrough(ProcHarness& h, const std::vector<float>& x)
{
    // The last block may be shorter than the vector size, and only its n frames are kept.
    const int v = h.context.vectorSize;
    std::vector<float> y;
    for (size_t start = 0; start < x.size(); start += size_t(v))
    {
        const int n = int(std::min(size_t(v), x.size() - start));
        h.setFull(1, std::vector<float>(x.begin() + long(start), x.begin() + long(start) + n));
        TWSignal& out = h.run(n);
        y.insert(y.end(), out.data, out.data + n);
    }
    return y;
}
} // namespace

TEST(Allpass, RegistersKeyNamesAndDefaults)
{
    ProcHarness h("allpass");
    ASSERT_NE(h.proc, nullptr);
    EXPECT_EQ(h.proc->getClassName(), TWSymbol("allpass"));
    EXPECT_EQ(h.proc->getInputIndex(TWSymbol("in")), 1u);
    EXPECT_EQ(h.proc->getOutputIndex(TWSymbol("out")), 1u);
    const auto& params = h.proc->procInfo().getClassParamMap();
    EXPECT_EQ(params.at(TWSymbol("time")), 1u);
    EXPECT_EQ(params.at(TWSymbol("gain")), 2u);
    EXPECT_FLOAT_EQ(h.get("time"), 0.25f);
    EXPECT_FLOAT_EQ(h.get("gain"), 0.5f);
}

// Delay is time times rate, truncated: 0.00476 s is 209.9 samples at 44100, so 209, and 228.5 at
// 48000, so 228. The ring is the smallest power of two above the delay but never below 2: 209 and
// 255 fit 256, 3969 needs 4096. Tiny, zero, negative and NaN times all give delay 0 and ring 2.
TEST(Allpass, DelayAndRingSizeFollowTimeAndRate)
{
    struct Case
    {
        float time;
        int rate;
        uint32_t delay;
        int size;
    };
    const Case cases[] = {
        {0.00476f, 44100, 209, 256}, {0.00476f, 48000, 228, 256}, {0.029f, 44100, 1278, 2048},
        {0.111f, 44100, 4895, 8192}, {0.09f, 44100, 3969, 4096},  {255.5f / 44100, 44100, 255, 256},
        {0.00002f, 44100, 0, 2},     {0.0f, 44100, 0, 2},         {-1.0f, 44100, 0, 2},
        {NAN, 44100, 0, 2},
    };
    for (const Case& c : cases)
    {
        ProcHarness h("allpass", c.rate);
        h.in(1);
        h.set("time", c.time);
        ASSERT_EQ(h.prepare(), 0) << c.time;
        auto& ap = h.as<TWProcAllpass>();
        EXPECT_EQ(ap.getDelayLength(), c.delay) << c.time << " at " << c.rate;
        EXPECT_EQ(ap.getBufferSize(), c.size) << c.time << " at " << c.rate;
        // One less than the ring size, so an index wraps with a bitwise and.
        EXPECT_EQ(ap.getMask(), uint32_t(c.size - 1)) << c.time;
    }
}

// Includes a negative gain; 0.00358 s is 157.9 samples at 44100, truncated to 157.
TEST(Allpass, MatchesTheAllpassDifferenceEquation)
{
    const struct
    {
        float time;
        float gain;
        size_t delay;
    } cases[] = {
        {0.00476f, 0.75f, 209}, {0.00358f, 0.7f, 157}, {255.5f / 44100, -0.6f, 255}, {0.001f, 0.5f, 44}};
    const auto x = noise(2000, 7);
    for (const auto& c : cases)
    {
        ProcHarness h("allpass");
        h.in(1);
        h.set("time", c.time);
        h.set("gain", c.gain);
        ASSERT_EQ(h.prepare(), 0);
        const auto y = runThrough(h, x);
        const auto ref = referenceAllpass(x, c.delay, c.gain);
        for (size_t n = 0; n < x.size(); ++n)
            ASSERT_NEAR(y[n], ref[n], 1e-5) << "time " << c.time << " sample " << n;
    }
}

// Delay 0 still keeps a two-sample ring, and the output matches the equation with D = 2.
TEST(Allpass, ZeroDelayActsAsTwoSampleRing)
{
    ProcHarness h("allpass");
    h.in(1);
    h.set("time", 0.0f);
    h.set("gain", 0.5f);
    ASSERT_EQ(h.prepare(), 0);
    const auto x = noise(300, 3);
    const auto y = runThrough(h, x);
    const auto ref = referenceAllpass(x, 2, 0.5);
    for (size_t n = 0; n < x.size(); ++n)
        ASSERT_NEAR(y[n], ref[n], 1e-5) << n;
}

// Gain 0 reduces the equation to y[n] = x[n-D], so the input shifted by 44 samples must match
// exactly.
TEST(Allpass, ZeroGainIsAPureDelay)
{
    ProcHarness h("allpass");
    h.in(1);
    h.set("time", 0.001f); // 44 samples
    h.set("gain", 0.0f);
    ASSERT_EQ(h.prepare(), 0);
    const auto x = noise(256, 5);
    const auto y = runThrough(h, x);
    for (size_t n = 0; n < x.size(); ++n)
        ASSERT_EQ(y[n], n >= 44 ? x[n - 44] : 0.0f) << n;
}

// Input 1 is a constant here, yet it is delayed by 4 samples (0.0001 s at 44100 is 4.41) and the
// output is a full vector, mask -1.
TEST(Allpass, ConstantInputServesEverySample)
{
    ProcHarness h("allpass");
    h.set("time", 0.0001f); // 4 samples
    h.set("gain", 0.0f);
    h.setConstant(1, 0.25f);
    ASSERT_EQ(h.prepare(), 0);
    TWSignal& out = h.run(16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(out.data[i], i < 4 ? 0.0f : 0.25f) << i;
    EXPECT_EQ(out.mask, -1);
}

TEST(Allpass, GainChangeKeepsTheDelayLineContents)
{
    ProcHarness h("allpass");
    h.set("time", 0.001f); // 44 samples
    h.set("gain", 0.0f);
    h.in(1);
    ASSERT_EQ(h.prepare(), 0);
    std::vector<float> impulse(128, 0.0f);
    impulse[100] = 1.0f;
    h.setFull(1, impulse);
    h.run();
    // Gain changes between blocks while the impulse is still in the ring.
    h.set("gain", 0.5f);
    h.setFull(1, std::vector<float>(128, 0.0f));
    TWSignal& out = h.run();
    // The impulse written at 100 comes out 44 samples later, frame 16 of this vector, now through
    // the new gain: v - g (g v) = 1 - 0.25.
    EXPECT_FLOAT_EQ(out.data[16], 0.75f);
    // One frame earlier is still silence, so the delay itself did not move.
    EXPECT_FLOAT_EQ(out.data[15], 0.0f);
}

// 0.0005 s is 22.05 samples, so 22, which fits the 64-sample ring; 1.0 s is 44100, held at 63, the
// most the ring gives. AllocationCounter must see neither change nor the run allocate.
TEST(Allpass, TimeChangeWhileRunningReusesTheRing)
{
    ProcHarness h("allpass");
    h.set("time", 0.001f); // 44 samples, ring 64
    h.in(1);
    ASSERT_EQ(h.prepare(), 0);
    h.setFull(1, noise(128, 9));
    h.run();
    auto& ap = h.as<TWProcAllpass>();

    const TWSymbol time("time");
    const std::vector<float> silence(128, 0.0f);
    twtest::AllocationCounter allocations;
    h.proc->setParam(time, 0.0005f);
    h.run(0); // the params step runs even for no frames
    EXPECT_EQ(ap.getDelayLength(), 22u);
    h.proc->setParam(time, 1.0f); // longer than the ring: held at the longest delay the ring gives
    h.setFull(1, silence);
    TWSignal& out = h.run();
    EXPECT_EQ(allocations.count(), 0u);
    EXPECT_EQ(ap.getDelayLength(), 63u);
    EXPECT_EQ(ap.getBufferSize(), 64);
    // A new delay starts from silence.
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(out.data[i], 0.0f) << i;

    // The next prepare sizes the ring for the new time.
    ASSERT_EQ(h.prepare(), 0);
    // 44100 samples need a ring of 65536, the next power of two.
    EXPECT_EQ(ap.getDelayLength(), 44100u);
    EXPECT_EQ(ap.getBufferSize(), 65536);
}

// With gain 0 the ones from the first block would reach frames 0 to 43 of the second without
// clear.
TEST(Allpass, ClearZeroesTheRing)
{
    ProcHarness h("allpass");
    h.set("time", 0.001f);
    h.set("gain", 0.0f);
    h.in(1);
    ASSERT_EQ(h.prepare(), 0);
    h.setFull(1, std::vector<float>(128, 1.0f));
    h.run();
    h.proc->clear();
    h.setFull(1, std::vector<float>(128, 0.0f));
    TWSignal& out = h.run();
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(out.data[i], 0.0f) << i;
}

// 1e9 s asks for a ring too large to allocate, so prepare returns memErr and the mask stays 0.
TEST(Allpass, ImpossibleRingFailsToPrepare)
{
    ProcHarness h("allpass");
    h.in(1);
    h.set("time", 1e9f);
    EXPECT_EQ(h.prepare(), memErr);
    EXPECT_EQ(h.as<TWProcAllpass>().getMask(), 0u);
    // Processing anyway must not touch the missing ring.
    h.setFull(1, std::vector<float>(128, 1.0f));
    TWSignal& out = h.run();
    EXPECT_EQ(out.data[5], 0.0f);
}
