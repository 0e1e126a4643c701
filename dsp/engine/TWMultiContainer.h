#pragma once

#include "dsp/engine/TWMultProxy.h"
#include "dsp/engine/TWProcContainer.h"
#include "dsp/engine/TWProcInfo.h"

// N copies of one container standing as one container: what is built, connected or published in it
// goes to every copy, and process runs the enabled copies and sums their outputs. It holds no procs
// of its own and is never "ready" itself; each copy is prepared and runs as the container it is.
class TWMultiContainer : public TWProcContainer, public TWMultProxy
{
public:
    TWMultiContainer();
    ~TWMultiContainer() override;

    // TWProc
    TWProcInfoBase& procInfo() override;
    void setup() override;
    int prepareToProcess() override;
    // Runs the enabled copies; each output := that output of the copies, summed over the frames.
    void process(int frames) override;
    // Reach the copies too, so that a reset silences every voice and a recompile can reconnect them.
    void clear() override;
    void startFresh() override;
    void clearInputs() override;
    void clearInput(unsigned n) override;
    int setInput(unsigned n, const TWSignal* signal) override;
    void setParam(TWSymbol name, float value) override;
    unsigned getInputIndex(TWSymbol alias) override;
    unsigned getOutputIndex(TWSymbol alias) override;
    void resizeInputs(unsigned n) override;
    void resizeOutputs(unsigned n) override;

    // TWProcContainer
    void setStats(TWDSPStats* record) override;
    int compile() override;
    bool isReady() const override { return false; }
    TWProcPtr newProc(TWSymbol classKey, TWSymbol procName) override;
    int addPipe(const TWPath& from, TWSymbol output, const TWPath& to, TWSymbol input) override;
    int connectProcs(const TWProcPtr& source, unsigned output, const TWProcPtr& destination,
                     unsigned input) override;
    TWProcPtr getProc(const TWPath& path) override;
    void publishInput(const TWPath& procPath, TWSymbol input, TWSymbol alias) override;
    void publishOutput(const TWPath& procPath, TWSymbol output, TWSymbol alias) override;
    int addSignalBuffers(const TWPath& procPath, TWSymbol output, TWSymbol alias, int mode) override;
    TWProcList& gatherSignalBuffers(const TWPath& procPath, TWSymbol alias, TWProcList& list) override;
    TWPublishedParamPtr publishParam(const TWPath& procPath, TWSymbol param, TWSymbol alias) override;
    void addParamTarget(const TWPublishedParamPtr& published, const TWPath& procPath,
                        TWSymbol param) override;
    void setPublishedParam(int index, float value) override;
    void routeParamFrom(const TWPath& procPath, int first, TWSymbol param, float value) override;
    void dumpGraph(int indent) override;
    void setProcParams(const TWPath& procPath, const juce::XmlElement& element) override;
    int buildProc(const juce::XmlElement& element) override;
    TWProcMap getProcMap() override { return TWProcMap(); }

private:
    // Calls f(container) for every copy that is a container, in order.
    template <class F>
    void forEachCopy(F f);

    TWProcInfo<TWMultiContainer> ownInfo;
};
