#pragma once

#include "dsp/engine/TWProc.h"
#include "dsp/engine/TWProcInfo.h"

// The sum of any number of inputs, added in ascending input order; a full output even when every
// input is constant.
class TWProcSum : public TWProc
{
public:
    TWProcSum() = default;
    ~TWProcSum() override = default;

    TWProcInfoBase& procInfo() override { return info; }
    void process(int frames) override;
    void clear() override {}

private:
    TWProcInfo<TWProcSum> info;
};
