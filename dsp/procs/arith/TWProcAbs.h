#pragma once

#include "dsp/engine/TWProc.h"
#include "dsp/engine/TWProcInfo.h"

// |trunc(in)|: the fraction is dropped before the magnitude is taken (-2.7 gives 2).
class TWProcAbs : public TWProc
{
public:
    TWProcAbs() = default;
    ~TWProcAbs() override = default;

    TWProcInfoBase& procInfo() override { return info; }
    void process(int frames) override;
    void clear() override {}

private:
    TWProcInfo<TWProcAbs> info;
};
