#pragma once

#include "dsp/engine/TWProc.h"
#include "dsp/engine/TWProcInfo.h"

// m1 x m2 + a1, the product rounded before the add, in groups of four frames. A constant zero
// multiplier passes a1 through untouched; three constant inputs give a constant output.
class TWProcMultiplyAdd : public TWProc
{
public:
    TWProcMultiplyAdd() = default;
    ~TWProcMultiplyAdd() override = default;

    TWProcInfoBase& procInfo() override { return info; }
    void process(int frames) override;
    void clear() override {}

private:
    TWProcInfo<TWProcMultiplyAdd> info;
};
