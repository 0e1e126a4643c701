#pragma once

#include "dsp/engine/TWProcContainer.h"
#include "foundation/TWSignal.h"
#include "foundation/TWSymbol.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <vector>

class TWProcHostPhasor;
class TWProcMIDIToSignals;
class TWScale;

// The root container of the plug-in: builds the graph from the description with its own procs at
// the head, bridges the host's channel buffers to its published inputs and outputs, splits host
// blocks into vectors, and keeps the audio thread out while it is being prepared.
//
// Calling order: setInputChannels, setOutputChannels, buildGraphAndInputs (while the graph status
// is not 0), compileEngine (while the compile status is not 0), prepareToPlay; then per host block
// setIOBuffers and processBlock on the audio thread.
class TWDSPEngine : public TWProcContainer
{
public:
    static constexpr unsigned maxHostChannels = 8;
    // Graph and compile status while nothing is built or compiled.
    static constexpr int notReady = 20;

    TWDSPEngine();
    ~TWDSPEngine() override;

    // Host thread, first steps of every host prepare. Changing the input signals disables the
    // engine until the next successful prepareToPlay, since the graph may still point at them.
    void setInputChannels(unsigned n);
    void setOutputChannels(unsigned n);

    // Builds the engine's own procs, then the description's root element. 0, or 20 when the
    // document has no root element. hasInputs and flag are not used.
    int buildGraphAndInputs(juce::XmlDocument& document, bool hasInputs, bool wantsMIDI, bool flag);
    // Compiles the root; the compile status becomes 0 whatever the result.
    int compileEngine();
    // Disables the engine, sizes and connects the input signals, takes the rate and vector size,
    // prepares every proc and starts it fresh (as a new graph: tails cleared, params gliding from 0,
    // no note held, the host phasor's position forgotten) and enables the engine again when all of
    // that worked.
    void prepareToPlay(double sampleRate, int blockSize, int newVectorSize);

    // Audio thread, before every block: 8 input and 8 output channel pointers, null for channels
    // the host does not have.
    void setIOBuffers(const float* const* inputs, float* const* outputs);
    // Audio thread: runs the graph over the block in vectors; does nothing while disabled.
    void processBlock(unsigned frames, double seconds, double position, double tempo, bool playing);

    // Host-input chunk into the input signals, and output signals into the host buffers.
    void readInputs(unsigned offset, unsigned frames);
    void writeOutputs(unsigned offset, unsigned frames);

    // MIDI, audio thread, before processBlock; each does nothing without a MIDI input proc.
    void noteOn(int note, int velocity, int frame);
    void noteOff(int note, int velocity, int frame);
    void setController(int number, int value, int frame = 0);
    void setPolyAftertouch(int note, int value, int frame = 0);
    void setChannelPressure(int value, int frame);
    void setPitchWheel(int value, int frame);
    void clearMIDI();
    // The MIDI input proc's tuning scale; null without one.
    TWScale* getScale();
    TWProcMIDIToSignals* getMIDIInputs() const { return midiInputs; }

    TWProcList& getPatcherList() { return patcherList; }
    // The published param's index, -1 when no param has that alias.
    int getParamIndex(TWSymbol alias);
    // The published param's alias, the null symbol when the index is out of range.
    TWSymbol getParamName(int index);

    int getGraphStatus() const { return graphStatus; }
    int getCompileStatus() const { return compileStatus; }
    // 0 until the first prepareToPlay, then the block size it was given.
    int getBufferSize() const { return bufferSize; }
    TWProcHostPhasor* getHostPhasor() const { return hostPhasor; }
    unsigned getNumHostInputs() const { return numHostInputs; }
    unsigned getNumHostOutputs() const { return numHostOutputs; }

    void enable() { setEngineEnabled(true); }
    void disable() { setEngineEnabled(false); }
    void setEngineEnabled(bool flag);
    bool isEngineEnabled() const;
    // Both statuses back to "not built"; the caller then builds and compiles again.
    void markUnbuilt();
    void dump();

private:
    // Reconnects input i (1-based) to signal, replacing whatever an earlier prepare connected.
    int connectInput(unsigned i, const TWSignal* signal);

    TWProcMIDIToSignals* midiInputs = nullptr; // owned by the proc map
    TWProcHostPhasor* hostPhasor = nullptr;    // owned by the proc map
    TWProcList patcherList;
    unsigned numHostInputs = 0;
    unsigned numHostOutputs = 0;
    const float* hostInputs[maxHostChannels] = {};
    float* hostOutputs[maxHostChannels] = {};
    std::vector<std::shared_ptr<TWSignal>> inputSignals;
    juce::CriticalSection lock;
    // Written under lock (release), read by the audio thread without it (acquire).
    std::atomic<bool> engineEnabled{false};
    int graphStatus = notReady;
    int compileStatus = notReady;
    int bufferSize = 0;
};
