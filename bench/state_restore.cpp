// State text from outside (host chunk, preset file, clipboard): a restore at the bounds the processor
// accepts, and the check that refuses text beyond them, which never reaches the XML parser. Times are
// per restore or per check; each must stay a small fraction of a second whatever the text's shape.
#include "plugin/TWPluginProcessor.h"
#include "plugin/TWStateTextScanner.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
// A state with n attributes besides its preset name and one parameter, each attribute value v.
juce::String stateWith(int n, const std::string& v)
{
    std::string s = "<Quorvel presetName=\"bench\" dry_mix=\"0.25\"";
    for (int i = 0; i < n; ++i)
        s += " u" + std::to_string(i) + "=\"" + v + "\"";
    return juce::String::fromUTF8((s + "/>").c_str());
}

TWPluginProcessor& prepared()
{
    static TWPluginProcessor* p = []
    {
        auto* processor = new TWPluginProcessor();
        processor->prepareToPlay(48000.0, 512);
        return processor;
    }();
    return *p;
}

// Arg 0: a thousand attributes; arg 1: one value of nearly the whole size.
void BM_RestoreAtTheBounds(benchmark::State& state)
{
    const auto text = state.range(0) == 0
                          ? stateWith(TWStateTextScanner::maxAttributes - 10, "0.5")
                          : stateWith(1, std::string(TWStateTextScanner::maxBytes - 100, 'x'));
    auto& p = prepared();
    for (auto _ : state)
        p.setStateFromText(text);
    state.counters["bytes"] = (double)text.getNumBytesAsUTF8();
}
BENCHMARK(BM_RestoreAtTheBounds)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Arg 0: 40,000 attributes; arg 1: elements nested 50,000 deep; arg 2: a 2 MB value.
void BM_RefuseBeyondTheBounds(benchmark::State& state)
{
    std::string nested = "<Quorvel>";
    for (int i = 0; i < 50000; ++i)
        nested += "<a>";
    const juce::String texts[] = {stateWith(40000, "1"), juce::String::fromUTF8(nested.c_str()),
                                  stateWith(1, std::string(2 << 20, 'x'))};
    const auto& text = texts[state.range(0)];
    for (auto _ : state)
        benchmark::DoNotOptimize(TWStateTextScanner::findProblem(text));
}
BENCHMARK(BM_RefuseBeyondTheBounds)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
} // namespace
