/*
 * Keeps a set of copies of one proc. Copy 0 is the template; the others are made through the
 * template's own container, using its class and numbered versions of its name. Copies are created
 * disabled. setEnabledCopies chooses how many of them, counted from the first, are enabled, and
 * sumCopyOutputs mixes one output over the first runningCopies() copies. setCopiesInput connects
 * one signal to the same input of every copy.
 */
#include "dsp/engine/TWMultProxy.h"

#include "dsp/engine/TWProcContainer.h"
#include "foundation/TWDiagnosticLog.h"

#include <algorithm>

// Starts with one empty slot, so setTemplate always has copy 0 to fill.
TWMultProxy::TWMultProxy() : copies(1) {}

TWMultProxy::~TWMultProxy() = default;

void TWMultProxy::setTemplate(const TWProcPtr& proc)
{
    if (copies.empty())
        copies.resize(1);
    copies[0] = proc;
}

void TWMultProxy::setCopies(uint32_t n)
{
    if (!hasTemplate())
        return;
    if (n < 1)
        n = 1; // the template is never given up: copy 1 is what every forwarded call reads
    const uint32_t old = getNumCopies();
    if (n == old)
        return;
    copies.resize(n);
    if (enabledCount > n)
        enabledCount = n;
    // Shrinking only drops the trailing copies; new procs are made only when the set grows.
    if (n < old)
        return;

    const TWProcPtr& first = copies[0];
    const TWSymbol classKey = first->procInfo().getClassName();
    auto* home = dynamic_cast<TWProcContainer*>(first->getContext());
    for (uint32_t j = old + 1; j <= n; ++j)
    {
        if (j > 1000)
            TWDiagnosticPrint() << "TWMultProxy::setCopies: something very bad happened!\n";
        TWProcPtr copy;
        if (home != nullptr)
            copy = home->newProc(classKey, first->getName().withFinalNumber(static_cast<int>(j)));
        if (copy != nullptr)
            copy->setEnabled(false);
        copies[j - 1] = copy;
    }
    // A copy that could not be made ends the set there, so that every copy is a proc.
    for (uint32_t j = 1; j < copies.size(); ++j)
    {
        if (copies[j] == nullptr)
        {
            copies.resize(j);
            break;
        }
    }
    if (enabledCount > copies.size())
        enabledCount = static_cast<uint32_t>(copies.size());
}

void TWMultProxy::sumCopyOutputs(TWSignal& sum, unsigned k, int frames) const
{
    // n is clamped to the range 0 to sum.size, so a negative or too large frame count cannot write
    // past sum.
    const int n = std::min(std::max(frames, 0), sum.size);
    std::fill_n(sum.data, n, 0.0f);
    sum.mask = -1;
    const uint32_t m = runningCopies();
    for (uint32_t i = 0; i < m; ++i)
        if (copies[i] != nullptr && copies[i]->hasOutput(k))
            sum.add(*copies[i]->getOutput(k), n);
}

void TWMultProxy::setEnabledCopies(uint32_t n)
{
    for (const TWProcPtr& copy : copies)
    {
        if (copy == nullptr)
            continue;
        // Every copy is disabled and cleared first, so afterwards exactly the first m copies are
        // enabled, each starting from a cleared state.
        copy->setEnabled(false);
        copy->clear();
    }
    const uint32_t m = n < copies.size() ? n : static_cast<uint32_t>(copies.size());
    for (uint32_t i = 0; i < m; ++i)
        if (copies[i] != nullptr)
            copies[i]->setEnabled(true);
    enabledCount = m;
}

int TWMultProxy::setCopiesInput(unsigned n, const TWSignal* signal)
{
    for (const TWProcPtr& copy : copies)
    {
        if (copy == nullptr)
            continue;
        const int c = copy->setInput(n, signal);
        // Stops at the first copy that fails: copies before it already have the new signal, and
        // those after it keep the old one.
        if (c != noErr)
            return c;
    }
    return noErr;
}

TWProcContainer* TWMultProxy::getCopyAsContainer(uint32_t i) const
{
    const TWProcPtr& copy = getCopy(i);
    if (copy == nullptr || !copy->isContainer())
    {
        TWDiagnosticPrint() << "TWMultProxy::getCopyAsContainer: error, copy is not container!\n";
        return nullptr;
    }
    return dynamic_cast<TWProcContainer*>(copy.get());
}

const TWProcPtr& TWMultProxy::getCopy(uint32_t i) const
{
    // An out-of-range index gets a reference to this static null pointer, so a reference can be
    // returned for any index.
    static const TWProcPtr none;
    return i < copies.size() ? copies[i] : none;
}
