#pragma once

#include "dsp/engine/TWProc.h"
#include "dsp/engine/TWProcInfo.h"

// in1 / in2 with IEEE results (a zero divisor gives an infinity or a NaN), in groups of four
// frames; two constant inputs give a constant output.
class TWProcDivide : public TWProc
{
public:
    TWProcDivide() = default;
    ~TWProcDivide() override = default;

    TWProcInfoBase& procInfo() override { return info; }
    void process(int frames) override;
    void clear() override {}

private:
    TWProcInfo<TWProcDivide> info;
};
