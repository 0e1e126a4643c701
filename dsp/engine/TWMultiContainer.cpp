/*
 * Makes one container stand for the copies held in TWMultProxy. Building, pipes, publishing,
 * params, inputs and resets go to each copy that is a container, and many methods then act on this
 * container through its bases. Class info and input/output indexes come from the template, copy 1.
 * process runs the first runningCopies() copies and writes each own output as the sum of that
 * output over them, into buffers that compile provides. getProc and getProcMap expose nothing, so
 * procs are reached only inside each copy.
 */
#include "dsp/engine/TWMultiContainer.h"

#include "foundation/TWDiagnosticLog.h"

#include "dsp/engine/TWDescriptionReader.h"
#include "dsp/engine/TWProcFactory.h"

#include <algorithm>
#include <string>

namespace
{
const TWProcRegistration<TWMultiContainer> registration("multicontainer", {}, {"*"}, {"*"});

// Returns the last 4 * level characters of a 45-character bar of 43 spaces and "| ", clamped to
// 0..45: level 0 gives an empty string, level 1 two spaces and "| ", level 12 or more the whole
// bar.
std::string indentText(int level)
{
    static const std::string bar = std::string(43, ' ') + "| ";
    const size_t n = static_cast<size_t>(std::min(45, std::max(0, 4 * level)));
    return bar.substr(bar.size() - n);
}

TWSymbol toSymbol(const juce::String& text) { return TWSymbol(text.toRawUTF8()); }
} // namespace

TWMultiContainer::TWMultiContainer() = default;

// The body runs before the base classes are destroyed, so the copies are released while this
// container is still whole.
TWMultiContainer::~TWMultiContainer() { copies.clear(); }

template <class F>
void TWMultiContainer::forEachCopy(F f)
{
    for (const TWProcPtr& copy : copies)
        if (copy != nullptr && copy->isContainer())
            if (auto* c = dynamic_cast<TWProcContainer*>(copy.get()))
                f(*c);
}

TWProcInfoBase& TWMultiContainer::procInfo()
{
    // With a template, params read or set on this proc act on copy 1's info; without one a message
    // is posted and ownInfo stands in.
    if (hasTemplate())
        return copies[0]->procInfo();
    // Queued: params are read and set on the audio thread.
    TWDiagnosticLog::post(TWDiagnosticLine() << "TWMultiContainer::procInfo(): no template!\n");
    return ownInfo;
}

void TWMultiContainer::setup()
{
    forEachCopyProc([](TWProc& c) { c.setup(); });
    TWProcContainer::setup();
}

int TWMultiContainer::prepareToProcess()
{
    // Copies are prepared in order, and the first copy that does not return noErr ends the loop,
    // leaving later copies unprepared; the value returned is the base's alone.
    for (const TWProcPtr& copy : copies)
    {
        if (copy == nullptr)
            continue;
        if (copy->prepareToProcess() != noErr)
            break;
    }
    return TWProcContainer::prepareToProcess();
}

void TWMultiContainer::process(int frames)
{
    // Only copies 1 .. min(enabled count, copies) run; a copy that is not a container yields null
    // from getCopyAsContainer and is skipped.
    const uint32_t m = runningCopies();
    for (uint32_t i = 0; i < m; ++i)
        if (TWProcContainer* copy = getCopyAsContainer(i))
            copy->process(frames);
    // Output k reads slot k - 1, and a slot with no buffer is left alone. Example: with three
    // copies and two enabled, output 1 becomes copy 1's output 1 plus copy 2's output 1 over the
    // first frames samples.
    const unsigned count = getNumOutputs();
    for (unsigned k = 1; k <= count; ++k)
        if (TWSignal* sum = outputs[k - 1])
            sumCopyOutputs(*sum, k, frames);
}

void TWMultiContainer::clear()
{
    forEachCopy([](TWProcContainer& c) { c.clear(); });
    TWProcContainer::clear();
}

void TWMultiContainer::startFresh()
{
    // clearOutputsAndState zeroes each copy's outputs and resets their masks to -1, then calls the
    // copy's startFresh.
    forEachCopy([](TWProcContainer& c) { c.clearOutputsAndState(true); });
    TWProcContainer::startFresh();
}

void TWMultiContainer::clearInputs()
{
    forEachCopy([](TWProcContainer& c) { c.clearInputs(); });
    TWProc::clearInputs();
}

void TWMultiContainer::clearInput(unsigned n)
{
    forEachCopy([n](TWProcContainer& c) { c.clearInput(n); });
    TWProc::clearInput(n);
}

int TWMultiContainer::setInput(unsigned n, const TWSignal* signal)
{
    // An error on the own slot returns before any copy is given the signal.
    const int code = TWProc::setInput(n, signal);
    if (code != noErr)
        return code;
    return setCopiesInput(n, signal);
}

void TWMultiContainer::setParam(TWSymbol name, float value)
{
    // Every copy gets the value; TWProc::setParam then writes through procInfo, which is the
    // template's info when there is one, and calls raiseParamsChanged for this proc.
    forEachCopyProc([&](TWProc& c) { c.setParam(name, value); });
    TWProc::setParam(name, value);
}

unsigned TWMultiContainer::getInputIndex(TWSymbol alias)
{
    if (hasTemplate())
        return copies[0]->getInputIndex(alias);
    TWDiagnosticPrint() << "TWMultiContainer::procInfo(): no template!\n";
    return 0;
}

unsigned TWMultiContainer::getOutputIndex(TWSymbol alias)
{
    if (hasTemplate())
        return copies[0]->getOutputIndex(alias);
    TWDiagnosticPrint() << "TWMultiContainer::procInfo(): no template!\n";
    return 0;
}

void TWMultiContainer::resizeInputs(unsigned n)
{
    forEachCopyProc([n](TWProc& c) { c.resizeInputs(n); });
    TWProc::resizeInputs(n);
}

void TWMultiContainer::resizeOutputs(unsigned n)
{
    forEachCopyProc([n](TWProc& c) { c.resizeOutputs(n); });
    TWProc::resizeOutputs(n);
}

void TWMultiContainer::setStats(TWDSPStats* record)
{
    const uint32_t m = runningCopies();
    for (uint32_t i = 0; i < m; ++i)
        if (TWProcContainer* copy = getCopyAsContainer(i))
            copy->setStats(record);
}

int TWMultiContainer::compile()
{
    // Each container copy compiles first and its result is not used, so the call returns noErr
    // whatever the copies report.
    forEachCopy([](TWProcContainer& c) { c.compile(); });
    // The sums need buffers of their own; a compile before replaced none, so reuse what it made.
    for (unsigned k = 1; k <= getNumOutputs(); ++k)
        if (!hasOutput(k) || outputs[k - 1] == getNullOutput())
            setOutput(k, allocBuffer());
    return noErr;
}

TWProcPtr TWMultiContainer::newProc(TWSymbol classKey, TWSymbol procName)
{
    // The new proc takes this container as its context and is only named here, not added to any
    // copy; a factory failure prints a message and returns null.
    TWProcPtr proc = factory.create(classKey, static_cast<TWDSPContext*>(this));
    if (proc == nullptr)
    {
        TWDiagnosticPrint() << "TWMultiContainer: newProc: couldn't create!\n";
        return nullptr;
    }
    proc->setName(procName);
    return proc;
}

int TWMultiContainer::addPipe(const TWPath& from, TWSymbol output, const TWPath& to, TWSymbol input)
{
    // Every copy is tried and result keeps only the last copy's code: if copy 1 fails and copy 2
    // succeeds, the call returns noErr.
    int result = noErr;
    forEachCopy([&](TWProcContainer& c) { result = c.addPipe(from, output, to, input); });
    return result;
}

int TWMultiContainer::connectProcs(const TWProcPtr& source, unsigned output, const TWProcPtr& destination,
                                   unsigned input)
{
    // Unlike addPipe, the first copy that returns an error ends the loop and its code is returned,
    // so later copies stay unconnected.
    for (const TWProcPtr& copy : copies)
    {
        auto* c =
            copy != nullptr && copy->isContainer() ? dynamic_cast<TWProcContainer*>(copy.get()) : nullptr;
        if (c == nullptr)
            continue;
        const int code = c->connectProcs(source, output, destination, input);
        if (code != noErr)
            return code;
    }
    return noErr;
}

TWProcPtr TWMultiContainer::getProc(const TWPath& path)
{
    // Procs live only inside the copies, so a lookup by path here prints the path and returns
    // null.
    TWDiagnosticPrint() << "*************** ACK:\tTWMultiContainer::getProc called!\n";
    TWDiagnosticPrint() << "path = " << path << "\n";
    return nullptr;
}

void TWMultiContainer::publishInput(const TWPath& procPath, TWSymbol input, TWSymbol alias)
{
    forEachCopy([&](TWProcContainer& c) { c.publishInput(procPath, input, alias); });
    // growInputs only enlarges, so slots already there are kept.
    if (hasTemplate())
        growInputs(copies[0]->getNumInputs());
}

void TWMultiContainer::publishOutput(const TWPath& procPath, TWSymbol output, TWSymbol alias)
{
    forEachCopy([&](TWProcContainer& c) { c.publishOutput(procPath, output, alias); });
    // resizeOutputs is this class's override, so the copies are resized to the template's count
    // too, along with this proc's own slots, which may shrink.
    if (hasTemplate())
        resizeOutputs(copies[0]->getNumOutputs());
}

int TWMultiContainer::addSignalBuffers(const TWPath& procPath, TWSymbol output, TWSymbol alias, int mode)
{
    for (const TWProcPtr& copy : copies)
    {
        auto* c =
            copy != nullptr && copy->isContainer() ? dynamic_cast<TWProcContainer*>(copy.get()) : nullptr;
        if (c == nullptr)
            continue;
        const int code = c->addSignalBuffers(procPath, output, alias, mode);
        if (code != noErr)
            return code;
    }
    return noErr;
}

TWProcList& TWMultiContainer::gatherSignalBuffers(const TWPath& procPath, TWSymbol alias, TWProcList& list)
{
    forEachCopy([&](TWProcContainer& c) { c.gatherSignalBuffers(procPath, alias, list); });
    return list;
}

TWPublishedParamPtr TWMultiContainer::publishParam(const TWPath& procPath, TWSymbol param, TWSymbol alias)
{
    // The copies' published params are discarded; the caller gets the one made by the base
    // container.
    forEachCopy([&](TWProcContainer& c) { c.publishParam(procPath, param, alias); });
    return TWProcContainer::publishParam(procPath, param, alias);
}

void TWMultiContainer::addParamTarget(const TWPublishedParamPtr& published, const TWPath& procPath,
                                      TWSymbol param)
{
    forEachCopy([&](TWProcContainer& c) { c.addParamTarget(published, procPath, param); });
    TWProcContainer::addParamTarget(published, procPath, param);
}

void TWMultiContainer::setPublishedParam(int index, float value)
{
    // Only the copies take the value, and the base container's version is not called;
    // routeParamFrom and setProcParams below do the same.
    forEachCopy([&](TWProcContainer& c) { c.setPublishedParam(index, value); });
}

void TWMultiContainer::routeParamFrom(const TWPath& procPath, int first, TWSymbol param, float value)
{
    forEachCopy([&](TWProcContainer& c) { c.routeParamFrom(procPath, first, param, value); });
}

void TWMultiContainer::setProcParams(const TWPath& procPath, const juce::XmlElement& element)
{
    forEachCopy([&](TWProcContainer& c) { c.setProcParams(procPath, element); });
}

int TWMultiContainer::buildProc(const juce::XmlElement& element)
{
    // Class and name come from the element's attributes; the same element then supplies each new
    // proc's params and, for a container, its graph.
    const TWSymbol classKey = toSymbol(TWDescriptionReader::attribute(element, "class"));
    const TWSymbol procName = toSymbol(TWDescriptionReader::attribute(element, "name"));
    const TWPath path(procName);
    int result = noErr;
    forEachCopy(
        [&](TWProcContainer& c)
        {
            // A copy whose addProc fails stops there, and result holds the last copy's addProc
            // code; a failed getProc prints a message but leaves result at noErr.
            result = c.addProc(classKey, procName);
            if (result != noErr)
                return;
            c.setProcParams(path, element);
            TWProcPtr proc = c.getProc(path);
            if (proc == nullptr)
            {
                TWDiagnosticPrint() << "TWMultiContainer::buildProc: getProc failed for new proc!\n";
                return;
            }
            proc->setup();
            if (proc->isContainer())
                if (auto* sub = dynamic_cast<TWProcContainer*>(proc.get()))
                    sub->buildGraph(element);
        });
    return result;
}

void TWMultiContainer::dumpGraph(int indent)
{
    // Prints a rule, this proc's slots through dumpProc and a header, then each copy numbered from
    // 1: container copies dump their graphs one level deeper, and other copies print an empty
    // line.
    const std::string pad = indentText(indent);
    TWDiagnosticPrint() << pad << std::string(30, '-') << "\n";
    dumpProc(indent);
    TWDiagnosticPrint() << pad << name << " (multicontainer " << static_cast<const void*>(this) << ")\n";
    for (size_t i = 0; i < copies.size(); ++i)
    {
        TWDiagnosticPrint() << pad << std::string(26, '-') << " \n";
        TWDiagnosticPrint() << pad << " copy " << (i + 1) << ": ";
        if (auto* c = dynamic_cast<TWProcContainer*>(copies[i].get()))
            c->dumpGraph(indent + 1);
        else
            TWDiagnosticPrint() << "\n";
    }
}
