// Cost of running the graph itself: an engine whose graph is a chain of procs that only copy their
// input, processing host blocks of one 128-sample vector. The per-proc figure is the engine's
// overhead per proc and vector (dispatch, mask resets, the copy) rather than any DSP.
#include "dsp/engine/TWDSPEngine.h"
#include "dsp/engine/TWProcFactory.h"

#include <benchmark/benchmark.h>

#include <array>
#include <iostream>
#include <string>
#include <vector>

namespace
{
// out = in.
class BenchThruProc : public TWProc
{
public:
    TWProcInfoBase& procInfo() override { return info; }
    void process(int frames) override
    {
        const TWSignal* in = getInput(1);
        float* out = getOutput(1)->data;
        for (int i = 0; i < frames; ++i)
            out[i] = in->data[i & in->mask];
    }
    void clear() override {}

private:
    TWProcInfo<BenchThruProc> info;
};

const TWProcRegistration<BenchThruProc> registration("bench_thru", {}, {"in"}, {"out"});

constexpr int vectorSize = 128;

// A stereo description: two chains of procs / 2 procs each, from input k to output k.
std::string chainDescription(int procs)
{
    std::string text = "<rootproc>\n";
    for (int c = 1; c <= 2; ++c)
    {
        const std::string prefix = "c" + std::to_string(c) + "_";
        const int length = procs / 2;
        for (int i = 0; i < length; ++i)
            text += "<proc class=\"bench_thru\" name=\"" + prefix + std::to_string(i) + "\"/>\n";
        for (int i = 1; i < length; ++i)
            text += "<connect from=\"" + prefix + std::to_string(i - 1) + "\" output=\"out\" to=\"" + prefix +
                    std::to_string(i) + "\" input=\"in\"/>\n";
        if (length > 0)
        {
            text += "<input proc=\"" + prefix + "0\" input=\"in\" alias=\"" + std::to_string(c) + "\"/>\n";
            text += "<output proc=\"" + prefix + std::to_string(length - 1) + "\" output=\"out\" alias=\"" +
                    std::to_string(c) + "\"/>\n";
        }
    }
    return text + "</rootproc>\n";
}

void runEngine(benchmark::State& state)
{
    const int procs = static_cast<int>(state.range(0));
    TWDSPEngine engine;
    std::vector<float> in(vectorSize, 0.25f);
    std::vector<float> outL(vectorSize), outR(vectorSize);
    {
        // The build and prepare lines are not part of the figures.
        std::streambuf* saved = std::cout.rdbuf(nullptr);
        engine.setInputChannels(2);
        engine.setOutputChannels(2);
        juce::XmlDocument document{juce::String(chainDescription(procs))};
        engine.buildGraphAndInputs(document, true, false, true);
        engine.compileEngine();
        engine.prepareToPlay(48000.0, vectorSize, vectorSize);
        std::cout.rdbuf(saved);
    }
    if (!engine.isEngineEnabled())
    {
        state.SkipWithError("engine did not prepare");
        return;
    }
    std::array<const float*, 8> inputs{in.data(), in.data()};
    std::array<float*, 8> outputs{outL.data(), outR.data()};
    double seconds = 1.0;
    for (auto _ : state)
    {
        engine.setIOBuffers(inputs.data(), outputs.data());
        engine.processBlock(vectorSize, seconds, 0.0, 120.0, true);
        benchmark::DoNotOptimize(outL.data());
        benchmark::ClobberMemory();
        seconds += 0.001;
    }
    // Time per proc and vector (the engine's own phasor counted as one more proc).
    state.counters["per_proc"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * (procs + 1),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK(runEngine)->Arg(0)->Arg(50);
