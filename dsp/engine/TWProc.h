#pragma once

#include "dsp/engine/TWDSPContext.h"
#include "dsp/engine/TWProcInfo.h"
#include "foundation/TWSignal.h"
#include "foundation/TWSymbol.h"

#include <atomic>
#include <memory>
#include <vector>

// Error codes of proc and container operations; 0 is success. printErr prints their names.
enum TWProcErrorCode : int
{
    noErr = 0,
    memErr = 1,
    inputBoundsErr = 2,
    inputOccupiedErr = 3,
    inputRateErr = 4,
    noInputErr = 5,
    inputMismatchErr = 6,
    fractionalBlockSizeErr = 7,
    connectScopeErr = 8,
    nameInUseErr = 9,
    headNotContainerErr = 10,
    nameNotFoundErr = 11,
    fileOpenErr = 12,
    newProcErr = 13,
    docSyntaxErr = 14,
    // Unnamed codes (printed as "unknown error N"):
    indexZeroErr = 19,     // a connection names input or output 0; a name to publish has no index
    graphNotReadyErr = 20, // the engine's graph is not built or not compiled
    noContextErr = 21,     // prepareToProcess of a proc that has no context
};

class TWProc;
using TWProcPtr = std::shared_ptr<TWProc>;

// The abstract node of a DSP graph: numbered signal inputs and outputs (from 1; index 0 names none)
// and named float params, processed one vector at a time.
//
// Conventions every proc follows:
// - Input sample i is element (i & mask) of the input signal: a constant signal has mask 0. A proc
//   reads samples 0 .. frames - 1 of a one-row input and none past them, where its pool buffer holds
//   another signal's.
// - The container sets every output's mask to all ones before process(); a proc whose result is
//   constant writes element 0 only and sets its output's mask to 0.
// - An output is a pool buffer that other signals write too: a proc writes frames 0 .. frames - 1 of
//   it (or element 0 of a constant) and nothing past them, and keeps whatever it sums or remembers in
//   members of its own, never in the output. Past a short vector an output so holds what the same
//   signal wrote there before, which a pipe back then reads, pooled, nested or not.
// - process(frames) never gets more frames than the context's vector size.
// - Buffers are (re)made in resize(), which returns 0 or memErr.
// - Params may be set on another thread while process() runs on the audio thread. setParam stores
//   the value and then raises the params-changed flag; a proc takes new values by clearing the flag
//   BEFORE it reads its params, so a value set in between is picked up at the next vector:
//
//       void process(int frames) override
//       {
//           if (takeParamsChanged()) // clears the flag first
//               updateCoefficients(); // reads getParam(...)
//           ...
//       }
//
// - Param names are symbols made once at load time (statics in the proc's .cpp), never made from text
//   in process(): with such a symbol, getParam on the audio thread looks the name up by its id and
//   never touches the symbol table.
//
// A proc class, in its own .h/.cpp (the registration fills the class's info and the factory):
//
//       // TWProcGain.h
//       class TWProcGain : public TWProc
//       {
//       public:
//           TWProcGain();
//           TWProcInfoBase& procInfo() override { return info; }
//           void process(int frames) override;
//           void clear() override {}
//       private:
//           TWProcInfo<TWProcGain> info;
//           float gain = 0.0f;
//       };
//
//       // TWProcGain.cpp
//       namespace
//       {
//       const TWSymbol kGain("gain"); // made once, at load time
//       const TWProcRegistration<TWProcGain> registration("gain", {"gain"}, {"in"}, {"out"});
//       } // namespace
//
//       TWProcGain::TWProcGain() { setParam(kGain, 1.0f); } // defaults
//
//       void TWProcGain::process(int frames)
//       {
//           if (takeParamsChanged())
//               gain = getParam(kGain);
//           const TWSignal* in = getInput(1);
//           TWSignal* out = getOutput(1);
//           for (int i = 0; i < frames; ++i)
//               out->data[i] = gain * in->data[i & in->mask];
//       }
//
// The registration may also be written as TWProcRegistration<T>("key") followed by one
// TWProcParamDecl<T>, TWProcInputDecl<T> or TWProcOutputDecl<T> per name, in order (TWProcFactory.h).
class TWProc
{
public:
    TWProc();
    virtual ~TWProc();
    TWProc(const TWProc&) = delete;
    TWProc& operator=(const TWProc&) = delete;

    // The class's info; the multi-copy procs return their first copy's.
    virtual TWProcInfoBase& procInfo() = 0;
    virtual bool isContainer() const { return false; }
    // Run once after the container has set the params of a proc it builds.
    virtual void setup() {}
    // (Re)makes internal buffers; 0 or memErr.
    virtual int resize() { return 0; }
    // Unconnected inputs := the context's null input; outputs sized to the vector size at the
    // context's rate, zeroed and full (mask all ones) as fresh signals are; resize(); params changed := true.
    virtual int prepareToProcess();
    virtual void process(int frames) = 0;
    // Resets internal state (delay memories, filter states), never params.
    virtual void clear() = 0;
    // Back to the state a new proc has once prepared, as a host's resume wants: what clear() resets and what
    // it leaves running (a param glide goes on through clear()). Params stay.
    virtual void startFresh() { clear(); }
    virtual void clearInputs();
    virtual void clearInput(unsigned n);
    // 0 (n = 0: nothing changes), inputBoundsErr beyond the inputs, inputOccupiedErr when connected.
    virtual int setInput(unsigned n, const TWSignal* signal);
    virtual float getParam(TWSymbol name);
    // Stores the value, then raises the params-changed flag (also when the name is rejected).
    virtual void setParam(TWSymbol name, float value);
    virtual unsigned getInputIndex(TWSymbol name);
    virtual unsigned getOutputIndex(TWSymbol name);
    virtual TWSymbol getOutputName(unsigned n);
    virtual void resizeInputs(unsigned n);
    virtual void resizeOutputs(unsigned n);
    virtual void dumpProc(int level);
    virtual void setEnabled(bool flag) { enabled.store(flag, std::memory_order_relaxed); }
    // Lengthens the inputs to n (new ones unconnected); never shortens.
    virtual void growInputs(unsigned n);

    // Side by side. A recursive filter waits for each sample before it can start the next; two
    // independent ones run in one loop wait out their latencies together. A container runs a pair
    // through processPair where its graph allows (TWProcContainer::compile): the two are not joined
    // by a pipe, so neither reads what the other writes. canPairWith: whether this proc can run with
    // other (false unless a class says so); processPair(other, frames) must do exactly what
    // process(frames) on this proc and then on other would do.
    virtual bool canPairWith(const TWProc& other) const;
    virtual void processPair(TWProc& other, int frames);

    // Input n; beyond the inputs a message and the context's null input.
    const TWSignal* getInput(unsigned n) const
    {
        return n - 1u < inputs.size() ? inputs[n - 1u] : missingInput(n);
    }
    // Output n; beyond the outputs a message and the context's null output.
    TWSignal* getOutput(unsigned n) const
    {
        return n - 1u < outputs.size() ? outputs[n - 1u] : missingOutput(n);
    }
    // Every output's mask := all ones (the container does this before each process call).
    void resetOutputMasks()
    {
        for (TWSignal* out : outputs)
            if (out != nullptr)
                out->mask = -1;
    }
    // Lengthens the outputs to n when needed; output n := signal.
    void setOutput(unsigned n, TWSignal* signal);
    unsigned getNumInputs() const { return static_cast<unsigned>(inputs.size()); }
    unsigned getNumOutputs() const { return static_cast<unsigned>(outputs.size()); }
    bool hasInput(unsigned n) const { return n >= 1 && n <= inputs.size() && inputs[n - 1] != nullptr; }
    bool hasOutput(unsigned n) const { return n >= 1 && n <= outputs.size() && outputs[n - 1] != nullptr; }
    // Declared counts; 0 for a class with a variable count.
    unsigned getClassInputCount();
    unsigned getClassOutputCount();
    bool hasParam(TWSymbol name);
    TWSymbol getClassName() { return procInfo().getClassName(); }
    // Zeroes every output and makes it full (mask all ones), as a fresh one is; then clear(), or
    // startFresh() when fresh.
    void clearOutputsAndState(bool fresh = false);
    void printErr(int code) const;
    void dumpParams();

    TWDSPContext* getContext() const { return context; }
    void setContext(TWDSPContext* c) { context = c; }
    TWSymbol getName() const { return name; }
    void setName(TWSymbol n) { name = n; }
    bool isEnabled() const { return enabled.load(std::memory_order_relaxed); }

    // The params-changed flag: raised by setParam and prepareToProcess. takeParamsChanged() reads and
    // clears it in one step; call it before reading params.
    // The plain load first spares the common case (nothing changed) the locked exchange, which would
    // wait for every store still on its way from the procs run before.
    bool takeParamsChanged()
    {
        return paramsChanged.load(std::memory_order_relaxed) &&
               paramsChanged.exchange(false, std::memory_order_acq_rel);
    }
    bool getParamsChanged() const { return paramsChanged.load(std::memory_order_acquire); }
    void raiseParamsChanged() { paramsChanged.store(true, std::memory_order_release); }

    // The context's figures; -1, -1.0f and 0 without a context.
    int getContextSampleRate() const { return context != nullptr ? context->sampleRate : -1; }
    float getContextInvSampleRate() const { return context != nullptr ? context->invSampleRate : -1.0f; }
    int getContextVectorSize() const { return context != nullptr ? context->vectorSize : 0; }

    // The null signals of the context, or process-wide stand-ins when there is none.
    const TWSignal* nullInput() const;
    TWSignal* nullOutput() const;

    static const char* errorText(int code);

protected:
    TWDSPContext* context = nullptr; // not owned; set by the factory
    std::atomic<bool> paramsChanged{true};
    std::atomic<bool> enabled{true};
    std::vector<const TWSignal*> inputs; // input n is element n - 1; null = unconnected
    std::vector<TWSignal*> outputs;      // signals belong to the container's buffer pool
    TWSymbol name;

private:
    // The out-of-range paths of getInput and getOutput.
    const TWSignal* missingInput(unsigned n) const;
    TWSignal* missingOutput(unsigned n) const;
};
