#pragma once

#include "dsp/engine/TWProc.h"
#include "dsp/engine/TWProcInfo.h"

// The four-lane 2^x approximation of "exponent" as a full signal. "base" is declared so that
// descriptions may connect it, but does not enter the result.
class TWProcPow : public TWProc
{
public:
    TWProcPow() = default;
    ~TWProcPow() override = default;

    TWProcInfoBase& procInfo() override { return info; }
    void process(int frames) override;
    void clear() override {}

private:
    TWProcInfo<TWProcPow> info;
};
