#pragma once

#include "dsp/engine/TWProcContainer.h"
#include "dsp/engine/TWProcInfo.h"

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

    // Sets the number of running copies of every wrapper from "enable".
    void applyEnable();

private:
    TWProcInfo<TWProcMultiple> info;
};
