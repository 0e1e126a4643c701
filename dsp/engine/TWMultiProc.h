#pragma once

#include "dsp/engine/TWMultProxy.h"
#include "dsp/engine/TWProc.h"
#include "dsp/engine/TWProcInfo.h"

#include <memory>
#include <vector>

// N copies of one plain proc standing as one proc: most operations reach every copy; process runs
// the enabled copies and makes each output, over the frames of the call, the sum of that output of
// the enabled copies. Params and class info are the template's (copy 1).
class TWMultiProc : public TWProc, public TWMultProxy
{
public:
    TWMultiProc();
    ~TWMultiProc() override;

    TWProcInfoBase& procInfo() override;
    // Runs the copies' setup hooks.
    void setup() override;
    // Gives each copy output buffers of its own, then prepares the copies and itself.
    int prepareToProcess() override;
    void process(int frames) override;
    void clear() override;
    // The copies' outputs too.
    void startFresh() override;
    void clearInputs() override;
    void clearInput(unsigned n) override;
    int setInput(unsigned n, const TWSignal* signal) override;
    void setParam(TWSymbol name, float value) override;
    unsigned getInputIndex(TWSymbol name) override;
    unsigned getOutputIndex(TWSymbol name) override;
    void resizeInputs(unsigned n) override;
    void resizeOutputs(unsigned n) override;
    void dumpProc(int level) override;
    void growInputs(unsigned n) override;

private:
    TWProcInfo<TWMultiProc> info;
    // The copies' outputs: the container's buffers go to this proc's own outputs (the sums).
    std::vector<std::vector<std::unique_ptr<TWSignal>>> copyOutputs;
};
