// The product processor driven through the loaded VST module versus called in-process:
// the difference is what JUCE's wrapper and the host interface cost per block. Each row names the block
// size the host announces (0: none) and the block it sends; ns_per_frame is the cost of one stereo frame
// (read "1.2u" as 1.2 microseconds).

#include "TWVstPlugin.h"

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
constexpr double rate = 48000.0;

void setCounters(benchmark::State& state, int block)
{
    state.SetItemsProcessed(state.iterations());
    state.counters["ns_per_frame"] = benchmark::Counter(block, benchmark::Counter::kIsIterationInvariantRate |
                                                                   benchmark::Counter::kInvert);
}

std::vector<float> noise(int frames)
{
    juce::Random random(5);
    std::vector<float> v(static_cast<size_t>(frames));
    for (auto& x : v)
        x = random.nextFloat() - 0.5f;
    return v;
}

void ThroughVstModule(benchmark::State& state)
{
    const int announced = static_cast<int>(state.range(0));
    const int block = static_cast<int>(state.range(1));
    std::string error;
    auto module = twvst::TWVstModule::load(TW_VST_MODULE_PATH, error);
    auto plugin = module != nullptr ? twvst::TWVstPlugin::create(module, error) : nullptr;
    if (plugin == nullptr)
    {
        state.SkipWithError(error.c_str());
        return;
    }
    plugin->setSampleRate(rate);
    plugin->setBlockSize(announced);
    plugin->resume();
    auto inL = noise(block), inR = noise(block);
    std::vector<float> outL(inL.size()), outR(inR.size());
    float* ins[2] = {inL.data(), inR.data()};
    float* outs[2] = {outL.data(), outR.data()};
    for (auto _ : state)
    {
        plugin->processReplacing(ins, outs, block);
        benchmark::DoNotOptimize(outL.data());
    }
    setCounters(state, block);
}

void InProcess(benchmark::State& state)
{
    const int announced = static_cast<int>(state.range(0));
    const int block = static_cast<int>(state.range(1));
    std::unique_ptr<juce::AudioProcessor> proc(createPluginFilter());
    proc->setPlayConfigDetails(2, 2, rate, announced);
    proc->prepareToPlay(rate, announced);
    auto inL = noise(block), inR = noise(block);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        // The wrapper copies the host's buffers in; do the same so only the wrapper's own work differs.
        buffer.copyFrom(0, 0, inL.data(), block);
        buffer.copyFrom(1, 0, inR.data(), block);
        const juce::ScopedLock lock(proc->getCallbackLock());
        proc->processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    setCounters(state, block);
}

void blockSizes(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"announced", "block"});
    for (const int block : {64, 512, 4096})
        b->Args({block, block});
    b->Args({0, 512});
}
} // namespace

BENCHMARK(ThroughVstModule)->Apply(blockSizes);
BENCHMARK(InProcess)->Apply(blockSizes);
