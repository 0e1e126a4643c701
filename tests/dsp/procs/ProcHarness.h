#pragma once

// A proc made through the factory by key, run by hand in a small context of its own: inputs are
// signals the test fills, outputs are signals the test reads. Shared by the proc tests.

#include "dsp/engine/TWDSPContext.h"
#include "dsp/engine/TWProc.h"
#include "dsp/engine/TWProcFactory.h"
#include "foundation/TWSignal.h"
#include "foundation/TWSymbol.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace twtest
{
class ProcHarness
{
public:
    explicit ProcHarness(const char* key, int sampleRate = 44100, int vectorSize = 128)
    {
        context.setSampleRate(sampleRate);
        context.setVectorSize(vectorSize);
        proc = TWProcFactory::theFactory().create(TWSymbol(key), &context);
        if (proc == nullptr)
            return;
        proc->resizeInputs(proc->getClassInputCount());
        proc->resizeOutputs(proc->getClassOutputCount());
        for (unsigned n = 1; n <= proc->getNumOutputs(); ++n)
        {
            outputs.push_back(std::make_unique<TWSignal>(vectorSize));
            proc->setOutput(n, outputs.back().get());
        }
        inputs.resize(proc->getNumInputs());
    }

    // Input n as a signal of the vector size that the test fills; connected on first use, so
    // connect every input the test needs before prepare().
    TWSignal& in(unsigned n)
    {
        auto& s = inputs.at(n - 1);
        if (s == nullptr)
        {
            s = std::make_unique<TWSignal>(context.vectorSize);
            proc->setInput(n, s.get());
        }
        return *s;
    }
    void setConstant(unsigned n, float v)
    {
        TWSignal& s = in(n);
        s.mask = 0;
        s.data[0] = v;
    }
    void setFull(unsigned n, const std::vector<float>& v)
    {
        TWSignal& s = in(n);
        s.mask = -1;
        std::memcpy(s.data, v.data(), sizeof(float) * std::min<size_t>(v.size(), size_t(s.size)));
    }

    // What a container does before the first block: prepare, then clear outputs and state.
    int prepare()
    {
        const int r = proc->prepareToProcess();
        proc->clearOutputsAndState();
        return r;
    }
    // One process call with the output masks set to all ones first, as the container does.
    TWSignal& run(int frames = -1, unsigned output = 1)
    {
        for (auto& o : outputs)
            o->mask = -1;
        proc->process(frames < 0 ? context.vectorSize : frames);
        return *outputs.at(output - 1);
    }
    TWSignal& out(unsigned n = 1) { return *outputs.at(n - 1); }
    // Sample i of output n read through its mask.
    float outAt(int i, unsigned n = 1) const
    {
        const TWSignal& s = *outputs.at(n - 1);
        return s.data[i & s.mask];
    }
    void set(const char* param, float v) { proc->setParam(TWSymbol(param), v); }
    float get(const char* param) { return proc->getParam(TWSymbol(param)); }
    template <class T>
    T& as()
    {
        return dynamic_cast<T&>(*proc);
    }

    TWDSPContext context;
    TWProcPtr proc;
    std::vector<std::unique_ptr<TWSignal>> inputs;
    std::vector<std::unique_ptr<TWSignal>> outputs;
};

// Runs the proc by key over a few blocks with full inputs and counts the allocations made after
// the first block, param changes included (the params are set before counting starts).
inline size_t allocationsAfterFirstBlock(const char* key,
                                         std::initializer_list<std::pair<const char*, float>> params = {})
{
    ProcHarness h(key);
    std::vector<float> x(size_t(h.context.vectorSize));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 0.5f + 0.001f * float(i);
    for (unsigned n = 1; n <= h.proc->getNumInputs(); ++n)
        h.setFull(n, x);
    EXPECT_EQ(h.prepare(), 0) << key;
    h.run();
    std::vector<TWSymbol> names;
    for (const auto& p : params)
        names.emplace_back(p.first);
    size_t count = 0;
    for (int b = 0; b < 4; ++b)
    {
        size_t k = 0;
        for (const auto& p : params)
            h.proc->setParam(names[k++], p.second + float(b));
        AllocationCounter counter;
        h.run();
        h.run(h.context.vectorSize / 2 + 1);
        count += counter.count();
    }
    return count;
}

// n samples of a fixed pseudo-random sequence in [-1, 1).
inline std::vector<float> lcgNoise(size_t n)
{
    std::vector<float> v(n);
    uint32_t seed = 12345;
    for (float& s : v)
    {
        seed = seed * 1664525u + 1013904223u;
        s = float(seed >> 8) / 8388608.0f - 1.0f;
    }
    return v;
}

// start, start + step, ... (n values); with step 1 every sample tells where it came from.
inline std::vector<float> linearRamp(float start, float step, int n = 128)
{
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<size_t>(i)] = start + step * static_cast<float>(i);
    return v;
}

// A value no proc writes by chance: outputs are filled with it to see which frames a run wrote.
constexpr float sentinel = -12345.0f;

inline void fillOutputs(ProcHarness& h, float v)
{
    for (auto& o : h.outputs)
        for (int i = 0; i < o->size; ++i)
            o->data[i] = v;
}

inline uint32_t bitsOf(float x)
{
    uint32_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}
inline float floatOfBits(uint32_t u)
{
    float x;
    std::memcpy(&x, &u, sizeof x);
    return x;
}
} // namespace twtest
