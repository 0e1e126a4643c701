// The product's graph automated and run on one thread while another interns names, as the first
// editor, a legacy state or a scope does while the host plays.

#include "TWResources.h"
#include "dsp/engine/TWDSPEngine.h"
#include "dsp/engine/TWPublishedParam.h"
#include "tests/support/EngineHost.h"
#include "tests/support/StdoutCapture.h"
#include "tests/support/ThreadSanitizer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{
TEST(ProductGraphThreads, EveryParameterChangeArrivesWhileNamesAreInterned)
{
    twtest::EngineHost host;
    {
        twtest::StdoutCapture quiet;
        ASSERT_TRUE(host.start(
            juce::String::fromUTF8(TWResources::quorvel_graph_xml, TWResources::quorvel_graph_xmlSize),
            44100.0, 256, 128));
    }
    TWDSPEngine& engine = host.engine;
    const int numParams = engine.getNumPublishedParams();
    ASSERT_EQ(numParams, 3);
    std::vector<float> inL(256, 0.25f), inR(256, -0.25f), outL(256), outR(256);

    twtest::StdoutCapture printed;
    std::atomic<bool> interned{false};
    std::thread interner(
        [&]
        {
            const int count = twtest::underThreadSanitizer ? 2000 : 20000;
            for (int i = 0; i < count; ++i)
                TWSymbol("automation_" + std::to_string(i * 7919 % count));
            interned.store(true);
        });

    // Each change is checked at every target proc ("reverb/brightness" for the third) before the
    // next block runs.
    int lost = 0;
    int changes = 0;
    bool last = false;
    while (!last)
    {
        last = interned.load();
        for (int i = 0; i < numParams; ++i)
        {
            const float value = static_cast<float>(changes++ % 100) / 100.0f;
            engine.setPublishedParam(i, value);
            const float routed = engine.getParam(i); // after the zero threshold
            for (const auto& target : engine.getParamPtr(i)->getTargets())
            {
                const TWProcPtr proc = engine.getProc(target.path);
                lost += proc == nullptr || proc->getParam(target.param) != routed;
            }
        }
        host.process({inL.data(), inR.data()}, {outL.data(), outR.data()}, 256);
    }
    interner.join();
    EXPECT_EQ(lost, 0) << "of " << changes;
    EXPECT_EQ(printed.text(), "");
}
} // namespace
