/*
 * Builds, compiles and runs a nested DSP graph. A container owns procs by name and records pipes
 * between them, and it publishes chosen proc inputs, outputs, params and monitor taps under
 * aliases, so that a parent or host can treat the whole container as one proc. buildGraph turns a
 * description's XML elements into procs, pipes and publications, and it recurses into
 * sub-containers. compile() then turns pipes into signals with lifetimes over the op list, pairs
 * ops that may run side by side, packs signals whose lifetimes never overlap into shared pool
 * buffers, and wires every proc's inputs and outputs. After that, prepareToProcess sizes
 * everything for the inner rate and raises the ready flag, and process() runs the run list, with
 * upsamplers before it and downsamplers after it when the ratio is not 1.
 */
#include "dsp/engine/TWProcContainer.h"

#include "foundation/TWDiagnosticLog.h"

#include "dsp/engine/TWDescriptionReader.h"
#include "dsp/engine/TWProcRingBuffer.h"
#include "foundation/TWDSPUtils.h"
#include "foundation/TWRatio.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace
{
// Symbols made once at load time and reused by every lookup below, so no name is made from text
// while the graph runs.
const TWSymbol kRatio("ratio");
const TWSymbol kThis("this");
const TWSymbol kIn("in");
const TWSymbol kOut("out");
const TWSymbol kUpsample("upsample");
const TWSymbol kDownsample("downsample");
const TWSymbol kRingBuffer("ringbuffer");
const TWSymbol kLength("length");
const TWSymbol kMode("mode");

const TWProcRegistration<TWProcContainer> registration("container", {"*"}, {"*"}, {"*"});

// The most voices a monitor signal may have: numbered outputs and taps are tried from 1 up to
// this, and readPublishedSignal reads nothing when more enabled taps are found.
constexpr int maxVoices = 4;

TWSymbol toSymbol(const juce::String& text) { return TWSymbol(text.toRawUTF8()); }

TWPath toPath(const juce::String& text) { return TWPath(text.toRawUTF8()); }

// Returns null for a missing proc or for one that is not a container. isContainer() is checked
// first, so the dynamic_cast only runs on procs that claim to be containers.
TWProcContainer* asContainer(const TWProcPtr& proc)
{
    if (proc == nullptr || !proc->isContainer())
        return nullptr;
    return dynamic_cast<TWProcContainer*>(proc.get());
}

// The indent of dump lines: the last min(45, 4 * level) characters of 43 spaces and "| ".
std::string indentText(int level)
{
    // Example: level 2 gives 8 characters, six spaces then "| ". Level 12 and above gives all 45
    // characters, and a level of 0 or below gives an empty indent.
    static const std::string bar = std::string(43, ' ') + "| ";
    const size_t n = static_cast<size_t>(std::min(45, std::max(0, 4 * level)));
    return bar.substr(bar.size() - n);
}
} // namespace

// Records that live during one compile.
struct TWProcContainer::CompileSignal
{
    // The pool buffer the signal is given. It is shared with every other signal in the same lane.
    TWSignal* buffer = nullptr;
    // The slots of the first and last op that use the signal, both inclusive; they stay -1 until a
    // pipe or a publication sets them. Two signals whose ranges do not overlap may share a buffer.
    int first = -1;
    int last = -1;
    // The 1-based index of the published input or output that this signal carries, or 0 for none.
    int publishedInput = 0;
    int publishedOutput = 0;
    bool readBack = false; // read through a pipe back, in the vector after it was written
};

struct TWProcContainer::CompileOp
{
    int position = 0;
    int slot = 0; // where it runs: its position, or its partner's when the two run side by side
    // The op this one runs with through processPair, set by pairOps; null when it runs alone.
    CompileOp* partner = nullptr;
    TWProcPtr proc;
    // Generated signal symbols for each input and output, at index - 1; a null symbol marks a slot
    // that no pipe or publication uses.
    std::vector<TWSymbol> inputNames;
    std::vector<TWSymbol> outputNames;
};

// Every container uses the process-wide factory. The ratio param defaults to 1, so a description
// without a ratio attribute runs the container at its parent's rate.
TWProcContainer::TWProcContainer() : factory(TWProcFactory::theFactory()) { setParam(kRatio, 1.0f); }

TWProcContainer::~TWProcContainer() = default;

// ---------------------------------------------------------------------------------------------------
// Context and procs

void TWProcContainer::makeRoot() { context = static_cast<TWDSPContext*>(this); }

// ratio is whatever findClosestRatio picks from commonRatios for the param. publishInput and
// publishOutput read ratio, so setup() must run before the container's children are built, which
// is the order buildProc follows.
void TWProcContainer::setup() { ratio = findClosestRatio(commonRatios, getParam(kRatio)); }

TWProcPtr TWProcContainer::newProc(TWSymbol classKey, TWSymbol procName)
{
    // Procs are made with this container as their context, so they see its inner rate and vector
    // size, not the parent's.
    TWProcPtr proc = factory.create(classKey, static_cast<TWDSPContext*>(this));
    if (proc == nullptr)
    {
        TWDiagnosticPrint() << "TWProcContainer: newProc: couldn't create!\n";
        return nullptr;
    }
    proc->setName(procName);
    return proc;
}

int TWProcContainer::addProc(TWSymbol classKey, TWSymbol procName)
{
    // An empty after symbol appends the proc at the end of procList.
    return addProc(classKey, procName, TWSymbol());
}

int TWProcContainer::addProc(TWSymbol classKey, TWSymbol procName, TWSymbol after)
{
    // Names are unique within one container, because compile() keys its ops by proc name.
    if (procMap.count(procName) != 0)
    {
        TWDiagnosticPrint() << "TWProcContainer: addProc: name " << procName << " already in use!\n";
        return nameInUseErr;
    }
    TWProcPtr proc = newProc(classKey, procName);
    if (proc == nullptr)
        return newProcErr;

    procMap[procName] = proc;
    auto position = procList.end();
    // The new proc is inserted right after the proc named after, so it runs after that proc. An
    // after name that is not found appends the proc instead.
    if (!after.isNull())
    {
        auto found = std::find_if(procList.begin(), procList.end(),
                                  [after](const TWProcPtr& p) { return p->getName() == after; });
        if (found != procList.end())
            position = found + 1;
    }
    procList.insert(position, proc);

    // Inputs grow to the class's declared count, and outputs are raised to at least that count.
    // For a class with a variable count both counts are 0, so nothing changes here and later pipes
    // or publications size the proc.
    proc->growInputs(proc->getClassInputCount());
    if (proc->getNumOutputs() < proc->getClassOutputCount())
        proc->resizeOutputs(proc->getClassOutputCount());
    return noErr;
}

TWProcPtr TWProcContainer::getProc(const TWPath& path)
{
    // A path is resolved one segment per container level: the head is looked up in this
    // container's map, and the rest is handed to the sub-container found.
    if (path.empty())
        return nullptr;
    auto it = procMap.find(path.head());
    if (it == procMap.end())
        return nullptr;
    const TWPath rest = path.tail();
    if (rest.empty())
        return it->second;
    if (TWProcContainer* sub = asContainer(it->second))
        return sub->getProc(rest);
    TWDiagnosticPrint() << "ack, head proc in name is not container!\n";
    return nullptr;
}

void TWProcContainer::getProcList(const TWPath& path, int count, TWProcList& list)
{
    list.clear();
    // Without a wildcard the list holds exactly one entry, which is null when the path is not
    // found. With a wildcard, only the copies 1..count that exist are gathered.
    if (!path.hasWildcard())
    {
        list.push_back(getProc(path));
        return;
    }
    for (int n = 1; n <= count; ++n)
        if (TWProcPtr proc = getProc(path.withCopy(n)))
            list.push_back(proc);
}

void TWProcContainer::setEnabled(bool flag)
{
    // Propagates the flag to every direct proc; sub-containers pass it further down through this
    // same override.
    TWProc::setEnabled(flag);
    for (const TWProcPtr& proc : procList)
        proc->setEnabled(flag);
}

// ---------------------------------------------------------------------------------------------------
// Pipes

int TWProcContainer::addPipe(const TWPath& from, TWSymbol output, const TWPath& to, TWSymbol input)
{
    // This only records the pipe. Nothing is connected until compile(), which also drops a pipe
    // whose ends are not both procs of this container.
    TWProcPtr source = getProc(from);
    TWProcPtr destination = getProc(to);
    unsigned outputIndex = 0;
    unsigned inputIndex = 0;
    if (source != nullptr && destination != nullptr)
    {
        outputIndex = source->getOutputIndex(output);
        inputIndex = destination->getInputIndex(input);
        // An index of 0 means the name was not found by getOutputIndex or getInputIndex.
        if (outputIndex != 0 && inputIndex != 0)
        {
            pipes.push_back(std::make_shared<TWPipe>(source, static_cast<int>(outputIndex), destination,
                                                     static_cast<int>(inputIndex)));
            return noErr;
        }
    }

    TWDiagnosticPrint() << "TWProcContainer::addPipe failed";
    // A missing proc and an unknown port name both end with indexZeroErr; only the message tells
    // them apart.
    if (source == nullptr || destination == nullptr)
    {
        if (source == nullptr)
            TWDiagnosticPrint() << ": no src proc " << from;
        if (destination == nullptr)
            TWDiagnosticPrint() << ": no dest proc " << to;
    }
    else
    {
        if (outputIndex == 0)
            TWDiagnosticPrint() << ": no src output " << output;
        if (inputIndex == 0)
            TWDiagnosticPrint() << ": no dest input " << input;
    }
    TWDiagnosticPrint() << "\n";
    return indexZeroErr;
}

int TWProcContainer::connectProcs(const TWProcPtr& source, unsigned output, const TWProcPtr& destination,
                                  unsigned input)
{
    // Procs of different contexts run at different rates or vector sizes, so they are never
    // connected.
    if (source == nullptr || destination == nullptr || source->getContext() != destination->getContext())
        return connectScopeErr;
    if (output == 0 || input == 0)
        return indexZeroErr;
    // Grows the destination's inputs so the index exists and setInput cannot fail with
    // inputBoundsErr; it can still report an occupied input.
    destination->growInputs(input);
    const int code = destination->setInput(input, source->getOutput(output));
    if (code != noErr)
        printErr(code);
    return code;
}

// ---------------------------------------------------------------------------------------------------
// Published inputs and outputs

TWProcPtr TWProcContainer::newResampler(TWSymbol classKey, const char* suffix, int n, unsigned& in,
                                        unsigned& out)
{
    // The name is the container's name with final number 0, then the suffix, then the published
    // index n. The resamplers are kept outside procMap and opList.
    const std::string resamplerName = name.withFinalNumber(0).toString() + suffix + std::to_string(n);
    TWProcPtr r = newProc(classKey, TWSymbol(resamplerName));
    if (r == nullptr)
    {
        printErr(newProcErr);
        return nullptr;
    }
    in = r->getInputIndex(kIn);
    out = r->getOutputIndex(kOut);
    r->resizeInputs(in);
    r->resizeOutputs(out);
    return r;
}

void TWProcContainer::publishInput(const TWPath& procPath, TWSymbol input, TWSymbol alias)
{
    // A second publication under the same alias is refused, so each alias names exactly one
    // published input.
    if (publishedInputMap.count(alias) != 0)
    {
        TWDiagnosticPrint() << "TWProcContainer::publishInput: alias " << alias << " already in use!\n";
        return;
    }
    TWProcPtr proc = getProc(procPath);
    if (proc == nullptr)
    {
        TWDiagnosticPrint() << "TWProcContainer::publishInput: proc " << procPath << " not found!\n";
        return;
    }
    const unsigned i = proc->getInputIndex(input);
    if (i == 0)
    {
        printErr(indexZeroErr);
        return;
    }
    // The new publication's 1-based index, which is also the container's input index for it.
    const int n = static_cast<int>(publishedInputs.size()) + 1;
    std::shared_ptr<TWPublishedInput> record;
    // At ratio 1, the outer signal is handed straight to the named proc's input by setInput.
    if (ratio == TWRatio(1, 1))
    {
        record = std::make_shared<TWPublishedInput>(proc, static_cast<int>(i), n);
        proc->growInputs(i);
    }
    else
    {
        unsigned a = 0;
        unsigned b = 0;
        TWProcPtr r = newResampler(kUpsample, "_resamp_in", n, a, b);
        if (r == nullptr)
            return;
        // The upsampler's output comes from allocBuffer, not allocCompileBuffer, so
        // resetCompilation never frees it. The named proc reads this buffer through its input i.
        r->setOutput(b, allocBuffer());
        connectProcs(r, b, proc, i);
        // The resampler is given the ratio's numerator; canResample rejects any ratio that is not
        // whole when the container is prepared.
        r->setParam(kRatio, static_cast<float>(ratio.numerator));
        r->setup();
        inputResamplers.push_back(r);
        r->growInputs(a);
        // The record points at the resampler's input, so setInput feeds the resampler. namedProc
        // and namedIndex keep the proc the description named, because compile() needs that proc
        // for signal lifetimes.
        record = std::make_shared<TWPublishedInput>(r, static_cast<int>(a), n);
        record->namedProc = proc;
        record->namedIndex = static_cast<int>(i);
    }
    record->alias = alias;
    publishedInputs.push_back(record);
    publishedInputMap[alias] = record;
    // The container's own inputs grow to the number of publications.
    growInputs(static_cast<unsigned>(publishedInputs.size()));
}

void TWProcContainer::publishOutput(const TWPath& procPath, TWSymbol output, TWSymbol alias)
{
    if (publishedOutputMap.count(alias) != 0)
    {
        TWDiagnosticPrint() << "TWProcContainer::publishOutput: alias " << alias << " already in use!\n";
        return;
    }
    TWProcPtr proc = getProc(procPath);
    if (proc == nullptr)
    {
        TWDiagnosticPrint() << "TWProcContainer::publishOutput: proc " << procPath << " not found!\n";
        return;
    }
    const unsigned o = proc->getOutputIndex(output);
    if (o == 0)
    {
        printErr(indexZeroErr);
        return;
    }
    const int n = static_cast<int>(publishedOutputs.size()) + 1;
    std::shared_ptr<TWPublishedOutput> record;
    // At ratio 1, the published output is read straight from the named proc's output.
    if (ratio == TWRatio(1, 1))
    {
        record = std::make_shared<TWPublishedOutput>(proc, static_cast<int>(o), n);
        if (proc->getNumOutputs() < o)
            proc->resizeOutputs(o);
    }
    else
    {
        unsigned a = 0;
        unsigned b = 0;
        // The downsampler's input and output are wired in compile(), once the buffer of the named
        // output is known.
        TWProcPtr r = newResampler(kDownsample, "_resamp_out", n, a, b);
        if (r == nullptr)
            return;
        outputResamplers.push_back(r);
        record = std::make_shared<TWPublishedOutput>(r, static_cast<int>(b), n);
        record->namedProc = proc;
        record->namedIndex = static_cast<int>(o);
    }
    record->alias = alias;
    publishedOutputs.push_back(record);
    publishedOutputMap[alias] = record;
    resizeOutputs(static_cast<unsigned>(publishedOutputs.size()));
}

int TWProcContainer::setInput(unsigned n, const TWSignal* signal)
{
    // The base stores the signal in the container's own inputs and reports bounds or occupation
    // errors first. For n = 0 it returns 0 and nothing is forwarded.
    const int code = TWProc::setInput(n, signal);
    if (code != noErr || n == 0)
        return code;
    // The container has this input, but no publication stands behind it.
    if (n > publishedInputs.size())
        return noInputErr;
    const auto& record = publishedInputs[n - 1];
    // Forwards the signal to the named proc, or to the upsampler when the ratio is not 1.
    return record->proc->setInput(static_cast<unsigned>(record->procIndex), signal);
}

void TWProcContainer::clearInputs()
{
    TWProc::clearInputs();
    // Each publication's proc input is cleared as well, so that a later setInput can connect it
    // again.
    for (const auto& record : publishedInputs)
        record->proc->clearInput(static_cast<unsigned>(record->procIndex));
}

void TWProcContainer::clearInput(unsigned n)
{
    TWProc::clearInput(n);
    if (n >= 1 && n <= publishedInputs.size())
    {
        const auto& record = publishedInputs[n - 1];
        record->proc->clearInput(static_cast<unsigned>(record->procIndex));
    }
}

std::shared_ptr<TWPublishedInput> TWProcContainer::getPublishedInput(int n) const
{
    // Indexes are 1-based; null is returned outside 1..count.
    if (n < 1 || n > static_cast<int>(publishedInputs.size()))
        return nullptr;
    return publishedInputs[static_cast<size_t>(n - 1)];
}

std::shared_ptr<TWPublishedOutput> TWProcContainer::getPublishedOutput(int n) const
{
    if (n < 1 || n > static_cast<int>(publishedOutputs.size()))
        return nullptr;
    return publishedOutputs[static_cast<size_t>(n - 1)];
}

unsigned TWProcContainer::getInputIndex(TWSymbol alias)
{
    auto it = publishedInputMap.find(alias);
    if (it == publishedInputMap.end())
    {
        TWDiagnosticPrint() << "getInputIndex: input " << alias << " of proc " << name << " not found\n";
        return 0;
    }
    if (it->second == nullptr)
    {
        TWDiagnosticPrint() << "getInputIndex: null ptr for input " << alias << " of proc " << name << "\n";
        return 0;
    }
    // Returns the record's index, the number the container's getInput and setInput take for this
    // alias; 0 means not found.
    return static_cast<unsigned>(it->second->index);
}

unsigned TWProcContainer::getOutputIndex(TWSymbol alias)
{
    auto it = publishedOutputMap.find(alias);
    if (it == publishedOutputMap.end())
    {
        TWDiagnosticPrint() << "TWProcContainer::getOutputIndex: output " << alias << " of proc " << name
                            << " not found\n";
        return 0;
    }
    if (it->second == nullptr)
    {
        TWDiagnosticPrint() << "TWProcContainer::getOutputIndex: null ptr for output " << alias << " of proc "
                            << name << "\n";
        return 0;
    }
    return static_cast<unsigned>(it->second->index);
}

TWSymbol TWProcContainer::getOutputName(unsigned n)
{
    // n is 1-based; 0 and indexes past the publications give a null symbol.
    if (n == 0 || n > publishedOutputs.size())
    {
        // Queued: the statistics of a running graph ask for names.
        TWDiagnosticLog::post(TWDiagnosticLine()
                              << "TWProcContainer::getOutputName: output " << n << " not found!\n");
        return TWSymbol();
    }
    return publishedOutputs[n - 1]->alias;
}

// ---------------------------------------------------------------------------------------------------
// Published params

TWPublishedParamPtr TWProcContainer::publishParam(const TWPath& procPath, TWSymbol param, TWSymbol alias)
{
    // The index is the record's position in publishedParams, which is the index setPublishedParam
    // and getParam(int) take. A repeated alias adds a second record, and the map then points at
    // the later one.
    auto record =
        std::make_shared<TWPublishedParam>(procPath, param, alias, static_cast<int>(publishedParams.size()));
    publishedParams.push_back(record);
    publishedParamMap[alias] = record;
    return record;
}

void TWProcContainer::addParamTarget(const TWPublishedParamPtr& published, const TWPath& procPath,
                                     TWSymbol param)
{
    // A null published param, as from a failed lookup, is ignored.
    if (published != nullptr)
        published->addTarget(procPath, param);
}

void TWProcContainer::setPublishedParam(int index, float value)
{
    // Out-of-range indexes and NaN values are dropped without any message.
    if (index < 0 || index >= static_cast<int>(publishedParams.size()))
        return;
    if (std::isnan(value))
        return;
    TWPublishedParam& record = *publishedParams[static_cast<size_t>(index)];
    // The value is held to the range first. The value setValue returns is what every target then
    // receives.
    const float v = record.setValue(record.heldToRange(value));
    for (const auto& target : record.getTargets())
        routeParam(target.path, target.param, v);
}

void TWProcContainer::routeParam(const TWPath& procPath, TWSymbol param, float value)
{
    routeParamFrom(procPath, 0, param, value);
}

// Reports are queued: the host sets params on its audio thread.
void TWProcContainer::routeParamFrom(const TWPath& procPath, int first, TWSymbol param, float value)
{
    // Reached when the path is empty or has been used up without finding a proc.
    if (first >= procPath.size())
    {
        TWDiagnosticLog::post(TWDiagnosticLine()
                              << "TWProcContainer::routeParam: proc " << TWSymbol() << " not found! \n");
        return;
    }
    const TWSymbol head = procPath[first];
    auto it = procMap.find(head);
    if (it == procMap.end())
    {
        // The head "this" names this container's own params, but only when no proc is named
        // "this"; such a proc takes precedence.
        if (head == kThis)
            setParam(param, value);
        else
            TWDiagnosticLog::post(TWDiagnosticLine()
                                  << "TWProcContainer::routeParam: proc " << head << " not found! \n");
        return;
    }
    // At the last segment, the proc found receives the param.
    if (first + 1 == procPath.size())
    {
        it->second->setParam(param, value);
        return;
    }
    // Otherwise the lookup descends one container level and continues on the same path from first
    // + 1.
    if (TWProcContainer* sub = asContainer(it->second))
        sub->routeParamFrom(procPath, first + 1, param, value);
    else
        TWDiagnosticLog::post(TWDiagnosticLine() << "ack, head proc in param address is not container!\n");
}

float TWProcContainer::getParam(TWSymbol alias)
{
    // An alias that is not published falls back to the container's own params, such as ratio.
    auto it = publishedParamMap.find(alias);
    if (it == publishedParamMap.end())
        return TWProc::getParam(alias);
    if (it->second == nullptr)
    {
        TWDiagnosticLog::post(TWDiagnosticLine()
                              << "TWProcContainer::getParam: null param ptr for " << alias << "\n");
        return 0.0f;
    }
    return it->second->getValue();
}

float TWProcContainer::getParam(int index)
{
    // Indexes follow publishParam's numbering; outside that range the result is 0, with a queued
    // message.
    if (index < 0 || index >= static_cast<int>(publishedParams.size()))
    {
        TWDiagnosticLog::post(TWDiagnosticLine()
                              << "TWProcContainer::getParam *** param index out of range!\n");
        return 0.0f;
    }
    return publishedParams[static_cast<size_t>(index)]->getValue();
}

TWPublishedParamPtr TWProcContainer::getParamPtr(int index) const
{
    if (index < 0 || index >= static_cast<int>(publishedParams.size()))
        return nullptr;
    return publishedParams[static_cast<size_t>(index)];
}

// ---------------------------------------------------------------------------------------------------
// Monitor signals

int TWProcContainer::publishSignal(const TWPath& procPath, TWSymbol output, TWSymbol alias, int mode)
{
    // Taps are made inside the innermost container that holds the proc, then gathered back from
    // it. The list is keyed by the alias with final number 0, which is the name
    // readPublishedSignal must be given.
    addSignalBuffers(procPath, output, alias, mode);
    TWProcList list;
    gatherSignalBuffers(procPath, alias, list);
    // When no tap is found, nothing is stored and any earlier list under that name stays.
    if (!list.empty())
        signalMap[alias.withFinalNumber(0)] = list;
    return noErr;
}

int TWProcContainer::addSignalBuffers(const TWPath& procPath, TWSymbol output, TWSymbol alias, int mode)
{
    if (procPath.empty())
        return noErr;
    // Walks down the path as getProc does, so each tap is added next to the proc it watches, in
    // that proc's own container.
    const TWSymbol head = procPath.head();
    auto it = procMap.find(head);
    if (it == procMap.end())
    {
        TWDiagnosticPrint() << "TWProcContainer::addSignalBuffers: proc " << head << " not found! \n";
        return noErr;
    }
    const TWPath rest = procPath.tail();
    if (!rest.empty())
    {
        if (TWProcContainer* sub = asContainer(it->second))
            sub->addSignalBuffers(rest, output, alias, mode);
        else
            TWDiagnosticPrint() << "TWProcContainer::addSignalBuffers: ack, head proc " << head
                                << " is not container!\n";
        return noErr;
    }
    const TWPath source(head);
    // An output name with no final number (getNumber() is -1) is read as voices. Names numbered 1
    // up to maxVoices are tried in turn, one tap each, until the proc lacks one.
    if (output.getNumber() == -1)
    {
        for (int n = 1; n <= maxVoices; ++n)
        {
            if (it->second->getOutputIndex(output.withFinalNumber(n)) == 0)
                break;
            addSignalBuffer(source, output.withFinalNumber(n), alias.withFinalNumber(n), mode);
        }
    }
    else
    {
        addSignalBuffer(source, output, alias, mode);
    }
    return noErr;
}

int TWProcContainer::addSignalBuffer(const TWPath& procPath, TWSymbol output, TWSymbol alias, int mode)
{
    if (procPath.empty())
        return nameNotFoundErr;
    // The tap is a ring-buffer proc named alias, placed right after the watched proc in run order.
    // If the name is already in use, neither a tap nor a pipe is made.
    const int e = addProc(kRingBuffer, alias, procPath.head());
    if (e == noErr)
    {
        const TWPath tapPath(alias);
        if (TWProcPtr tap = getProc(tapPath))
        {
            // These params are set before setup(), which runs after its params, as for any proc
            // the container builds.
            tap->setParam(kLength, 0.1f);
            tap->setParam(kMode, static_cast<float>(mode));
            tap->setup();
            // Like any other pipe, this one is joined at the next compile.
            addPipe(procPath, output, tapPath, kIn);
        }
    }
    return e;
}

TWProcList& TWProcContainer::gatherSignalBuffers(const TWPath& procPath, TWSymbol alias, TWProcList& list)
{
    if (procPath.empty())
        return list;
    const TWSymbol head = procPath.head();
    auto it = procMap.find(head);
    if (it == procMap.end())
    {
        TWDiagnosticPrint() << "TWProcContainer::gatherSignalBuffers: proc " << head << " not found! \n";
        return list;
    }
    const TWPath rest = procPath.tail();
    if (!rest.empty())
    {
        if (TWProcContainer* sub = asContainer(it->second))
            return sub->gatherSignalBuffers(rest, alias, list);
        TWDiagnosticPrint() << "TWProcContainer::gatherSignalBuffers: ack, head proc " << head
                            << " is not container!\n";
        return list;
    }
    // Mirrors addSignalBuffers: an alias without a final number gathers taps numbered 1 up to
    // maxVoices, stopping at the first gap. Otherwise only the single tap named alias is gathered.
    if (alias.getNumber() == -1)
    {
        for (int n = 1; n <= maxVoices; ++n)
        {
            TWProcPtr tap = getProc(TWPath(alias.withFinalNumber(n)));
            if (tap == nullptr)
                break;
            list.push_back(tap);
        }
    }
    else if (TWProcPtr tap = getProc(TWPath(alias)))
    {
        list.push_back(tap);
    }
    return list;
}

int TWProcContainer::readPublishedSignal(TWSymbol alias, TWSignal& out)
{
    // The requested length is taken from out's size before out is cleared; a negative size reads
    // as 0.
    const unsigned s = static_cast<unsigned>(std::max(out.size, 0));
    out.clear();
    out.mask = -1;

    auto it = signalMap.find(alias);
    // With no taps under this name, out stays cleared and 0 voices are reported.
    if (it == signalMap.end() || it->second.empty())
        return 0;

    // Only enabled ring-buffer taps count as voices (a name clash could have put another proc here).
    TWProcRingBuffer* taps[maxVoices + 1] = {};
    int v = 0;
    for (const TWProcPtr& proc : it->second)
    {
        auto* tap = dynamic_cast<TWProcRingBuffer*>(proc.get());
        if (tap == nullptr || !tap->isEnabled())
            continue;
        // With more than maxVoices enabled taps, nothing is read and out stays cleared.
        if (v == maxVoices)
        {
            TWDiagnosticPrint() << "TWProcContainer::readPublishedSignal: too many voices!\n";
            return 0;
        }
        taps[v++] = tap;
    }
    // Each tap fills its part of out, given the voice count v and its own index k. The return
    // value is v.
    for (int k = 0; k < v; ++k)
        taps[k]->readToSignal(out, s, static_cast<unsigned>(v), static_cast<unsigned>(k));
    return v;
}

// ---------------------------------------------------------------------------------------------------
// Reading the description

juce::String TWProcContainer::requiredAttribute(const juce::XmlElement& element, const char* attributeName)
{
    // When the attribute is absent, a message is printed and the empty string returned. Callers
    // treat empty text as missing and skip the element, so an attribute written as empty text is
    // skipped too.
    if (const juce::String* value = TWDescriptionReader::findAttribute(element, attributeName))
        return *value;
    TWDiagnosticPrint() << element.getTagName().toStdString() << ": required attribute " << attributeName
                        << " missing \n";
    return {};
}

void TWProcContainer::buildGraph(const juce::XmlElement& element)
{
    using R = TWDescriptionReader;
    // Children are handled in document order. A connect, input, output or signal element therefore
    // has to come after the proc elements it names, since each one looks its procs up at once.
    for (const juce::XmlElement* child = element.getFirstChildElement(); child != nullptr;
         child = child->getNextElement())
    {
        const juce::XmlElement& e = *child;
        if (R::tagIs(e, "rootproc"))
        {
            // A rootproc's children are built into this same container, not into a new one.
            buildGraph(e);
        }
        else if (R::tagIs(e, "proc"))
        {
            buildProc(e);
        }
        else if (R::tagIs(e, "input") || R::tagIs(e, "output"))
        {
            const bool isInput = R::tagIs(e, "input");
            const juce::String proc = requiredAttribute(e, "proc");
            const juce::String port = requiredAttribute(e, isInput ? "input" : "output");
            const juce::String alias = requiredAttribute(e, "alias");
            if (proc.isEmpty() || port.isEmpty() || alias.isEmpty())
                continue;
            if (isInput)
                publishInput(toPath(proc), toSymbol(port), toSymbol(alias));
            else
                publishOutput(toPath(proc), toSymbol(port), toSymbol(alias));
        }
        else if (R::tagIs(e, "connect"))
        {
            const juce::String from = requiredAttribute(e, "from");
            const juce::String output = requiredAttribute(e, "output");
            const juce::String to = requiredAttribute(e, "to");
            const juce::String input = requiredAttribute(e, "input");
            if (from.isEmpty() || output.isEmpty() || to.isEmpty() || input.isEmpty())
                continue;
            addPipe(toPath(from), toSymbol(output), toPath(to), toSymbol(input));
        }
        else if (R::tagIs(e, "paramgroup"))
        {
            const juce::String groupName = requiredAttribute(e, "name");
            if (groupName.isEmpty())
                continue;
            // Sets the current group. The param elements in this group's children receive it
            // through setGroup below.
            paramGroups.setGroup(groupName.toStdString());
            buildGraph(e);
        }
        else if (R::tagIs(e, "param"))
        {
            const juce::String proc = requiredAttribute(e, "proc");
            const juce::String param = requiredAttribute(e, "param");
            const juce::String alias = requiredAttribute(e, "alias");
            if (proc.isEmpty() || param.isEmpty() || alias.isEmpty())
                continue;
            TWPublishedParamPtr p = publishParam(toPath(proc), toSymbol(param), toSymbol(alias));
            if (p == nullptr)
                continue;
            readParamAttributes(p, e);
            // The default, already held to the range, is applied at once, so every target starts
            // from it.
            setPublishedParam(p->getIndex(), p->getDefault());
            p->setGroup(paramGroups);
        }
        else if (R::tagIs(e, "signal"))
        {
            const juce::String proc = requiredAttribute(e, "proc");
            const juce::String output = requiredAttribute(e, "output");
            const juce::String alias = requiredAttribute(e, "alias");
            if (proc.isEmpty() || output.isEmpty() || alias.isEmpty())
                continue;
            publishSignal(toPath(proc), toSymbol(output), toSymbol(alias), 2);
        }
    }
}

int TWProcContainer::buildProc(const juce::XmlElement& element)
{
    const TWSymbol classKey = toSymbol(TWDescriptionReader::attribute(element, "class"));
    const TWSymbol procName = toSymbol(TWDescriptionReader::attribute(element, "name"));
    // A name already in use or a class the factory cannot make ends here, with addProc's error
    // code.
    const int e = addProc(classKey, procName);
    if (e != noErr)
        return e;
    // The order matters: the params are set first, then setup() reads them. A sub-container thus
    // knows its ratio before its children publish anything.
    const TWPath path(procName);
    setProcParams(path, element);
    TWProcPtr proc = getProc(path);
    if (proc == nullptr)
    {
        TWDiagnosticPrint() << "TWProcContainer::buildProc: getProc failed for new proc!\n";
        return noErr;
    }
    proc->setup();
    // A sub-container is built from the child elements of its own proc element.
    if (TWProcContainer* sub = asContainer(proc))
        sub->buildGraph(element);
    return noErr;
}

void TWProcContainer::setProcParams(const TWPath& procPath, const juce::XmlElement& element)
{
    TWProcPtr proc = getProc(procPath);
    if (proc == nullptr)
    {
        TWDiagnosticPrint() << "TWProcContainer::setProcParams: getProc failed!\n";
        return;
    }
    const int n = element.getNumAttributes();
    for (int i = 0; i < n; ++i)
    {
        const juce::String& attributeName = element.getAttributeName(i);
        // Exact comparison: "Class" or "NAME" become params although they were read as class or name.
        if (attributeName == "class" || attributeName == "name")
            continue;
        // Every other attribute is read as a number and set as a param of that name, even one the
        // proc does not have; setParam still raises the params-changed flag then.
        const double value = TWDescriptionReader::readNumber(element.getAttributeValue(i));
        proc->setParam(toSymbol(attributeName), static_cast<float>(value));
    }
}

void TWProcContainer::readParamAttributes(const TWPublishedParamPtr& published,
                                          const juce::XmlElement& element)
{
    using R = TWDescriptionReader;
    if (published == nullptr)
        return;
    // The range and default children are read before any alsosets targets are added.
    readParamRange(*published, element);
    for (const juce::XmlElement* child = element.getFirstChildElement(); child != nullptr;
         child = child->getNextElement())
    {
        // Each alsosets child adds one more proc and param that receive the published value.
        if (R::tagIs(*child, "alsosets"))
            addParamTarget(published, toPath(R::attribute(*child, "proc")),
                           toSymbol(R::attribute(*child, "param")));
    }
}

void TWProcContainer::readParamRange(TWPublishedParam& published, const juce::XmlElement& element)
{
    using R = TWDescriptionReader;
    for (const juce::XmlElement* child = element.getFirstChildElement(); child != nullptr;
         child = child->getNextElement())
    {
        const juce::XmlElement& e = *child;
        // Reads a numeric attribute of the current child, or returns the fallback when the
        // attribute is absent.
        auto numberOr = [&e](const char* attributeName, double fallback)
        {
            const juce::String* text = R::findAttribute(e, attributeName);
            return text != nullptr ? R::readNumber(*text) : fallback;
        };
        if (R::tagIs(e, "range"))
        {
            const double low = numberOr("low", 0.0);
            const double high = numberOr("high", 1.0);
            // The step is at least 0.001: interval="0.0001" becomes 0.001, and a missing interval
            // gives 0.01.
            const double interval = std::max(numberOr("interval", 0.01), 0.001);
            const juce::String* logText = R::findAttribute(e, "log");
            // Log scaling is on for any nonzero integer in the log attribute.
            const bool log = logText != nullptr && R::readInteger(*logText) != 0;
            const double zeroThreshold = numberOr("zt", -131072.0);
            published.setRange(low, high, interval, log, zeroThreshold);
        }
        else if (R::tagIs(e, "default"))
        {
            // A later default child overrides an earlier one, and a default without a value
            // attribute gives 0.
            published.setDefault(static_cast<float>(numberOr("value", 0.0)));
        }
    }
    // The default is a value the parameter can take: one outside the range (or none, read as 0) is held
    // to the nearer end.
    published.setDefault(published.heldToRange(published.getDefault()));
}

void TWProcContainer::scanDoc(juce::XmlDocument& document, int& count)
{
    // count is left unchanged when the document has no root element.
    std::unique_ptr<juce::XmlElement> root = document.getDocumentElement();
    if (root != nullptr)
        count = countParams(*root);
}

int TWProcContainer::countParams(const juce::XmlElement& element)
{
    using R = TWDescriptionReader;
    int count = 0;
    for (const juce::XmlElement* child = element.getFirstChildElement(); child != nullptr;
         child = child->getNextElement())
    {
        // Only params this container publishes are counted. rootproc and paramgroup children add
        // theirs, while param elements inside proc elements belong to sub-containers and are not
        // counted.
        if (R::tagIs(*child, "param"))
            ++count;
        else if (R::tagIs(*child, "rootproc") || R::tagIs(*child, "paramgroup"))
            count += countParams(*child);
    }
    return count;
}

// ---------------------------------------------------------------------------------------------------
// Compiling

TWSignal* TWProcContainer::allocBuffer()
{
    // A pool buffer is free when its rate equals freeMark. Taking it marks it as used by setting
    // its rate to the container's sample rate.
    for (const auto& buffer : bufferPool)
    {
        if (buffer->rate == freeMark)
        {
            buffer->rate = sampleRate;
            return buffer.get();
        }
    }
    // The pool owns every buffer through a shared_ptr, so the raw pointers handed out stay valid
    // for the container's lifetime, even when the pool vector grows.
    auto buffer = std::make_shared<TWSignal>();
    buffer->rate = sampleRate;
    bufferPool.push_back(buffer);
    return buffer.get();
}

TWSignal* TWProcContainer::allocCompileBuffer()
{
    TWSignal* buffer = allocBuffer();
    // The buffer is recorded so that resetCompilation can mark it free again; buffers taken with
    // allocBuffer alone, such as upsampler outputs, stay taken.
    compileBuffers.push_back(buffer);
    return buffer;
}

void TWProcContainer::resetCompilation()
{
    // Disconnect what the last compile connected, so every pipe can be joined again; the outputs it
    // attached go too, so that no proc still holds a buffer that is free again.
    for (const auto& pipe : pipes)
        pipe->destination->clearInput(static_cast<unsigned>(pipe->inputIndex));
    // compile() sets each output resampler's input 1 again, and setInput refuses an input while it
    // is occupied.
    for (const TWProcPtr& r : outputResamplers)
        r->clearInput(1);
    for (const TWProcPtr& op : opList)
    {
        // A sub-container's outputs are left alone, because its own compile sets them.
        if (op->isContainer())
            continue;
        for (unsigned j = 1; j <= op->getNumOutputs(); ++j)
            op->setOutput(j, nullptr);
    }
    // Freed buffers keep their contents; the next compile may hand them to any signal.
    for (TWSignal* buffer : compileBuffers)
        buffer->rate = freeMark;
    compileBuffers.clear();
    opList.clear();
    runList.clear();
}

// Lanes stay sorted by first. Each lane is tried in turn: pos is the first signal that starts
// after this one ends, prev is the one before pos, and the signal goes in at pos when prev ends
// before it starts. Example: a lane holding [0,2] and [5,7] takes [3,4] between them, since 5 > 4
// and 2 < 3. [2,4] does not fit there (2 is not < 2), so it goes on to the next lane or a new one.
void TWProcContainer::assignBuffer(CompileSignal* signal, std::vector<Lane>& lanes)
{
    for (Lane& lane : lanes)
    {
        auto pos = std::find_if(lane.begin(), lane.end(),
                                [signal](const CompileSignal* s) { return s->first > signal->last; });
        const CompileSignal* prev = pos == lane.begin() ? *pos : *(pos - 1);
        if (prev->last < signal->first)
        {
            lane.insert(pos, signal);
            return;
        }
    }
    lanes.push_back(Lane{signal});
}

void TWProcContainer::pairOps(const std::vector<CompileOp*>& byPosition,
                              const std::vector<std::pair<int, int>>& joinedPipes)
{
    // The pipes touching each op, as (source, destination) positions.
    std::vector<std::vector<std::pair<int, int>>> touching(byPosition.size());
    // A pipe from an op to itself is listed only once.
    for (const auto& pipe : joinedPipes)
    {
        touching[static_cast<size_t>(pipe.first)].push_back(pipe);
        if (pipe.second != pipe.first)
            touching[static_cast<size_t>(pipe.second)].push_back(pipe);
    }
    // Running a and b at slot keeps every pipe pointing the way it points in the op list: forward
    // pipes still carry this vector's values and pipes back (or to the op itself) last vector's.
    auto keepsOrder = [&](const CompileOp& a, const CompileOp& b, int slot)
    {
        // The slot an op would run at if a and b moved to slot. Every other op keeps its current
        // slot, which for an op paired earlier is its pair's slot.
        auto slotOf = [&](int position)
        {
            return (position == a.position || position == b.position)
                       ? slot
                       : byPosition[static_cast<size_t>(position)]->slot;
        };
        for (const CompileOp* op : {&a, &b})
            for (const auto& pipe : touching[static_cast<size_t>(op->position)])
            {
                const bool inPair = (pipe.first == a.position || pipe.first == b.position) &&
                                    (pipe.second == a.position || pipe.second == b.position);
                // A pipe between a and b forbids the pair, and so does a pipe whose direction
                // would flip. Example: ops 0..3, a pipe 2 -> 3, a = 1, b = 3. At slot 1, op 3
                // would run before op 2 (2 > 1, while 2 < 3), so slot 1 fails and slot 3 passes.
                if (inPair || (slotOf(pipe.first) < slotOf(pipe.second)) != (pipe.first < pipe.second))
                    return false;
            }
        return true;
    };
    // Greedy pairing: each unpaired op, in position order, takes the first later unpaired op that
    // canPairWith accepts and that keeps every pipe's direction. The pair runs at a's slot if that
    // works, otherwise at b's.
    for (CompileOp* a : byPosition)
    {
        if (a == nullptr || a->partner != nullptr)
            continue;
        for (size_t j = static_cast<size_t>(a->position) + 1; j < byPosition.size(); ++j)
        {
            CompileOp* b = byPosition[j];
            if (b == nullptr || b->partner != nullptr || !a->proc->canPairWith(*b->proc))
                continue;
            const int slot = keepsOrder(*a, *b, a->position)   ? a->position
                             : keepsOrder(*a, *b, b->position) ? b->position
                                                               : -1;
            if (slot < 0)
                continue;
            // The pair is linked both ways and both ops take the chosen slot; later checks see
            // that slot through slotOf.
            a->partner = b;
            b->partner = a;
            a->slot = b->slot = slot;
            break;
        }
    }
}

int TWProcContainer::compile()
{
    // ready is lowered first, so process() skips the graph while its wiring changes.
    ready.store(false, std::memory_order_release);
    // Every compile after the first undoes the previous wiring and frees its buffers before
    // rebuilding.
    if (compiledOnce)
        resetCompilation();
    compiledOnce = true;

    // The op list is a snapshot of procList; procs added later run only after the next compile.
    opList = procList;

    // Ops and signals live only for this compile. Ops are keyed by proc name, which addProc keeps
    // unique.
    std::map<TWSymbol, CompileOp> ops;
    std::map<TWSymbol, CompileSignal> signals;
    unsigned counter = 0;
    auto newSignal = [&signals, &counter]()
    {
        // Signal names are generated from counter, one name for each distinct output in use.
        const TWSymbol s = nextGeneratedSymbol(counter);
        signals[s] = CompileSignal();
        return s;
    };
    // The op of a proc of this container; null for a proc held elsewhere (a path into a sub-container).
    auto findOp = [&ops](const TWProcPtr& proc) -> CompileOp*
    {
        if (proc == nullptr)
            return nullptr;
        auto it = ops.find(proc->getName());
        // The identity check keeps a proc of the same name held elsewhere from being taken for
        // this container's own.
        return it != ops.end() && it->second.proc == proc ? &it->second : nullptr;
    };
    auto growNames = [](std::vector<TWSymbol>& names, int index)
    {
        if (static_cast<int>(names.size()) < index)
            names.resize(static_cast<size_t>(index));
    };

    // The last op position. A pipe back and a published output keep their signals alive up to it.
    const int lastPosition = static_cast<int>(opList.size()) - 1;
    for (int p = 0; p <= lastPosition; ++p)
    {
        const TWProcPtr& proc = opList[static_cast<size_t>(p)];
        CompileOp op;
        op.position = p;
        op.slot = p;
        op.proc = proc;
        op.inputNames.resize(proc->getNumInputs());
        op.outputNames.resize(proc->getNumOutputs());
        ops[proc->getName()] = std::move(op);
    }
    // A pipe joins only when both of its ends are procs of this container and both indexes are at
    // least 1.
    auto joins = [&findOp](const TWPipe& pipe)
    {
        return findOp(pipe.source) != nullptr && findOp(pipe.destination) != nullptr &&
               pipe.outputIndex >= 1 && pipe.inputIndex >= 1;
    };

    // Ops that can run side by side are paired first: the lifetimes below follow where ops run.
    std::vector<CompileOp*> byPosition(opList.size());
    // byPosition[p] is the op at opList position p; pairing reads and writes op slots through it.
    for (const TWProcPtr& proc : opList)
        if (CompileOp* op = findOp(proc))
            byPosition[static_cast<size_t>(op->position)] = op;
    std::vector<std::pair<int, int>> pipePositions;
    for (const auto& pipe : pipes)
        if (joins(*pipe))
            pipePositions.emplace_back(findOp(pipe->source)->position, findOp(pipe->destination)->position);
    pairOps(byPosition, pipePositions);

    for (size_t k = 0; k < publishedInputs.size(); ++k)
    {
        const auto& record = *publishedInputs[k];
        // namedProc is the proc the description named. At a ratio other than 1, the record's own
        // proc is the upsampler, which lies outside the op list.
        CompileOp* op = findOp(record.namedProc);
        if (op == nullptr || record.namedIndex < 1)
        {
            TWDiagnosticPrint() << "TWProcContainer::compile: published input " << record.alias << " of proc "
                                << name << " is not fed by a proc of this container\n";
            continue;
        }
        // A published input lives from slot 0 to the slot where its proc runs. It never gets a
        // lane, as the buffer loop below shows.
        const TWSymbol s = newSignal();
        growNames(op->inputNames, record.namedIndex);
        op->inputNames[static_cast<size_t>(record.namedIndex - 1)] = s;
        CompileSignal& signal = signals[s];
        signal.first = 0;
        signal.last = op->slot;
        signal.publishedInput = static_cast<int>(k + 1);
    }

    std::vector<const TWPipe*> joinedPipes;
    for (const auto& pipe : pipes)
    {
        CompileOp* source = findOp(pipe->source);
        CompileOp* destination = findOp(pipe->destination);
        if (!joins(*pipe))
        {
            TWDiagnosticPrint() << "TWProcContainer::compile: pipe from " << pipe->source->getName() << " to "
                                << pipe->destination->getName() << " leaves container " << name
                                << ", not connected\n";
            continue;
        }
        joinedPipes.push_back(pipe.get());
        growNames(source->outputNames, pipe->outputIndex);
        growNames(destination->inputNames, pipe->inputIndex);
        // Several pipes from one output share a signal: the first names it, and later ones reuse
        // the name and widen its lifetime.
        TWSymbol& outName = source->outputNames[static_cast<size_t>(pipe->outputIndex - 1)];
        if (outName.isNull())
            outName = newSignal();
        const TWSymbol s = outName;
        destination->inputNames[static_cast<size_t>(pipe->inputIndex - 1)] = s;
        CompileSignal& signal = signals[s];
        int first = source->slot;
        int last = destination->slot;
        // A pipe back to an earlier op (or the same one) carries last vector's value: its buffer must
        // stay untouched for the whole op list.
        if (first >= last)
        {
            first = 0;
            last = lastPosition;
            signal.readBack = true;
        }
        // The lifetime is the union of every pipe's range. Example: pipes 1 -> 3 and 1 -> 5 on one
        // output give [1,5]; any pipe back on that output makes it [0, lastPosition].
        if (signal.first == -1)
        {
            signal.first = first;
            signal.last = last;
        }
        else
        {
            signal.first = std::min(signal.first, first);
            signal.last = std::max(signal.last, last);
        }
    }

    // outputSignals[k] names the signal of published output k, or stays null when no proc here
    // feeds it; the wiring below skips a null entry.
    std::vector<TWSymbol> outputSignals(publishedOutputs.size());
    for (size_t k = 0; k < publishedOutputs.size(); ++k)
    {
        const auto& record = *publishedOutputs[k];
        CompileOp* op = findOp(record.namedProc);
        if (op == nullptr || record.namedIndex < 1)
        {
            TWDiagnosticPrint() << "TWProcContainer::compile: published output " << record.alias
                                << " of proc " << name << " does not come from a proc of this container\n";
            continue;
        }
        growNames(op->outputNames, record.namedIndex);
        TWSymbol& outName = op->outputNames[static_cast<size_t>(record.namedIndex - 1)];
        if (outName.isNull())
            outName = newSignal();
        CompileSignal& signal = signals[outName];
        // A published output has to survive to the end of the op list, because it is read after
        // the graph has run, so its last slot is lastPosition.
        if (signal.first == -1)
        {
            signal.first = op->slot;
            signal.last = lastPosition;
        }
        else
        {
            signal.first = std::min(signal.first, op->slot);
            signal.last = std::max(signal.last, lastPosition);
        }
        signal.publishedOutput = static_cast<int>(k + 1);
        outputSignals[k] = outName;
    }

    // Sub-containers are compiled before buffers are assigned here, so their published outputs
    // already have buffers that the loop below can take over.
    for (const TWProcPtr& op : opList)
        if (TWProcContainer* sub = asContainer(op))
            sub->compile();

    std::vector<Lane> lanes;
    for (auto& entry : signals)
    {
        CompileSignal& signal = entry.second;
        if (signal.publishedInput != 0)
        {
            // Never read through: the outer signal reaches the proc by setInput.
            signal.buffer = const_cast<TWSignal*>(getNullInput());
            continue;
        }
        // A signal read back needs a buffer of its own, so not a sub-container's, which is shared
        // inside it.
        if (signal.publishedOutput != 0 && !signal.readBack)
        {
            // Where the named proc already has that output, as a sub-container has after its
            // compile above, the signal takes that buffer instead of a lane.
            const auto& record = *publishedOutputs[static_cast<size_t>(signal.publishedOutput - 1)];
            if (record.namedProc->hasOutput(static_cast<unsigned>(record.namedIndex)))
            {
                signal.buffer = record.namedProc->getOutput(static_cast<unsigned>(record.namedIndex));
                continue;
            }
        }
        // Every other signal goes into a lane whose signals all have disjoint lifetimes.
        assignBuffer(&signal, lanes);
    }
    for (Lane& lane : lanes)
    {
        // One compile buffer per lane. All the lane's signals share it, because none of them is
        // alive while another is.
        TWSignal* buffer = allocCompileBuffer();
        for (CompileSignal* signal : lane)
            signal->buffer = buffer;
    }

    for (const TWProcPtr& proc : opList)
    {
        const CompileOp& op = ops[proc->getName()];
        // Inputs and outputs are resized to the highest index any pipe or publication used. An
        // output no signal names gets the shared null output.
        proc->resizeInputs(static_cast<unsigned>(op.inputNames.size()));
        proc->resizeOutputs(static_cast<unsigned>(op.outputNames.size()));
        for (size_t j = 0; j < op.outputNames.size(); ++j)
        {
            const TWSymbol s = op.outputNames[j];
            TWSignal* buffer = s.isNull() ? getNullOutput() : signals[s].buffer;
            proc->setOutput(static_cast<unsigned>(j + 1), buffer);
        }
    }

    // Pipes are connected only after every output has its buffer, since connectProcs hands the
    // destination the source's current output signal.
    for (const TWPipe* pipe : joinedPipes)
        connectProcs(pipe->source, static_cast<unsigned>(pipe->outputIndex), pipe->destination,
                     static_cast<unsigned>(pipe->inputIndex));

    for (size_t k = 0; k < publishedOutputs.size(); ++k)
    {
        if (outputSignals[k].isNull())
            continue;
        const CompileSignal& signal = signals[outputSignals[k]];
        TWSignal* buffer = signal.buffer;
        const unsigned n = static_cast<unsigned>(k + 1);
        if (ratio == TWRatio(1, 1))
        {
            // Under a parent, a signal read back is copied out into a buffer of the container's own:
            // the parent writes the container's outputs (their masks first), and that must not reach
            // what this graph reads in the next vector.
            const bool isRoot = context == static_cast<TWDSPContext*>(this);
            setOutput(n, signal.readBack && !isRoot ? allocCompileBuffer() : buffer);
        }
        else if (k < outputResamplers.size())
        {
            // Each downsampler reads the signal's buffer and writes a compile buffer of its own,
            // which becomes the container's output n.
            const TWProcPtr& r = outputResamplers[k];
            r->setInput(1, buffer);
            r->setOutput(1, allocCompileBuffer());
            r->setParam(kRatio, static_cast<float>(ratio.numerator));
            r->setup();
            setOutput(n, r->getOutput(1));
        }
    }

    // A pair runs once, at its slot, the earlier of the two first.
    runList.clear();
    // Ops are pushed in position order. A pair is pushed once, when p reaches its slot; the member
    // whose position is not the slot adds nothing.
    for (size_t p = 0; p < opList.size(); ++p)
    {
        const CompileOp* op = byPosition[p];
        if (op == nullptr || op->partner == nullptr)
            runList.push_back({opList[p].get(), nullptr});
        else if (op->slot == op->position)
        {
            const bool partnerFirst = op->partner->position < op->position;
            const CompileOp* first = partnerFirst ? op->partner : op;
            const CompileOp* second = partnerFirst ? op : op->partner;
            runList.push_back({first->proc.get(), second->proc.get()});
        }
    }
    return noErr;
}

// ---------------------------------------------------------------------------------------------------
// Preparing and processing

bool TWProcContainer::canResample(const TWRatio& r)
{
    if (r == TWRatio(1, 1))
        return true;
    // Accepted are 1/1, or a whole ratio n with 2 <= n <= maxResamplingRatio and a single bit set:
    // 4 passes (4 & 3 is 0), while 6 fails (6 & 5 is 4).
    const uint32_t n = r.numerator;
    return r.denominator == 1 && n >= 2 && n <= maxResamplingRatio && (n & (n - 1)) == 0;
}

int TWProcContainer::prepareToProcess()
{
    // Without a context, the outer vector size is 0 and the outer rate is -1.
    int outerVectorSize = 0;
    int outerRate = -1;
    if (context != nullptr)
    {
        outerVectorSize = std::max(context->vectorSize, 0);
        outerRate = context->sampleRate;
    }
    ready.store(false, std::memory_order_release);

    // Example: an outer vector of 64 at 48000 with ratio 2 gives an inner vector of 128 at 96000.
    // A product with a denominator is refused before the ratio itself is checked.
    const TWRatio q = TWRatio(static_cast<uint32_t>(outerVectorSize), 1) * ratio;
    if (q.denominator != 1)
    {
        printErr(fractionalBlockSizeErr);
        return fractionalBlockSizeErr;
    }
    if (!canResample(ratio))
    {
        printErr(inputRateErr);
        return inputRateErr;
    }
    // The inner vector size is capped at INT32_MAX; toI32Sat likewise keeps the inner rate within
    // int.
    const int innerVectorSize = static_cast<int>(std::min<uint32_t>(q.numerator, INT32_MAX));
    const int innerRate = toI32Sat(static_cast<float>(ratio.numerator) * static_cast<float>(outerRate) /
                                   static_cast<float>(ratio.denominator));
    // These set the container's own context fields, which every proc it holds reads in its
    // prepareToProcess.
    setVectorSize(innerVectorSize);
    setSampleRate(innerRate);

    int result = noErr;
    // Stops at the first op that fails; later ops stay unprepared, and ready stays false below.
    for (const TWProcPtr& op : opList)
    {
        result = op->prepareToProcess();
        if (result != noErr)
            break;
    }

    // The container's outputs run at the outer rate and vector size, whatever the inner graph
    // uses. An output whose rate is -1 is left as it is.
    for (unsigned k = 1; k <= getNumOutputs(); ++k)
    {
        TWSignal* out = outputs[k - 1];
        if (out == nullptr || out->rate == -1)
            continue;
        out->setDims(outerVectorSize);
        out->mask = -1;
        out->rate = outerRate;
    }

    if (ratio != TWRatio(1, 1))
    {
        // The resamplers are no ops: prepare them here so that an unconnected input reads the null
        // input and their own buffers are made.
        const size_t n = std::min(inputResamplers.size(), publishedInputs.size());
        for (size_t i = 0; i < n; ++i)
        {
            inputResamplers[i]->prepareToProcess();
            if (TWSignal* out = inputResamplers[i]->getOutput(1))
            {
                out->setDims(innerVectorSize);
                out->rate = innerRate;
            }
        }
        const size_t m = std::min(outputResamplers.size(), publishedOutputs.size());
        for (size_t i = 0; i < m; ++i)
        {
            outputResamplers[i]->prepareToProcess();
            if (TWSignal* out = outputResamplers[i]->getOutput(1))
            {
                out->setDims(outerVectorSize);
                out->rate = outerRate;
            }
        }
    }

    if (result != noErr)
        printErr(result);
    // ready is raised last, with release order, so process() on the audio thread sees the prepared
    // graph before it runs it.
    ready.store(result == noErr, std::memory_order_release);
    return result;
}

void TWProcContainer::countOutputs(TWProc& proc)
{
    for (unsigned j = 1; j <= proc.getNumOutputs(); ++j)
    {
        // Every output slot counts as a signal, and one whose mask the proc set to 0 counts as a
        // constant too. A heading is posted before the first constant.
        stats->signals += 1;
        const TWSignal* out = proc.getOutput(j);
        if (out != nullptr && out->mask == 0)
        {
            // Queued: this is the audio thread.
            if (stats->constants == 0)
                TWDiagnosticLog::post(TWDiagnosticLine() << "constant signals: ----------------------\n");
            TWDiagnosticLog::post(TWDiagnosticLine()
                                  << proc.getName() << " / " << proc.getOutputName(j) << "\n");
            stats->constants += 1;
        }
    }
}

void TWProcContainer::process(int frames)
{
    // Nothing runs until prepareToProcess succeeds; compile lowers ready again.
    if (!ready.load(std::memory_order_acquire) || ratio.numerator == 0)
        return;
    // Never more than the buffers were sized for.
    uint32_t innerFrames = toU32Sat(static_cast<float>(frames) * ratio);
    // Example: 32 outer frames at ratio 2 give 64 inner frames, capped at the inner vector size.
    innerFrames = std::min(innerFrames, static_cast<uint32_t>(std::max(vectorSize, 0)));
    const int n = static_cast<int>(innerFrames);

    // Upsamplers fill the named procs' inputs before any op runs.
    if (ratio != TWRatio(1, 1))
    {
        const size_t count = std::min(inputResamplers.size(), publishedInputs.size());
        for (size_t i = 0; i < count; ++i)
            inputResamplers[i]->process(n);
    }

    for (const Run& run : runList)
    {
        // Masks are reset before every call; both members of a pair get theirs before processPair.
        run.proc->resetOutputMasks();
        if (run.partner == nullptr)
            run.proc->process(n);
        else
        {
            run.partner->resetOutputMasks();
            run.proc->processPair(*run.partner, n);
        }
        if (stats != nullptr)
        {
            countOutputs(*run.proc);
            if (run.partner != nullptr)
                countOutputs(*run.partner);
        }
    }
    // Adds the pool size again on every call, so this figure grows once per vector while stats is
    // set.
    if (stats != nullptr)
        stats->buffers += static_cast<uint32_t>(bufferPool.size());

    // Downsamplers run after the graph, once the published outputs are written.
    if (ratio != TWRatio(1, 1))
    {
        const size_t count = std::min(outputResamplers.size(), publishedOutputs.size());
        for (size_t i = 0; i < count; ++i)
            outputResamplers[i]->process(n);
    }

    // Only the frames this call wrote: past them an inner buffer holds whatever shared it last.
    const size_t numOwnOutputs = outputs.size();
    for (size_t k = 0; k < publishedOutputs.size() && k < numOwnOutputs; ++k)
    {
        TWSignal* destination = outputs[k];
        const TWPublishedOutput& record = *publishedOutputs[k];
        const unsigned index = static_cast<unsigned>(record.procIndex);
        // A publication with no own output, or whose proc has no output at that index, is skipped.
        if (destination == nullptr || !record.proc->hasOutput(index))
            continue;
        const TWSignal* source = record.proc->getOutput(index);
        // A copy happens only where compile gave the container an output separate from the proc's,
        // as for a signal read back under a parent. The copy takes the outer frame count.
        if (source != destination)
            destination->copy(*source, frames);
    }
}

void TWProcContainer::clear()
{
    // Each op's outputs are zeroed and made full, then its state is cleared. A sub-container does
    // the same for its own ops through this override.
    for (const TWProcPtr& op : opList)
        op->clearOutputsAndState();
}

void TWProcContainer::startFresh()
{
    // Works as clear(), but each op runs startFresh in place of clear.
    for (const TWProcPtr& op : opList)
        op->clearOutputsAndState(true);
}

// ---------------------------------------------------------------------------------------------------
// Statistics and dump

void TWProcContainer::setStats(TWDSPStats* record)
{
    // The record is kept even when the graph is not ready, but the op count is added and passed
    // down only for a ready graph.
    stats = record;
    if (!isReady())
        return;
    // Each container adds its own op count, so the total covers every level.
    if (record != nullptr)
        record->ops += static_cast<uint32_t>(opList.size());
    for (const TWProcPtr& op : opList)
        if (TWProcContainer* sub = asContainer(op))
            sub->setStats(record);
}

void TWProcContainer::printStats(const TWDSPStats& record)
{
    TWDiagnosticPrint() << "DSP stats: " << record.ops << " ops, " << record.signals << " signals, "
                        << record.buffers << " buffers, " << record.constants << " constants. \n";
}

void TWProcContainer::dumpGraph(int indent)
{
    const std::string pad = indentText(indent);
    const bool resampling = ratio != TWRatio(1, 1);
    auto dumpResamplers = [&](const char* title, const TWProcList& resamplers)
    {
        TWDiagnosticPrint() << pad << name << " " << title << "\n";
        for (const TWProcPtr& r : resamplers)
        {
            // Resampler signals are printed by address, with null for a missing input or output.
            const void* in = r->getNumInputs() > 0 ? static_cast<const void*>(r->getInput(1)) : nullptr;
            const void* out = r->getNumOutputs() > 0 ? static_cast<const void*>(r->getOutput(1)) : nullptr;
            TWDiagnosticPrint() << pad << "in: (" << in << ") out: (" << out << ")\n";
        }
    };
    if (resampling)
        dumpResamplers("input resamplers: ------------", inputResamplers);
    TWDiagnosticPrint() << pad << "------------------------------\n";
    dumpProc(indent);
    TWDiagnosticPrint() << pad << "null input: (" << static_cast<const void*>(getNullInput()) << ")\n";
    TWDiagnosticPrint() << pad << "null output: (" << static_cast<const void*>(getNullOutput()) << ")\n";
    TWDiagnosticPrint() << pad << "ops list: " << opList.size() << " elements: \n";
    int number = 0;
    // Each op is numbered by its position in opList, and a sub-container dumps its whole graph one
    // level deeper.
    for (const TWProcPtr& op : opList)
    {
        TWDiagnosticPrint() << pad << number++ << ":\n";
        if (TWProcContainer* sub = asContainer(op))
            sub->dumpGraph(indent + 1);
        else
            op->dumpProc(indent + 1);
    }
    if (resampling)
        dumpResamplers("output resamplers: -----------", outputResamplers);
}
