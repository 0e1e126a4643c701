// The state-variable and Zindra filters, driven directly.

#include "tests/dsp/procs/ProcHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using twtest::lcgNoise;
using twtest::ProcHarness;

namespace
{
// Each field feeds a constant input: frequency to 2, q to 3, mix to 4, holding for the whole run.
struct FilterSettings
{
    float frequency, q, mix;
};

// Output of "svf" or "zindra_filter" fed input x (full) for the given settings over blocks of 128.
std::vector<float> filterRun(const char* key, const std::vector<float>& x, FilterSettings s, int rate = 44100)
{
    // Input 1 is declared before prepare so it can be refilled block by block while the settings
    // stay constant.
    ProcHarness h(key, rate);
    h.in(1);
    h.setConstant(2, s.frequency);
    h.setConstant(3, s.q);
    h.setConstant(4, s.mix);
    // EXPECT rather than ASSERT because googletest's fatal assertions only work in functions
    // returning void.
    EXPECT_EQ(h.prepare(), 0);
    std::vector<float> out;
    // The last block may be short: 1000 samples run as seven blocks of 128 and one of 104, and
    // only those frames are copied.
    for (size_t start = 0; start < x.size(); start += 128)
    {
        h.setFull(1, std::vector<float>(x.begin() + long(start),
                                        x.begin() + long(std::min(start + 128, x.size()))));
        const int frames = int(std::min<size_t>(128, x.size() - start));
        const TWSignal& o = h.run(frames);
        out.insert(out.end(), o.data, o.data + frames);
    }
    return out;
}

// A unit sample at index 0; n must be at least 1.
std::vector<float> impulse(size_t n)
{
    std::vector<float> v(n, 0.0f);
    v[0] = 1.0f;
    return v;
}

// Bit-for-bit comparison; a fatal failure returns from this helper only, reporting the first
// differing index.
void expectSame(const std::vector<float>& a, const std::vector<float>& b, const char* what)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(a[i], b[i]) << what << " at " << i;
}
} // namespace

// Both filters share one port layout; only zindra_filter has a class parameter, mode, at index 1.
TEST(StateVariableFilters, RegisterTheirNames)
{
    for (const char* key : {"svf", "zindra_filter"})
    {
        ProcHarness h(key);
        ASSERT_NE(h.proc, nullptr) << key;
        EXPECT_EQ(h.proc->getInputIndex(TWSymbol("in")), 1u);
        EXPECT_EQ(h.proc->getInputIndex(TWSymbol("frequency")), 2u);
        EXPECT_EQ(h.proc->getInputIndex(TWSymbol("q")), 3u);
        EXPECT_EQ(h.proc->getInputIndex(TWSymbol("mix")), 4u);
        EXPECT_EQ(h.proc->getOutputIndex(TWSymbol("out")), 1u);
    }
    EXPECT_TRUE(ProcHarness("svf").proc->procInfo().getClassParamMap().empty());
    EXPECT_EQ(ProcHarness("zindra_filter").proc->procInfo().getClassParamMap().at(TWSymbol("mode")), 1u);
}

// 8192 samples are 64 blocks, enough to settle at 1000 Hz: mix -1 passes DC unchanged, mix 0 and
// mix 1 remove it.
TEST(StateVariableFilters, SvfSettlesOnConstantInputByMix)
{
    const std::vector<float> one(8192, 1.0f);
    EXPECT_NEAR(filterRun("svf", one, {1000.0f, 0.0f, -1.0f}).back(), 1.0f, 1e-4f);
    EXPECT_NEAR(filterRun("svf", one, {1000.0f, 0.0f, 0.0f}).back(), 0.0f, 1e-4f);
    EXPECT_NEAR(filterRun("svf", one, {1000.0f, 0.0f, 1.0f}).back(), 0.0f, 1e-4f);
}

// Ten times the input gives only about 5.6 times the settled output (5.46 against 0.976), so the
// level does not scale linearly.
TEST(StateVariableFilters, ZindraSettlesBelowConstantInput)
{
    EXPECT_NEAR(filterRun("zindra_filter", std::vector<float>(8192, 1.0f), {1000.0f, 0.0f, -1.0f}).back(),
                0.976f, 0.001f);
    EXPECT_NEAR(filterRun("zindra_filter", std::vector<float>(8192, 10.0f), {1000.0f, 0.0f, -1.0f}).back(),
                5.46f, 0.01f);
}

TEST(StateVariableFilters, SettingsThatActAlike)
{
    // Frequencies below the floor act as the floor, above half the rate as half the rate; q is
    // limited to the damping range (svf: damping 1 - q held between 0 and 2, so q 2 rings like q 1
    // and q -5 damps like q -1).
    const std::vector<float> x = lcgNoise(1024);
    // Two settings for one filter that must give identical output on the same noise.
    struct Pair
    {
        const char* key;
        FilterSettings a, b;
    };
    // For zindra_filter, 5 Hz and -1 Hz act as 20 Hz and 40000 as 22050; q 2 acts as 1/0.95, q -4
    // as 0, and q 0.05 as 0.1/0.95.
    const Pair pairs[] = {
        {"svf", {0.0f, 0.3f, 0.5f}, {1.0f, 0.3f, 0.5f}},
        {"svf", {-50.0f, 0.3f, -1.0f}, {1.0f, 0.3f, -1.0f}},
        {"svf", {30000.0f, 0.3f, 1.0f}, {22050.0f, 0.3f, 1.0f}},
        {"svf", {500.0f, 2.0f, 1.0f}, {500.0f, 1.0f, 1.0f}},
        {"svf", {22050.0f, -5.0f, 0.0f}, {22050.0f, -1.0f, 0.0f}},
        {"svf", {300.0f, -100.0f, -1.0f}, {300.0f, -1.0f, -1.0f}},
        {"zindra_filter", {5.0f, 0.3f, 0.5f}, {20.0f, 0.3f, 0.5f}},
        {"zindra_filter", {-1.0f, 0.3f, -1.0f}, {20.0f, 0.3f, -1.0f}},
        {"zindra_filter", {40000.0f, 0.3f, 1.0f}, {22050.0f, 0.3f, 1.0f}},
        {"zindra_filter", {800.0f, 2.0f, 1.0f}, {800.0f, 1.0f / 0.95f, 1.0f}},
        {"zindra_filter", {800.0f, -4.0f, -1.0f}, {800.0f, 0.0f, -1.0f}},
        {"zindra_filter", {800.0f, 0.05f, 0.0f}, {800.0f, 0.1f / 0.95f, 0.0f}},
    };
    for (const Pair& p : pairs)
        expectSame(filterRun(p.key, x, p.a), filterRun(p.key, x, p.b), p.key);
}

TEST(StateVariableFilters, MixCrossfadesFromNegatedHighPass)
{
    const std::vector<float> x = lcgNoise(512);
    for (const char* key : {"svf", "zindra_filter"})
    {
        const auto hp = filterRun(key, x, {700.0f, 0.4f, 0.0f});  // -H
        const auto bp = filterRun(key, x, {700.0f, 0.4f, 1.0f});  // B
        const auto lp = filterRun(key, x, {700.0f, 0.4f, -1.0f}); // L
        const auto up = filterRun(key, x, {700.0f, 0.4f, 0.5f});
        const auto down = filterRun(key, x, {700.0f, 0.4f, -0.5f});
        for (size_t i = 0; i < x.size(); ++i)
        {
            ASSERT_NEAR(up[i], 0.5f * bp[i] + 0.5f * hp[i], 1e-5f) << key << " " << i;
            ASSERT_NEAR(down[i], 0.5f * lp[i] + 0.5f * hp[i], 1e-5f) << key << " " << i;
        }
    }
}

// A one-second impulse through the band-pass at 2000 Hz: every sample finite, and the peak after
// sample 40000, about 0.9 s in, under 2 yet above 1e-3.
TEST(StateVariableFilters, HighQStaysFiniteAndRings)
{
    for (const char* key : {"svf", "zindra_filter"})
    {
        // No damping: svf from q 1, zindra_filter from q 1/0.95.
        for (float q : {1.06f, 2.0f, 50.0f})
        {
            const auto out = filterRun(key, impulse(44100), {2000.0f, q, 1.0f});
            float tail = 0.0f;
            for (size_t i = 0; i < out.size(); ++i)
            {
                ASSERT_TRUE(std::isfinite(out[i])) << key << " q " << q << " at " << i;
                if (i > 40000)
                    tail = std::max(tail, std::fabs(out[i]));
            }
            EXPECT_LT(tail, 2.0f) << key << " q " << q;
            EXPECT_GT(tail, 1e-3f) << key << " q " << q; // still ringing a second later
        }
    }
}

TEST(StateVariableFilters, NegativeQStaysFiniteAtEveryCutoff)
{
    // The most damping either filter allows is stable up to half the sample rate.
    const std::vector<float> x = lcgNoise(44100);
    for (const char* key : {"svf", "zindra_filter"})
        for (float q : {-0.5f, -1.0f, -1.5f, -40.0f})
            for (float f : {100.0f, 5000.0f, 15000.0f, 22050.0f})
            {
                // Mix 0 gives the negated high-pass; any sample reaching 10 fails.
                const auto out = filterRun(key, x, {f, q, 0.0f});
                for (size_t i = 0; i < out.size(); ++i)
                    ASSERT_TRUE(std::fabs(out[i]) < 10.0f)
                        << key << " q " << q << " at " << f << " Hz: " << out[i] << " at " << i;
            }
}

// h and twin run the same first block; only h then gets a zero-frame run and a mode change, so any
// state these touched would differ in the next block.
TEST(StateVariableFilters, ClearZeroFramesAndModeLeaveNoTrace)
{
    for (const char* key : {"svf", "zindra_filter"})
    {
        ProcHarness h(key);
        h.setFull(1, lcgNoise(128));
        h.setConstant(2, 1500.0f);
        h.setConstant(3, 0.7f);
        h.setConstant(4, 1.0f);
        h.prepare();
        h.run();
        // frames 0 changes nothing: the next block continues as if it had not happened.
        ProcHarness twin(key);
        twin.setFull(1, lcgNoise(128));
        twin.setConstant(2, 1500.0f);
        twin.setConstant(3, 0.7f);
        twin.setConstant(4, 1.0f);
        twin.prepare();
        twin.run();
        h.run(0);
        // Mode exists only on zindra_filter; setting it after prepare must not change the next
        // block.
        if (h.proc->hasParam(TWSymbol("mode")))
            h.set("mode", 3.0f);
        h.setFull(1, std::vector<float>(128, 0.25f));
        twin.setFull(1, std::vector<float>(128, 0.25f));
        h.run();
        twin.run();
        for (int i = 0; i < 128; ++i)
            ASSERT_EQ(h.out().data[i], twin.out().data[i]) << key << " " << i;
        // After clear a zero input gives zero output.
        h.proc->clear();
        h.setFull(1, std::vector<float>(128, 0.0f));
        // Exact zeros are demanded, so nothing of the noise or the 0.25 block may remain in the
        // state.
        h.run();
        for (int i = 0; i < 128; ++i)
            ASSERT_EQ(h.out().data[i], 0.0f) << key << " " << i;
    }
}
