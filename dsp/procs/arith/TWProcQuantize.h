#pragma once

#include "dsp/engine/TWProc.h"
#include "dsp/engine/TWProcInfo.h"

// While "on" is non-zero, the input truncated toward zero to whole twelfths; otherwise a copy.
class TWProcQuantize : public TWProc
{
public:
    TWProcQuantize();
    ~TWProcQuantize() override = default;

    TWProcInfoBase& procInfo() override { return info; }
    void process(int frames) override;
    void clear() override {}

private:
    TWProcInfo<TWProcQuantize> info;
};
