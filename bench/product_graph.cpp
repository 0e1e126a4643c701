// The product's reverb, three ways over the same 10 s of stereo noise at 48 kHz in 512-sample host
// blocks (vectors of 128): (a) the engine running the embedded graph description, (b) the straight-line
// reference model, which pays no graph overhead, and (c) juce::Reverb at its default settings.
// Counters: ns_per_frame (one stereo frame) and ns_per_vector (128 stereo frames); read them as
// seconds with SI prefixes ("25n" is 25 ns). The tail case times (a) on 10 s of silence after 1 s of
// noise, where flush-to-zero keeps the decaying filters off subnormal numbers.
//
// Run with --benchmark_repetitions=5 (or more) and compare the medians: the machine may be shared.
// --rate=N and --block=N (before the benchmark's own options) set another sample rate or host block;
// the vector is then 128 halved while it is larger than the block, as the plug-in chooses it.
#include "TWResources.h"
#include "tests/support/EngineHost.h"
#include "tests/support/ReverbReference.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace
{
int sampleRate = 48000;
int hostBlock = 512;
int vectorSize = 128;
size_t noiseFrames = static_cast<size_t>(10 * sampleRate);

// Takes --rate=N and --block=N out of the command line; false for a value that is not a positive number.
bool takeSettings(int& argc, char** argv)
{
    int kept = 0;
    for (int i = 0; i < argc; ++i)
    {
        const std::string arg = argv[i];
        int* target = arg.rfind("--rate=", 0) == 0    ? &sampleRate
                      : arg.rfind("--block=", 0) == 0 ? &hostBlock
                                                      : nullptr;
        if (target == nullptr)
        {
            argv[kept++] = argv[i];
            continue;
        }
        const int value = std::atoi(arg.c_str() + arg.find('=') + 1);
        if (value <= 0)
        {
            std::cerr << "bad value: " << arg << "\n";
            return false;
        }
        *target = value;
    }
    argc = kept;
    vectorSize = 128;
    while (vectorSize > hostBlock && vectorSize > 1)
        vectorSize >>= 1;
    noiseFrames = static_cast<size_t>(10 * sampleRate);
    return true;
}

struct Stereo
{
    std::vector<float> l, r;
};

const Stereo& noise()
{
    static const Stereo s = []
    {
        Stereo n{std::vector<float>(noiseFrames), std::vector<float>(noiseFrames)};
        std::mt19937 gen(1);
        std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
        for (size_t i = 0; i < noiseFrames; ++i)
        {
            n.l[i] = dist(gen);
            n.r[i] = dist(gen);
        }
        return n;
    }();
    return s;
}

void setCounters(benchmark::State& state, size_t framesPerIteration)
{
    const double frames = static_cast<double>(framesPerIteration);
    state.counters["ns_per_frame"] = benchmark::Counter(
        frames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["ns_per_vector"] = benchmark::Counter(
        frames / vectorSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The product graph in an engine, prepared as the plug-in prepares it, all parameters at 0.5.
bool startEngine(twtest::EngineHost& host)
{
    std::streambuf* saved = std::cout.rdbuf(nullptr); // build and prepare lines are not part of it
    const bool ok =
        host.start(juce::String::fromUTF8(TWResources::quorvel_graph_xml, TWResources::quorvel_graph_xmlSize),
                   sampleRate, hostBlock, vectorSize);
    std::cout.rdbuf(saved);
    for (int i = 0; i < 3; ++i)
        host.engine.setPublishedParam(i, 0.5f);
    return ok;
}

// Host blocks straight into the engine, as the plug-in's processBlock hands them over.
void runEngine(twtest::EngineHost& host, const float* inL, const float* inR, float* outL, float* outR,
               size_t frames)
{
    const float* ins[8] = {};
    float* outs[8] = {};
    for (size_t offset = 0; offset < frames; offset += hostBlock)
    {
        ins[0] = inL + offset;
        ins[1] = inR + offset;
        outs[0] = outL;
        outs[1] = outR;
        host.engine.setIOBuffers(ins, outs);
        host.engine.processBlock(static_cast<unsigned>(std::min<size_t>(hostBlock, frames - offset)), 0.0,
                                 0.0, 0.0, false);
    }
}

void BM_ProductGraphEngine(benchmark::State& state)
{
    twtest::EngineHost host;
    if (!startEngine(host))
    {
        state.SkipWithError("engine did not prepare");
        return;
    }
    const Stereo& in = noise();
    std::vector<float> outL(hostBlock), outR(hostBlock);
    for (auto _ : state)
    {
        runEngine(host, in.l.data(), in.r.data(), outL.data(), outR.data(), noiseFrames);
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
    }
    setCounters(state, noiseFrames);
}

void BM_ReverbReference(benchmark::State& state)
{
    twtest::ReverbReference ref(sampleRate, vectorSize);
    for (int i = 0; i < 3; ++i)
        ref.setParam(i, 0.5f);
    const Stereo& in = noise();
    std::vector<float> outL(hostBlock), outR(hostBlock);
    const juce::ScopedNoDenormals noDenormals; // as the engine's blocks run
    for (auto _ : state)
    {
        for (size_t offset = 0; offset < noiseFrames; offset += hostBlock)
            ref.process(in.l.data() + offset, in.r.data() + offset, outL.data(), outR.data(), nullptr,
                        static_cast<int>(std::min<size_t>(hostBlock, noiseFrames - offset)));
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
    }
    setCounters(state, noiseFrames);
}

void BM_JuceReverbDefault(benchmark::State& state)
{
    juce::Reverb reverb;
    reverb.setSampleRate(sampleRate);
    const Stereo& in = noise();
    std::vector<float> l(hostBlock), r(hostBlock);
    const juce::ScopedNoDenormals noDenormals;
    for (auto _ : state)
    {
        for (size_t offset = 0; offset < noiseFrames; offset += hostBlock)
        {
            const int n = static_cast<int>(std::min<size_t>(hostBlock, noiseFrames - offset));
            // In place, so the block is copied in first; the engine and the reference write apart.
            std::memcpy(l.data(), in.l.data() + offset, sizeof(float) * static_cast<size_t>(n));
            std::memcpy(r.data(), in.r.data() + offset, sizeof(float) * static_cast<size_t>(n));
            reverb.processStereo(l.data(), r.data(), n);
        }
        benchmark::DoNotOptimize(l.data());
        benchmark::DoNotOptimize(r.data());
    }
    setCounters(state, noiseFrames);
}

// 1 s of noise (not timed), then 10 s of silence (timed) while the tail decays.
void BM_ProductGraphEngineSilenceTail(benchmark::State& state)
{
    twtest::EngineHost host;
    if (!startEngine(host))
    {
        state.SkipWithError("engine did not prepare");
        return;
    }
    const Stereo& in = noise();
    const std::vector<float> silence(noiseFrames, 0.0f);
    std::vector<float> outL(hostBlock), outR(hostBlock);
    for (auto _ : state)
    {
        state.PauseTiming();
        runEngine(host, in.l.data(), in.r.data(), outL.data(), outR.data(), static_cast<size_t>(sampleRate));
        state.ResumeTiming();
        runEngine(host, silence.data(), silence.data(), outL.data(), outR.data(), noiseFrames);
        benchmark::DoNotOptimize(outL.data());
    }
    setCounters(state, noiseFrames);
}
} // namespace

BENCHMARK(BM_ProductGraphEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReverbReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JuceReverbDefault)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProductGraphEngineSilenceTail)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (!takeSettings(argc, argv))
        return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::AddCustomContext("sample_rate", std::to_string(sampleRate));
    benchmark::AddCustomContext("host_block", std::to_string(hostBlock));
    benchmark::AddCustomContext("vector", std::to_string(vectorSize));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
