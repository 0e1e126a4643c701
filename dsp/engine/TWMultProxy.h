#pragma once

#include "dsp/engine/TWProc.h"

#include <cstdint>
#include <vector>

class TWProcContainer;

// The copy set of a multi-copy proc or container: copy 1 (element 0) is the template, the others
// are fresh procs of its class made in the template's container, named with the template's name and
// their copy number. The first "enabled count" copies run.
class TWMultProxy
{
public:
    // Copy numbers must fit a symbol's number, whose -1 means "every copy".
    static constexpr uint32_t maxCopies = 32767;

    TWMultProxy();
    virtual ~TWMultProxy();

    void setTemplate(const TWProcPtr& proc);
    // Makes the copies 2 .. n (disabled) or releases those beyond n. The template always stays (n
    // below 1 counts as 1), and the enabled count never exceeds the copies.
    void setCopies(uint32_t n);
    // Disables and clears every copy, then enables copies 1 .. min(n, copies).
    void setEnabledCopies(uint32_t n);
    // Copy i (0-based) as a container; null with a message when it is not one.
    TWProcContainer* getCopyAsContainer(uint32_t i) const;
    uint32_t getNumCopies() const { return static_cast<uint32_t>(copies.size()); }
    uint32_t getEnabledCount() const { return enabledCount; }
    // Copy i (0-based), null beyond the copies.
    const TWProcPtr& getCopy(uint32_t i) const;
    bool hasTemplate() const { return !copies.empty() && copies[0] != nullptr; }

protected:
    // Calls f(copy) for every copy there is, in order.
    template <class F>
    void forEachCopyProc(F f)
    {
        for (const TWProcPtr& copy : copies)
            if (copy != nullptr)
                f(*copy);
    }
    // Gives input n of every copy the signal; a copy's error ends it and is returned.
    int setCopiesInput(unsigned n, const TWSignal* signal);

    // sum := output k of the running copies, added, over the first frames only: past them sum keeps
    // what it held, so a sum read through a pipe back after a short vector carries its own earlier
    // samples there, never what another signal left in a copy's buffer.
    void sumCopyOutputs(TWSignal& sum, unsigned k, int frames) const;

    // How many copies process runs.
    uint32_t runningCopies() const
    {
        return enabledCount < copies.size() ? enabledCount : static_cast<uint32_t>(copies.size());
    }

    std::vector<TWProcPtr> copies;
    uint32_t enabledCount = 1;
};
