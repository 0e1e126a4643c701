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
    const uint32_t copies = std::min(toU32Sat(getParam(kCopies)), TWMultProxy::maxCopies);
    if (procMap.count(procName) != 0)
    {
        TWDiagnosticPrint() << "TWProcMultiple: addProc: name " << procName << " already in use!\n";
        return nameInUseErr;
    }
    TWProcPtr first = TWProcContainer::newProc(classKey, procName.withFinalNumber(1));
    if (first == nullptr)
    {
        TWDiagnosticPrint() << "TWProcMultiple: addProc: couldn't make proc!\n";
        return newProcErr;
    }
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
    const bool inRange = proxy != nullptr && n >= 1 && n <= proxy->getNumCopies();
    if (rest.empty())
        return inRange ? proxy->getCopy(n - 1) : found;
    if (!found->isContainer())
    {
        TWDiagnosticPrint() << "ack, head proc in name is not container!\n";
        return nullptr;
    }
    TWProcContainer* copy = nullptr;
    if (proxy != nullptr)
        copy = proxy->getCopyAsContainer(inRange ? n - 1 : 0);
    else
        copy = dynamic_cast<TWProcContainer*>(found.get());
    return copy != nullptr ? copy->getProc(rest) : nullptr;
}

void TWProcMultiple::process(int frames)
{
    if (takeParamsChanged())
        applyEnable();
    TWProcContainer::process(frames);
}

void TWProcMultiple::applyEnable()
{
    const uint32_t enable = toU32Sat(getParam(kEnable));
    for (const TWProcPtr& proc : procList)
        if (auto* proxy = dynamic_cast<TWMultProxy*>(proc.get()))
            proxy->setEnabledCopies(enable);
}
