/*
 * Drives the plug-in's root container from the host. buildGraphAndInputs puts the MIDI and
 * host-phasor procs ahead of the description's graph, compileEngine and prepareToPlay make the
 * graph runnable, and processBlock runs it. Each host block is cut into chunks of at most
 * vectorSize frames. For each chunk, readInputs copies host samples into the shared input signals,
 * the container processes, and writeOutputs copies its output signals back at the same offset.
 * engineEnabled gates the audio thread: reconfiguring calls clear it first, and only a fully
 * successful prepareToPlay sets it again.
 */
#include "dsp/engine/TWDSPEngine.h"

#include "dsp/engine/TWProcHostPhasor.h"
#include "dsp/engine/TWProcMIDIToSignals.h"
#include "foundation/TWDSPUtils.h"
#include "foundation/TWDiagnosticLog.h"
#include "foundation/TWPath.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr const char* hostPhasorName = "the_host_phasor";
constexpr const char* midiInputsName = "the_midi_inputs";
constexpr int midiVoices = 4;
const TWSymbol kBufsize("bufsize");

// Where patch-bay procs live in a graph that has them, one per voice.
const TWPath& patcherPath()
{
    // Passed with patcherVoices to getProcList, which fills patcherList from the procs matching
    // this pattern.
    static const TWPath p("voices/voice#*/patcher");
    return p;
}
constexpr int patcherVoices = 4;

// Replaces NaN and infinities with 0, so non-finite samples neither enter the graph from the host
// nor leave it.
inline float finiteOrZero(float x) { return std::isfinite(x) ? x : 0.0f; }
} // namespace

TWDSPEngine::TWDSPEngine() { setName(TWSymbol("dspengine")); }

TWDSPEngine::~TWDSPEngine()
{
    inputSignals.clear();
    patcherList.clear();
}

void TWDSPEngine::setInputChannels(unsigned n)
{
    // The graph may still read the signals about to be released.
    setEngineEnabled(false);
    numHostInputs = n;
    // Each host channel gets its own shared signal; prepareToPlay sizes and connects them, and
    // readInputs fills them.
    inputSignals.clear();
    for (unsigned i = 0; i < n; ++i)
        inputSignals.push_back(std::make_shared<TWSignal>());
}

void TWDSPEngine::setOutputChannels(unsigned n) { numHostOutputs = n; }

int TWDSPEngine::buildGraphAndInputs(juce::XmlDocument& document, bool /*hasInputs*/, bool wantsMIDI,
                                     bool /*flag*/)
{
    // Reset first, so that if a build below fails these stay null instead of pointing at procs of
    // the previous graph.
    midiInputs = nullptr;
    hostPhasor = nullptr;
    clear();

    // The MIDI input proc, when MIDI is wanted, is built here, before the phasor, so that it runs
    // first in every vector.
    if (wantsMIDI)
    {
        juce::XmlElement element("proc");
        element.setAttribute("class", "midi_to_signals");
        element.setAttribute("name", midiInputsName);
        element.setAttribute("voices", midiVoices);
        // Only a build result of 0 counts as success, and the dynamic_cast leaves the pointer null
        // if the proc found is of another class.
        if (buildProc(element) == 0)
            midiInputs = dynamic_cast<TWProcMIDIToSignals*>(getProc(TWPath(midiInputsName)).get());
    }

    {
        juce::XmlElement element("proc");
        element.setAttribute("class", "host_phasor");
        element.setAttribute("name", hostPhasorName);
        if (buildProc(element) == 0)
            hostPhasor = dynamic_cast<TWProcHostPhasor*>(getProc(TWPath(hostPhasorName)).get());
    }

    // The parsed tree is needed only while building.
    const std::unique_ptr<juce::XmlElement> root = document.getDocumentElement();
    if (root != nullptr)
        buildGraph(*root);
    // patcherList is gathered even without a root element, from whatever procs were built so far.
    getProcList(patcherPath(), patcherVoices, patcherList);
    // Without a root element, graphStatus is left unchanged and notReady is returned.
    if (root == nullptr)
        return notReady;
    graphStatus = 0;
    return 0;
}

int TWDSPEngine::compileEngine()
{
    const int result = compile();
    // Set to 0 even when the compile fails, so only the returned code reports a compile failure.
    compileStatus = 0;
    return result;
}

void TWDSPEngine::prepareToPlay(double sampleRate, int blockSize, int newVectorSize)
{
    TWDiagnosticPrint() << " TWDSPEngine::prepareToPlay: DSPEngine " << static_cast<const void*>(this)
                        << "\n";
    setEngineEnabled(false);
    bufferSize = blockSize;

    // Refuses until both the build and the compile have run since construction or markUnbuilt; the
    // engine stays disabled.
    if (graphStatus != 0 || compileStatus != 0)
    {
        printErr(notReady);
        return;
    }
    // A vector of no samples would never get through a block.
    if (newVectorSize < 1)
    {
        TWDiagnosticPrint() << "TWDSPEngine::prepareToPlay: vector size " << newVectorSize << " refused!\n";
        return;
    }

    makeRoot();
    const int rate = toI32Sat(sampleRate);

    // Published inputs take the host's channels in order; those the host lacks read silence.
    const int signalSize = std::max(blockSize, newVectorSize);
    const unsigned numInputs = getNumInputs();
    // Inputs are 1-based: input i reads the signal of host channel i-1 when one was made.
    for (unsigned i = 1; i <= numInputs; ++i)
    {
        const TWSignal* signal = getNullInput();
        if (i <= inputSignals.size())
        {
            TWSignal& s = *inputSignals[i - 1];
            s.rate = rate;
            // A null from setDims is treated as an allocation failure, and the prepare stops with
            // the engine disabled.
            if (s.setDims(signalSize) == nullptr)
            {
                printErr(memErr);
                return;
            }
            signal = &s;
        }
        const int code = connectInput(i, signal);
        if (code != 0)
        {
            printErr(code);
            return;
        }
    }

    // Set after the inputs are connected and before prepareToProcess, so the context already holds
    // the new rate and vector size when the procs are prepared.
    setSampleRate(rate);
    setVectorSize(newVectorSize);

    // The MIDI input proc, when there is one, gets the block size here.
    if (midiInputs != nullptr)
    {
        midiInputs->setParam(kBufsize, static_cast<float>(blockSize));
        midiInputs->resize();
    }

    // Every prepare is a host's resume: the graph starts as a new one would, whatever it played before.
    const int code = prepareToProcess();
    // startFresh runs even when prepareToProcess failed; only enabling the engine depends on the
    // code.
    startFresh();
    if (code != 0)
    {
        printErr(code);
        return;
    }
    setEngineEnabled(true);
}

int TWDSPEngine::connectInput(unsigned i, const TWSignal* signal)
{
    // A second prepare finds input i connected by the first; the container's clearInput also frees
    // the inner proc's input that it forwards to.
    clearInput(i);
    return setInput(i, signal);
}

void TWDSPEngine::setIOBuffers(const float* const* inputs, float* const* outputs)
{
    for (unsigned i = 0; i < maxHostChannels; ++i)
    {
        hostInputs[i] = inputs != nullptr ? inputs[i] : nullptr;
        hostOutputs[i] = outputs != nullptr ? outputs[i] : nullptr;
    }
}

void TWDSPEngine::processBlock(unsigned frames, double seconds, double position, double tempo, bool playing)
{
    if (!engineEnabled.load(std::memory_order_acquire))
        return;
    const juce::ScopedNoDenormals noDenormals;

    if (hostPhasor != nullptr)
        hostPhasor->setTimeAndRate(seconds, position, tempo, playing);

    // A negative vector size is treated as 0, and a size of 0 returns before any chunk, leaving
    // the host outputs unwritten.
    const unsigned vector = static_cast<unsigned>(std::max(vectorSize, 0));
    if (vector == 0)
        return;
    for (unsigned offset = 0; offset < frames;)
    {
        // Chunks are whole vectors except the last; for example, 300 frames with vector 128 give
        // chunks of 128, 128 and 44, and process gets each chunk's length.
        const unsigned chunk = std::min(vector, frames - offset);
        readInputs(offset, chunk);
        // The MIDI input proc, when there is one, gets the chunk's offset here.
        if (midiInputs != nullptr)
            midiInputs->setFrameOffset(static_cast<int>(offset));
        process(static_cast<int>(chunk));
        writeOutputs(offset, chunk);
        offset += chunk;
    }
}

void TWDSPEngine::readInputs(unsigned offset, unsigned frames)
{
    // Only channels that exist on all three sides are read: within the host's declared count,
    // within the pointer array, and among the signals made.
    const size_t n = std::min<size_t>({numHostInputs, maxHostChannels, inputSignals.size()});
    for (size_t i = 0; i < n; ++i)
    {
        TWSignal& s = *inputSignals[i];
        const int count = static_cast<int>(std::min<unsigned>(frames, static_cast<unsigned>(s.size)));
        if (hostInputs[i] != nullptr)
        {
            // A NaN or an infinity from the host would stay in the graph's feedback loops for good.
            const float* source = hostInputs[i] + offset;
            // A mask of -1 makes the signal read sample by sample, unlike the mask-0 constant
            // form.
            s.mask = -1;
            for (int j = 0; j < count; ++j)
                s.data[j] = finiteOrZero(source[j]);
        }
        else
        {
            // A host channel with a null pointer reads silence for this chunk.
            s.mask = -1;
            std::fill_n(s.data, count, 0.0f);
        }
    }
}

void TWDSPEngine::writeOutputs(unsigned offset, unsigned frames)
{
    // Outputs are 1-based and output k goes to host channel k-1. A channel whose destination,
    // output or data is null is skipped, and its host buffer is left as it was.
    const unsigned n = std::min({getNumOutputs(), numHostOutputs, maxHostChannels});
    for (unsigned k = 1; k <= n; ++k)
    {
        float* destination = hostOutputs[k - 1];
        const TWSignal* s = hasOutput(k) ? getOutput(k) : nullptr;
        if (destination == nullptr || s == nullptr || s->data == nullptr)
            continue;
        destination += offset;
        if (s->mask == 0)
        {
            // A constant holds its value in element 0 only.
            std::fill_n(destination, frames, finiteOrZero(s->data[0]));
            continue;
        }
        // At most the signal's size is copied; if the signal is shorter than the chunk, the rest
        // of the host buffer keeps its old content.
        const unsigned count = std::min(frames, static_cast<unsigned>(s->size));
        for (unsigned j = 0; j < count; ++j)
            destination[j] = finiteOrZero(s->data[j]);
    }
}

void TWDSPEngine::noteOn(int note, int velocity, int frame)
{
    if (midiInputs != nullptr)
        midiInputs->queueNoteOn(note, velocity, frame);
}

void TWDSPEngine::noteOff(int note, int velocity, int frame)
{
    if (midiInputs != nullptr)
        midiInputs->queueNoteOff(note, velocity, frame);
}

// The frame is dropped here: unlike notes, controller, aftertouch, pressure and pitch-bend calls
// pass no frame position to the MIDI proc.
void TWDSPEngine::setController(int number, int value, int /*frame*/)
{
    if (midiInputs != nullptr)
        midiInputs->setController(number, value);
}

void TWDSPEngine::setPolyAftertouch(int note, int value, int /*frame*/)
{
    if (midiInputs != nullptr)
        midiInputs->setKeyPressure(note, value);
}

void TWDSPEngine::setChannelPressure(int value, int /*frame*/)
{
    if (midiInputs != nullptr)
        midiInputs->setChannelPressure(value);
}

void TWDSPEngine::setPitchWheel(int value, int /*frame*/)
{
    if (midiInputs != nullptr)
        midiInputs->setPitchBend(value);
}

void TWDSPEngine::clearMIDI()
{
    if (midiInputs != nullptr)
        midiInputs->clear();
}

TWScale* TWDSPEngine::getScale() { return midiInputs != nullptr ? &midiInputs->getScale() : nullptr; }

int TWDSPEngine::getParamIndex(TWSymbol alias)
{
    const auto found = publishedParamMap.find(alias);
    if (found == publishedParamMap.end())
        return -1;
    // An alias mapped to a null param is logged and reported as absent, the same as a missing
    // alias.
    if (found->second == nullptr)
    {
        TWDiagnosticLog::post(TWDiagnosticLine()
                              << "TWDSPEngine::getParamIndex: null param ptr for " << alias << "\n");
        return -1;
    }
    return found->second->getIndex();
}

TWSymbol TWDSPEngine::getParamName(int index)
{
    // Bounds and null are checked before any access; a negative or too large index, or a null
    // slot, is logged and gives the null symbol.
    if (index >= 0 && static_cast<size_t>(index) < publishedParams.size() &&
        publishedParams[index] != nullptr)
        return publishedParams[index]->getAlias();
    TWDiagnosticLog::post(TWDiagnosticLine()
                          << "TWDSPEngine::getParamName: param " << index << " not found!\n");
    return TWSymbol();
}

void TWDSPEngine::setEngineEnabled(bool flag)
{
    // The lock serialises enable and disable calls, while processBlock reads the flag without it.
    const juce::ScopedLock sl(lock);
    engineEnabled.store(flag, std::memory_order_release);
}

bool TWDSPEngine::isEngineEnabled() const
{
    const juce::ScopedLock sl(lock);
    return engineEnabled.load(std::memory_order_acquire);
}

void TWDSPEngine::markUnbuilt()
{
    graphStatus = notReady;
    compileStatus = notReady;
}

void TWDSPEngine::dump() { dumpGraph(0); }
