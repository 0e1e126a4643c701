/*
 * Holds procs as multi-copy wrappers. addProc makes a first instance as the template, wraps it in
 * a proxy given "copies" copies, and records the wrapper together with its proxy and container
 * views under the bare name. getProc and routeParamFrom resolve a path head carrying a final
 * number n either to copy n, counted from 1, or to the wrapper itself. After a params change,
 * process applies "enable" to every proxy before running the contained procs.
 */
#include "dsp/procs/control/TWProcMultiple.h"

#include "dsp/engine/TWMultProxy.h"
#include "dsp/engine/TWProcFactory.h"
#include "foundation/TWDSPUtils.h"
#include "foundation/TWDiagnosticLog.h"

#include <algorithm>

namespace
{
const TWSymbol kCopies("copies");
const TWSymbol kEnable("enable");
const TWSymbol kRatio("ratio");
const TWSymbol kMultiProc("multiproc");
const TWSymbol kMultiContainer("multicontainer");

const TWProcRegistration<TWProcMultiple> registration("multiple", {"copies", "enable", "ratio"}, {"*"},
                                                      {"*"});
} // namespace

TWProcMultiple::TWProcMultiple()
{
    setParam(kCopies, 1.0f);
    setParam(kEnable, 1.0f);
    setParam(kRatio, 1.0f);
}

TWProcMultiple::~TWProcMultiple() = default;

int TWProcMultiple::addProc(TWSymbol classKey, TWSymbol procName)
{
    // The copy count is read once, when the proc is added, and capped at the proxy's limit.
    const uint32_t copies = std::min(toU32Sat(getParam(kCopies)), TWMultProxy::maxCopies);
    if (procMap.count(procName) != 0)
    {
        TWDiagnosticPrint() << "TWProcMultiple: addProc: name " << procName << " already in use!\n";
        return nameInUseErr;
    }
    // The template is made under the name numbered 1, as the first copy.
    TWProcPtr first = TWProcContainer::newProc(classKey, procName.withFinalNumber(1));
    if (first == nullptr)
    {
        TWDiagnosticPrint() << "TWProcMultiple: addProc: couldn't make proc!\n";
        return newProcErr;
    }
    // A container template gets a container wrapper, so that paths can descend into the copies.
    TWProcPtr wrapper =
        TWProcContainer::newProc(first->isContainer() ? kMultiContainer : kMultiProc, procName);
    auto* proxy = dynamic_cast<TWMultProxy*>(wrapper.get());
    if (proxy == nullptr)
    {
        TWDiagnosticPrint() << "TWProcMultiple: addProc: couldn't make proc!\n";
        return newProcErr;
    }
    proxy->setTemplate(first);
    proxy->setCopies(copies);
    // The proxy and container views are cached, so that routeParamFrom finds them without casting
    // the wrapper.
    wrappers[procName] = {wrapper.get(), proxy,
                          wrapper->isContainer() ? dynamic_cast<TWProcContainer*>(wrapper.get()) : nullptr};
    // Keyed by the bare name; lookups strip the number with withFinalNumber(0).
    procMap[procName] = wrapper;
    procList.push_back(wrapper);
    return noErr;
}

TWProcPtr TWProcMultiple::getProc(const TWPath& path)
{
    if (path.empty())
        return nullptr;
    const TWSymbol head = path.head();
    const uint32_t n = static_cast<uint16_t>(head.getNumber());
    const TWPath rest = path.tail();
    auto it = procMap.find(head.withFinalNumber(0));
    if (it == procMap.end())
        return nullptr;
    const TWProcPtr& found = it->second;
    // Only wrappers have copies (a monitor tap in the list is a plain proc), and a wrapper's own copy
    // set bounds the copy number.
    auto* proxy = dynamic_cast<TWMultProxy*>(found.get());
    // n counts from 1; an n outside 1..copies selects the wrapper itself.
    const bool inRange = proxy != nullptr && n >= 1 && n <= proxy->getNumCopies();
    if (rest.empty())
        return inRange ? proxy->getCopy(n - 1) : found;
    if (!found->isContainer())
    {
        TWDiagnosticPrint() << "ack, head proc in name is not container!\n";
        return nullptr;
    }
    TWProcContainer* copy = nullptr;
    // Without an n in range, the path descends into the first copy.
    if (proxy != nullptr)
        copy = proxy->getCopyAsContainer(inRange ? n - 1 : 0);
    else
        copy = dynamic_cast<TWProcContainer*>(found.get());
    return copy != nullptr ? copy->getProc(rest) : nullptr;
}

// Runs where hosts set params (their audio thread too): no allocation, no lock, reports queued.
void TWProcMultiple::routeParamFrom(const TWPath& procPath, int first, TWSymbol param, float value)
{
    // The path holds nothing more for a wrapper to claim, so the base container routes it.
    if (first >= procPath.size())
    {
        TWProcContainer::routeParamFrom(procPath, first, param, value);
        return;
    }
    const TWSymbol head = procPath[first];
    auto it = wrappers.find(head.withFinalNumber(0));
    if (it == wrappers.end())
    {
        // The head is not a wrapper name, so base routing applies.
        TWProcContainer::routeParamFrom(procPath, first, param, value);
        return;
    }
    const Wrapper& wrapper = it->second;
    const uint32_t n = static_cast<uint16_t>(head.getNumber());
    const bool oneCopy = n >= 1 && n <= wrapper.copies->getNumCopies();
    if (first + 1 == procPath.size())
    {
        // The param is for the head proc itself: the one copy when n is in range, and otherwise
        // the wrapper.
        if (oneCopy)
            wrapper.copies->getCopy(n - 1)->setParam(param, value);
        else
            wrapper.proc->setParam(param, value);
        return;
    }
    if (wrapper.container == nullptr)
    {
        TWDiagnosticLog::post(TWDiagnosticLine() << "ack, head proc in param address is not container!\n");
        return;
    }
    // Without a number, or with "#*", the wrapper hands the rest to every copy.
    TWProcContainer* target = wrapper.container;
    // One copy when n is in range; any other number except 0 and -1 falls to the first copy.
    if (oneCopy || (n != 0 && head.getNumber() != -1))
        target = dynamic_cast<TWProcContainer*>(wrapper.copies->getCopy(oneCopy ? n - 1 : 0).get());
    if (target != nullptr)
        target->routeParamFrom(procPath, first + 1, param, value);
}

void TWProcMultiple::process(int frames)
{
    // enable is reapplied only after a params change, before the contained procs run.
    if (takeParamsChanged())
        applyEnable();
    TWProcContainer::process(frames);
}

void TWProcMultiple::applyEnable()
{
    // Every proxy in the list gets the same enable count; plain procs are skipped.
    const uint32_t enable = toU32Sat(getParam(kEnable));
    for (const TWProcPtr& proc : procList)
        if (auto* proxy = dynamic_cast<TWMultProxy*>(proc.get()))
            proxy->setEnabledCopies(enable);
}
