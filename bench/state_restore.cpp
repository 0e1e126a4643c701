// State text from outside (host chunk, preset file, clipboard): a restore at the bounds the processor
// accepts, and the check that refuses text beyond them, which never reaches the XML parser. Times are
// per restore or per check; each must stay a small fraction of a second whatever the text's shape.
#include "plugin/TWPluginProcessor.h"
#include "plugin/TWStateTextScanner.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <utility>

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

std::string repeated(const std::string& piece, int n)
{
    std::string s;
    s.reserve(piece.size() * (size_t)n);
    for (int i = 0; i < n; ++i)
        s += piece;
    return s;
}

// The state make(n) for the largest n the scanner takes.
juce::String largestTaken(const std::function<std::string(int)>& make)
{
    const auto taken = [&](int n)
    { return TWStateTextScanner::findProblem(juce::String::fromUTF8(make(n).c_str())) == nullptr; };
    int lo = 0, hi = 1;
    while (taken(hi))
        lo = std::exchange(hi, hi * 2);
    while (hi - lo > 1)
    {
        const int mid = lo + (hi - lo) / 2;
        (taken(mid) ? lo : hi) = mid;
    }
    return juce::String::fromUTF8(make(lo).c_str());
}

// Arg 0: a thousand attributes; arg 1: one value of nearly the whole size. References, as many as are
// taken: arg 2 after 900 kB of text in one value; arg 3 in one value; arg 4 in each of a thousand values;
// arg 5 in character data.
void BM_RestoreAtTheBounds(benchmark::State& state)
{
    const auto reference = std::string("&lt;");
    juce::String text;
    switch (state.range(0))
    {
    case 0:
        text = stateWith(TWStateTextScanner::maxAttributes - 10, "0.5");
        break;
    case 1:
        text = stateWith(1, std::string(TWStateTextScanner::maxBytes - 100, 'x'));
        break;
    case 2:
        text = largestTaken(
            [&](int n) {
                return "<Quorvel presetName=\"" + std::string(900000, 'x') + repeated(reference, n) + "\"/>";
            });
        break;
    case 3:
        text =
            largestTaken([&](int n) { return "<Quorvel presetName=\"" + repeated(reference, n) + "\"/>"; });
        break;
    case 4:
        text = largestTaken(
            [&](int n)
            {
                std::string s = "<Quorvel";
                for (int i = 0; i < 1000; ++i)
                    s += " u" + std::to_string(i) + "=\"" + repeated(reference, n) + "\"";
                return s + "/>";
            });
        break;
    default:
        text = largestTaken(
            [&](int n) { return "<Quorvel presetName=\"bench\">" + repeated(reference, n) + "</Quorvel>"; });
        break;
    }
    auto& p = prepared();
    for (auto _ : state)
        p.setStateFromText(text);
    state.counters["bytes"] = (double)text.getNumBytesAsUTF8();
}
BENCHMARK(BM_RestoreAtTheBounds)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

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
