// The product's reverb run end to end: the embedded description built, compiled and prepared by the
// engine, against the straight-line reference model.

#include "TWResources.h"
#include "dsp/engine/TWDSPEngine.h"
#include "dsp/engine/TWProcContainer.h"
#include "dsp/engine/TWPublishedParam.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/EngineHost.h"
#include "tests/support/ReverbReference.h"
#include "tests/support/StdoutCapture.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

using twtest::EngineHost;
using twtest::ReverbReference;

namespace
{
juce::String productDescription()
{
    return juce::String::fromUTF8(TWResources::quorvel_graph_xml, TWResources::quorvel_graph_xmlSize);
}

::testing::AssertionResult startProduct(EngineHost& host, double rate, int hostBlock, int vector)
{
    bool ok = false;
    std::string log;
    {
        twtest::StdoutCapture cap;
        ok = host.start(productDescription(), rate, hostBlock, vector);
        log = cap.text();
    }
    if (ok)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "engine not enabled:\n" << log;
}

struct Stereo
{
    std::vector<float> l, r;
    explicit Stereo(size_t n = 0) : l(n, 0.0f), r(n, 0.0f) {}
    size_t size() const { return l.size(); }
};

Stereo noise(size_t n, unsigned seed, float gain)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-gain, gain);
    Stereo s(n);
    for (size_t i = 0; i < n; ++i)
    {
        s.l[i] = dist(gen);
        s.r[i] = dist(gen);
    }
    return s;
}

// A host parameter change, made between the host blocks at frame `at`.
struct ParamChange
{
    size_t at;
    int index;
    float value;
};

// Runs the same input through the engine and the reference, host block by host block, with the
// parameter changes applied to both; returns the largest absolute difference of the two outputs.
float maxDifference(EngineHost& host, ReverbReference& ref, const Stereo& in, int hostBlock,
                    const std::vector<ParamChange>& changes, Stereo& engineOut)
{
    Stereo refOut(in.size());
    engineOut = Stereo(in.size());
    std::vector<float> refSum(static_cast<size_t>(hostBlock));
    size_t next = 0;
    for (size_t offset = 0; offset < in.size(); offset += static_cast<size_t>(hostBlock))
    {
        for (; next < changes.size() && changes[next].at <= offset; ++next)
        {
            host.engine.setPublishedParam(changes[next].index, changes[next].value);
            ref.setParam(changes[next].index, changes[next].value);
        }
        const int n = static_cast<int>(std::min(static_cast<size_t>(hostBlock), in.size() - offset));
        host.process({in.l.data() + offset, in.r.data() + offset},
                     {engineOut.l.data() + offset, engineOut.r.data() + offset}, n);
        // The engine runs with denormals flushed; so does the reference.
        const juce::ScopedNoDenormals noDenormals;
        ref.process(in.l.data() + offset, in.r.data() + offset, refOut.l.data() + offset,
                    refOut.r.data() + offset, refSum.data(), n);
    }
    float worst = 0.0f;
    for (size_t i = 0; i < in.size(); ++i)
    {
        worst = std::max(worst, std::fabs(engineOut.l[i] - refOut.l[i]));
        worst = std::max(worst, std::fabs(engineOut.r[i] - refOut.r[i]));
        if (!std::isfinite(engineOut.l[i]) || !std::isfinite(engineOut.r[i]))
            return INFINITY;
    }
    return worst;
}

float peakOf(const Stereo& s)
{
    float p = 0.0f;
    for (size_t i = 0; i < s.size(); ++i)
        p = std::max({p, std::fabs(s.l[i]), std::fabs(s.r[i])});
    return p;
}

struct Setting
{
    float dry, wet, brightness;
};

struct RunCase
{
    double rate;
    int hostBlock;
    int vector;
};

class ProductAgainstReference : public ::testing::TestWithParam<RunCase>
{
};
} // namespace

TEST(ProductGraph, CompilesToTheExpectedOperationsAndBuffers)
{
    EngineHost host;
    ASSERT_TRUE(startProduct(host, 44100.0, 512, 128));
    TWDSPEngine& engine = host.engine;

    std::vector<std::string> rootOps;
    for (const auto& op : engine.getOps())
        rootOps.push_back(op->getName().toString());
    ASSERT_EQ(rootOps.size(), 14u);
    EXPECT_EQ(rootOps.front(), "the_host_phasor");
    EXPECT_EQ(
        std::vector<std::string>(rootOps.begin() + 1, rootOps.begin() + 13),
        (std::vector<std::string>{"in_l", "in_r", "reverb", "dry_mix", "gain_dry_l", "gain_dry_r", "wet_mix",
                                  "gain_wet_l", "gain_wet_r", "wet_dry_mix_l", "wet_dry_mix_r", "sum"}));
    // The tap that carries "out_to_scope" runs right after "sum".
    EXPECT_EQ(engine.getOps().back()->getClassName(), TWSymbol("ringbuffer"));
    EXPECT_EQ(engine.getNumPoolBuffers(), 7);

    auto reverb = std::dynamic_pointer_cast<TWProcContainer>(engine.getProc(TWPath("reverb")));
    ASSERT_NE(reverb, nullptr);
    EXPECT_EQ(reverb->getOps().size(), 36u);
    // Ten lanes in op-list order; the output biquads run as a pair, which reads four signals and
    // writes two at one place, and that takes an eleventh.
    EXPECT_EQ(reverb->getNumPoolBuffers(), 11);
}

TEST(ProductGraph, PublishesThreeParamsTheHostChannelsAndTheScopeSignal)
{
    EngineHost host;
    ASSERT_TRUE(startProduct(host, 48000.0, 256, 128));
    TWDSPEngine& engine = host.engine;

    ASSERT_EQ(engine.getNumPublishedParams(), 3);
    const char* aliases[] = {"dry_mix", "wet_mix", "brightness"};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(engine.getParamIndex(TWSymbol(aliases[i])), i);
        auto p = engine.getParamPtr(i);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getLow(), 0.0f);
        EXPECT_EQ(p->getHigh(), 1.0f);
        EXPECT_EQ(p->getInterval(), 0.01f);
        EXPECT_EQ(p->getDefault(), 0.5f);
    }
    EXPECT_EQ(engine.getNumPublishedInputs(), 2);
    EXPECT_EQ(engine.getNumPublishedOutputs(), 2);

    // The scope signal carries the mono sum of the two outputs.
    for (int i = 0; i < 3; ++i)
        engine.setPublishedParam(i, 0.5f);
    const Stereo in = noise(4096, 7, 0.5f);
    Stereo out(in.size());
    for (size_t offset = 0; offset < in.size(); offset += 256)
        host.process({in.l.data() + offset, in.r.data() + offset},
                     {out.l.data() + offset, out.r.data() + offset}, 256);
    TWSignal scope(64);
    ASSERT_EQ(engine.readPublishedSignal(TWSymbol("out_to_scope"), scope), 1);
    for (int i = 0; i < 64; ++i)
    {
        const size_t n = in.size() - 64 + static_cast<size_t>(i);
        EXPECT_EQ(scope.data[i], out.l[n] + out.r[n]) << i;
    }
}

// Sample by sample against the reference: an impulse, then noise, with the parameters set before the
// first block and changed again in the middle (so the glides and the per-sample filter coefficients
// are compared too). The loop delay depends on the vector size, which the reference follows.
TEST_P(ProductAgainstReference, MatchesSampleBySample)
{
    const RunCase c = GetParam();
    const int rate = static_cast<int>(c.rate);
    const size_t total = static_cast<size_t>(3 * rate);
    const Setting settings[] = {{0.5f, 0.5f, 0.5f}, {0.2f, 0.9f, 0.0f}, {1.0f, 0.3f, 1.0f}};

    Stereo impulse(total);
    impulse.l[0] = 1.0f;
    impulse.r[static_cast<size_t>(rate / 10)] = -1.0f;
    const Stereo noisy = noise(total, 11, 1.0f);

    for (const Setting& s : settings)
        for (const Stereo* in : std::initializer_list<const Stereo*>{&impulse, &noisy})
        {
            EngineHost host;
            ASSERT_TRUE(startProduct(host, c.rate, c.hostBlock, c.vector));
            ReverbReference ref(rate, c.vector);
            const std::vector<ParamChange> changes = {{0, 0, s.dry},         {0, 1, s.wet},
                                                      {0, 2, s.brightness},  {total / 2, 2, 0.75f},
                                                      {total / 2, 1, 0.25f}, {total / 2 + 5000, 0, 0.0f}};
            Stereo out;
            const float diff = maxDifference(host, ref, *in, c.hostBlock, changes, out);
            EXPECT_LE(diff, 1e-5f) << (in == &impulse ? "impulse" : "noise") << ", dry " << s.dry << " wet "
                                   << s.wet << " brightness " << s.brightness;
            // The reference applies each proc's formulas in their order, so the engine matches it exactly;
            // a difference means some proc's arithmetic changed.
            EXPECT_EQ(diff, 0.0f);
            // Not a silent pass: the reverb's tail is there.
            EXPECT_GT(peakOf(out), 0.01f);
        }
}

INSTANTIATE_TEST_SUITE_P(RatesAndVectors, ProductAgainstReference,
                         ::testing::Values(RunCase{44100.0, 128, 128}, RunCase{48000.0, 128, 128},
                                           RunCase{44100.0, 64, 64}, RunCase{96000.0, 512, 128},
                                           RunCase{44100.0, 300, 128}),
                         [](const auto& info)
                         {
                             return std::to_string(static_cast<int>(info.param.rate)) + "Hz_block" +
                                    std::to_string(info.param.hostBlock) + "_vector" +
                                    std::to_string(info.param.vector);
                         });

// Full-scale noise at every common rate and at the ends of "brightness": the output stays finite and
// bounded.
TEST(ProductGraph, StaysBoundedOnFullScaleNoiseAtEveryRate)
{
    for (double rate : {8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0, 96000.0, 192000.0})
        for (float brightness : {0.0f, 0.5f, 1.0f})
        {
            EngineHost host;
            ASSERT_TRUE(startProduct(host, rate, 512, 128));
            host.engine.setPublishedParam(0, 0.5f);
            host.engine.setPublishedParam(1, 1.0f);
            host.engine.setPublishedParam(2, brightness);
            const size_t total = static_cast<size_t>(10.0 * rate);
            const Stereo in = noise(total, 3, 1.0f);
            Stereo out(total);
            for (size_t offset = 0; offset < total; offset += 512)
            {
                const int n = static_cast<int>(std::min<size_t>(512, total - offset));
                host.process({in.l.data() + offset, in.r.data() + offset},
                             {out.l.data() + offset, out.r.data() + offset}, n);
            }
            bool finite = true;
            for (size_t i = 0; i < total && finite; ++i)
                finite = std::isfinite(out.l[i]) && std::isfinite(out.r[i]);
            EXPECT_TRUE(finite) << rate << " Hz, brightness " << brightness;
            EXPECT_LT(peakOf(out), 4.0f) << rate << " Hz, brightness " << brightness;
        }
}

// A quiet burst leaves a tail that decays through the range of subnormal numbers within seconds; the
// engine's blocks flush them to zero, so none reaches the host (nor slows the filters down).
TEST(ProductGraph, TailNeverReachesTheHostAsSubnormalNumbers)
{
    EngineHost host;
    ASSERT_TRUE(startProduct(host, 44100.0, 512, 128));
    for (int i = 0; i < 3; ++i)
        host.engine.setPublishedParam(i, 1.0f);
    const Stereo burst = noise(44032, 5, 1e-33f);
    std::vector<float> silence(512, 0.0f), l(512), r(512);
    for (size_t offset = 0; offset < burst.size(); offset += 512)
        host.process({burst.l.data() + offset, burst.r.data() + offset}, {l.data(), r.data()}, 512);
    int subnormal = 0;
    float lastPeak = 0.0f;
    for (int b = 0; b < 44100 * 20 / 512; ++b)
    {
        host.process({silence.data(), silence.data()}, {l.data(), r.data()}, 512);
        lastPeak = 0.0f;
        for (int i = 0; i < 512; ++i)
        {
            subnormal += (std::fpclassify(l[i]) == FP_SUBNORMAL) + (std::fpclassify(r[i]) == FP_SUBNORMAL);
            lastPeak = std::max({lastPeak, std::fabs(l[i]), std::fabs(r[i])});
        }
    }
    EXPECT_EQ(subnormal, 0);
    // The tail did go down there: without the flush the last blocks would be all subnormal.
    EXPECT_LT(lastPeak, 1e-37f);
}

TEST(ProductGraph, ProcessesWithoutAllocatingOrPrinting)
{
    EngineHost host;
    ASSERT_TRUE(startProduct(host, 44100.0, 300, 128));
    const Stereo in = noise(300, 9, 0.5f);
    std::vector<float> l(300), r(300);
    const std::vector<const float*> ins = {in.l.data(), in.r.data()};
    const std::vector<float*> outs = {l.data(), r.data()};
    host.process(ins, outs, 300);

    // Parameters are set from another thread in the plug-in; only the blocks are counted.
    std::string printed;
    size_t allocations = 0;
    for (int b = 0; b < 40; ++b)
    {
        if (b % 10 == 3)
            for (int i = 0; i < 3; ++i)
                host.engine.setPublishedParam(i, 0.1f * static_cast<float>(b % 7));
        twtest::StdoutCapture cap;
        twtest::AllocationCounter counter;
        host.process(ins, outs, b % 4 == 0 ? 300 : 57);
        allocations += counter.count();
        printed += cap.text();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(printed, "");
}
