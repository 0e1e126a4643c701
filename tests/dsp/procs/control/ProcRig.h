#pragma once

#include "dsp/engine/TWDSPContext.h"
#include "dsp/engine/TWProc.h"
#include "dsp/engine/TWProcFactory.h"
#include "foundation/TWSignal.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

// One proc made through the factory the way a container makes it, with its own context, one signal
// of the vector size per output and signals for the inputs a test feeds. Unfed inputs read the
// context's null input after prepare().
class ProcRig
{
public:
    explicit ProcRig(const char* key, int sampleRate = 44100, int vectorSize = 128) : vector(vectorSize)
    {
        context.setSampleRate(sampleRate);
        context.setVectorSize(vectorSize);
        proc = TWProcFactory::theFactory().create(TWSymbol(key), &context);
        if (proc == nullptr)
        {
            ADD_FAILURE() << "no proc registered as " << key;
            return;
        }
        proc->setName(TWSymbol(key));
        proc->growInputs(proc->getClassInputCount());
        proc->resizeOutputs(proc->getClassOutputCount());
        for (unsigned n = 1; n <= proc->getNumOutputs(); ++n)
        {
            outputs.push_back(std::make_unique<TWSignal>(vectorSize));
            proc->setOutput(n, outputs.back().get());
        }
    }

    template <class P>
    P& as()
    {
        return dynamic_cast<P&>(*proc);
    }

    // The signal connected to input n, of the vector size or the given length (made and connected on
    // first use).
    TWSignal& input(unsigned n, int length = 0)
    {
        auto& s = inputs[n];
        if (!s)
        {
            s = std::make_unique<TWSignal>(length > 0 ? length : vector);
            if (n <= proc->getNumInputs() && proc->getInput(n) == context.getNullInput())
                proc->clearInput(n); // prepared already: replace the null input
            EXPECT_EQ(proc->setInput(n, s.get()), 0);
        }
        return *s;
    }

    // Input n as a constant signal of value v.
    void constant(unsigned n, float v)
    {
        TWSignal& s = input(n);
        s.mask = 0;
        s.data[0] = v;
    }

    // Prepares and clears, as the engine does before the first block.
    int prepare()
    {
        const int err = proc->prepareToProcess();
        proc->clearOutputsAndState();
        return err;
    }

    void set(const char* param, float value) { proc->setParam(TWSymbol(param), value); }
    float* out(unsigned n = 1) { return outputs[n - 1]->data; }
    TWSignal& outSignal(unsigned n = 1) { return *outputs[n - 1]; }

    // Runs total frames in blocks of at most the vector size; feed(i) gives sample i of the fed inputs
    // (one value per fed input, in input order), sink(i, proc) reads sample i of the outputs.
    template <class Feed, class Sink>
    void run(int total, Feed feed, Sink sink, int blockSize = 0)
    {
        const int block = blockSize > 0 ? blockSize : vector;
        for (int start = 0; start < total; start += block)
        {
            const int frames = std::min(block, total - start);
            for (int i = 0; i < frames; ++i)
                feed(start + i, i);
            proc->process(frames);
            for (int i = 0; i < frames; ++i)
                sink(start + i, i);
        }
    }

    TWDSPContext context;
    TWProcPtr proc;
    std::map<unsigned, std::unique_ptr<TWSignal>> inputs;
    std::vector<std::unique_ptr<TWSignal>> outputs;
    int vector;
};
