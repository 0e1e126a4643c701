#pragma once

#include "dsp/engine/TWContainerBase.h"
#include "dsp/engine/TWDSPContext.h"
#include "dsp/engine/TWParamGroupList.h"
#include "dsp/engine/TWPipe.h"
#include "dsp/engine/TWProc.h"
#include "dsp/engine/TWProcFactory.h"
#include "dsp/engine/TWProcInfo.h"
#include "dsp/engine/TWPublishedInput.h"
#include "dsp/engine/TWPublishedOutput.h"
#include "dsp/engine/TWPublishedParam.h"
#include "foundation/TWPath.h"
#include "foundation/TWSignal.h"
#include "foundation/TWSymbol.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Optional counters a container adds to while it runs; not owned by the container.
struct TWDSPStats
{
    uint32_t ops = 0;
    uint32_t buffers = 0;
    uint32_t signals = 0;
    uint32_t constants = 0;
};

// A proc that owns a named graph of procs. It builds the graph from a description (XML), publishes
// inputs, outputs, params and monitor signals, compiles the graph into an op list over pooled
// buffers, and runs it vector by vector. It is also the context (vector size, rate, null signals) of
// the procs it creates; a root container is its own context.
//
// Threads: building, compiling and preparing on one thread while processing is off; process() on
// the audio thread (no allocation, no lock); setPublishedParam/routeParam and readPublishedSignal
// on the host or message thread while audio runs.
class TWProcContainer : public TWProc, public TWContainerBase, public TWDSPContext
{
public:
    TWProcContainer();
    ~TWProcContainer() override;

    // TWProc
    TWProcInfoBase& procInfo() override { return info; }
    bool isContainer() const override { return true; }
    // Adopts "ratio" as the closest common ratio.
    void setup() override;
    // Refuses (inputRateErr) a ratio the resamplers cannot run, as it refuses a fractional inner vector.
    int prepareToProcess() override;
    // Runs the op list over frames, then copies those frames of each published output into the
    // container's own output. A pipe back reads a whole vector: after a short one, the frames past it
    // hold what the same signal wrote there before (zeros after a clear), never another signal's.
    void process(int frames) override;
    void clear() override;
    // Every op's outputs zeroed and its state started fresh.
    void startFresh() override;
    // Also disconnects the proc input that a published input forwards to, so it can be set again.
    void clearInputs() override;
    void clearInput(unsigned n) override;
    // Sets the container's input n and forwards the signal to published input n's proc.
    int setInput(unsigned n, const TWSignal* signal) override;
    // A published param of that alias first, else the container's own param.
    float getParam(TWSymbol alias) override;
    unsigned getInputIndex(TWSymbol alias) override;
    unsigned getOutputIndex(TWSymbol alias) override;
    TWSymbol getOutputName(unsigned n) override;
    void setEnabled(bool flag) override;

    // Own operations
    virtual void setStats(TWDSPStats* record);
    static void printStats(const TWDSPStats& record);

    // TWContainerBase
    void makeRoot() override;
    // Builds the op list and the buffer pool anew (a second compile replaces the first); returns 0.
    // Ops that can run side by side (TWProc::canPairWith) and whose pipes allow it are paired: a pair
    // runs at the place of one of its two ops, where every pipe touching either still points the way
    // it does in the op list; the buffers' lifetimes follow where the ops run. A signal read through a
    // pipe back (to an earlier op, or the same one) keeps a buffer of its own.
    int compile() override;
    bool isReady() const override { return ready.load(std::memory_order_acquire); }
    TWProcPtr newProc(TWSymbol classKey, TWSymbol procName) override;
    int addProc(TWSymbol classKey, TWSymbol procName) override;
    // As addProc, but inserted right after the proc named after (appended when none is).
    virtual int addProc(TWSymbol classKey, TWSymbol procName, TWSymbol after);
    // 0 when a pipe was added; non-zero (with the "addPipe failed" line) otherwise.
    int addPipe(const TWPath& from, TWSymbol output, const TWPath& to, TWSymbol input) override;
    int connectProcs(const TWProcPtr& source, unsigned output, const TWProcPtr& destination,
                     unsigned input) override;
    TWProcPtr getProc(const TWPath& path) override;
    // An alias already published is refused with a message; the first declaration keeps it.
    void publishInput(const TWPath& procPath, TWSymbol input, TWSymbol alias) override;
    void publishOutput(const TWPath& procPath, TWSymbol output, TWSymbol alias) override;
    int addSignalBuffers(const TWPath& procPath, TWSymbol output, TWSymbol alias, int mode) override;
    TWProcList& gatherSignalBuffers(const TWPath& procPath, TWSymbol alias, TWProcList& list) override;
    TWPublishedParamPtr publishParam(const TWPath& procPath, TWSymbol param, TWSymbol alias) override;
    void addParamTarget(const TWPublishedParamPtr& published, const TWPath& procPath,
                        TWSymbol param) override;
    // Ignored for an index out of range and for NaN; the value is held to the param's range.
    void setPublishedParam(int index, float value) override;
    void routeParam(const TWPath& procPath, TWSymbol param, float value) override;
    // routeParam of the path's elements from first on. The path is walked in place: hosts set params on
    // their audio thread, where building the rest of a path would allocate.
    virtual void routeParamFrom(const TWPath& procPath, int first, TWSymbol param, float value);
    void buildGraph(const juce::XmlElement& element) override;
    void dumpGraph(int indent) override;
    void setProcParams(const TWPath& procPath, const juce::XmlElement& element) override;
    virtual int buildProc(const juce::XmlElement& element);
    TWProcMap getProcMap() override { return procMap; }

    // Procs
    // Empties list, then appends getProc(path), or for a path with a wildcard the procs found with
    // the copy numbers 1 .. count.
    void getProcList(const TWPath& path, int count, TWProcList& list);
    int getNumProcs() const { return static_cast<int>(procList.size()); }
    const TWProcList& getProcs() const { return procList; }
    const TWProcList& getOps() const { return opList; }
    int getNumPoolBuffers() const { return static_cast<int>(bufferPool.size()); }
    const TWRatio& getRatio() const { return ratio; }
    // Whether a container can run at ratio r: 1/1, or n/1 with n a power of two from 2 to
    // maxResamplingRatio, the upsampler's whole-sample hold and the downsampler's deepest design.
    static bool canResample(const TWRatio& r);
    static constexpr uint32_t maxResamplingRatio = 16;

    // Published params
    // Value of published param index (a message and 0 when out of range).
    float getParam(int index);
    TWPublishedParamPtr getParamPtr(int index) const;
    int getNumPublishedParams() const { return static_cast<int>(publishedParams.size()); }
    std::string getParamGroupName(int n) const { return paramGroups.getGroupName(n); }
    int getNumPublishedInputs() const { return static_cast<int>(publishedInputs.size()); }
    int getNumPublishedOutputs() const { return static_cast<int>(publishedOutputs.size()); }
    // Published input / output n (from 1); null when there is none.
    std::shared_ptr<TWPublishedInput> getPublishedInput(int n) const;
    std::shared_ptr<TWPublishedOutput> getPublishedOutput(int n) const;

    // Monitor signals
    int publishSignal(const TWPath& procPath, TWSymbol output, TWSymbol alias, int mode);
    int addSignalBuffer(const TWPath& procPath, TWSymbol output, TWSymbol alias, int mode);
    // Reads the newest samples of the signal published as alias into out, the voices interleaved;
    // returns the number of voices read (0 with out cleared when none). Not for the audio thread.
    int readPublishedSignal(TWSymbol alias, TWSignal& out);

    // Description helpers
    // The attribute's value, or (with a message naming the element's tag) the empty text.
    static juce::String requiredAttribute(const juce::XmlElement& element, const char* attributeName);
    void readParamAttributes(const TWPublishedParamPtr& published, const juce::XmlElement& element);
    // The range and default of a "param" element into its record (its targets are left alone); the
    // default is held to the range. The one reading of a declaration: the processor, the editor and the
    // host faces all see what it gives.
    static void readParamRange(TWPublishedParam& published, const juce::XmlElement& element);
    // count := the number of "param" elements the root element publishes; unchanged without a root.
    static void scanDoc(juce::XmlDocument& document, int& count);
    static int countParams(const juce::XmlElement& element);

protected:
    // A pooled buffer: the first free one (rate == freeMark), else a new default signal.
    TWSignal* allocBuffer();

    static constexpr int freeMark = -16;

    TWProcFactory& factory;
    TWProcInfo<TWProcContainer> info;

    std::map<TWSymbol, TWPublishedParamPtr> publishedParamMap;
    std::vector<TWPublishedParamPtr> publishedParams;
    std::map<TWSymbol, std::shared_ptr<TWPublishedInput>> publishedInputMap;
    std::vector<std::shared_ptr<TWPublishedInput>> publishedInputs;
    std::map<TWSymbol, std::shared_ptr<TWPublishedOutput>> publishedOutputMap;
    std::vector<std::shared_ptr<TWPublishedOutput>> publishedOutputs;
    std::map<TWSymbol, TWProcList> signalMap; // alias without number -> its ring-buffer taps

    TWProcList opList;
    TWProcMap procMap;
    TWProcList procList;
    std::atomic<bool> ready{false};
    std::vector<std::shared_ptr<TWPipe>> pipes;
    TWProcList inputResamplers;
    TWProcList outputResamplers;
    std::vector<std::shared_ptr<TWSignal>> bufferPool;
    TWParamGroupList paramGroups;
    TWDSPStats* stats = nullptr;

private:
    struct CompileSignal;
    struct CompileOp;
    using Lane = std::vector<CompileSignal*>;

    // One entry of the run list: an op, or two ops run side by side (partner not null).
    struct Run
    {
        TWProc* proc;
        TWProc* partner;
    };

    static void assignBuffer(CompileSignal* signal, std::vector<Lane>& lanes);
    // Pairs the ops that can run side by side and sets the slot of each; byPosition holds the ops in
    // op-list order, joinedPipes the (source, destination) positions of the pipes compile connects.
    static void pairOps(const std::vector<CompileOp*>& byPosition,
                        const std::vector<std::pair<int, int>>& joinedPipes);
    // Adds proc's outputs to the stats record, printing the constant ones.
    void countOutputs(TWProc& proc);
    // Undoes what an earlier compile connected and marks its buffers free.
    void resetCompilation();
    TWSignal* allocCompileBuffer();
    // The resampler of published input or output n (named after this container, suffix and n), its
    // input and output indices sized; null after printing the error when it cannot be made.
    TWProcPtr newResampler(TWSymbol classKey, const char* suffix, int n, unsigned& in, unsigned& out);

    bool compiledOnce = false;
    std::vector<TWSignal*> compileBuffers; // pool buffers handed out by the last compile
    std::vector<Run> runList;              // what process runs, in order; made by compile
};
