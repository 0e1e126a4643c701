#pragma once

#include "dsp/engine/TWProcContainer.h"
#include "dsp/engine/TWProcInfo.h"

#include <map>

class TWMultProxy;

// A container whose every child exists in "copies" copies: each proc added to it is replaced by a
// multi-copy wrapper ("multiproc" or "multicontainer") whose copy 1 is the proc the description
// named. The first "enable" copies run. A path may address one copy by number (voice#2/osc).
class TWProcMultiple : public TWProcContainer
{
public:
    TWProcMultiple();
    ~TWProcMultiple() override;

    TWProcInfoBase& procInfo() override { return info; }
    void process(int frames) override;
    using TWProcContainer::addProc;
    int addProc(TWSymbol classKey, TWSymbol procName) override;
    TWProcPtr getProc(const TWPath& path) override;
    // Resolves the head as getProc does: a numbered child reaches that copy (or, below a copied
    // container, that copy's graph); no number or "#*" reaches every copy, and a number past the copies
    // the wrapper itself or, with a longer path, copy 1. Other heads route as in any container.
    void routeParamFrom(const TWPath& procPath, int first, TWSymbol param, float value) override;

    // Sets the number of running copies of every wrapper from "enable".
    void applyEnable();

private:
    // A child's wrapper as routing needs it, found once when the child is added: routing runs on the
    // host's audio thread, where a cast through the type information costs as much as the route.
    struct Wrapper
    {
        TWProc* proc;
        TWMultProxy* copies;
        TWProcContainer* container; // null for a plain proc's wrapper
    };

    TWProcInfo<TWProcMultiple> info;
    std::map<TWSymbol, Wrapper> wrappers;
};
