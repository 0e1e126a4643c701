#pragma once

#include "dsp/engine/TWProc.h"
#include "dsp/engine/TWProcInfo.h"

// The input limited frame by frame to the signals "min" and "max"; always a full output.
class TWProcClampSignal : public TWProc
{
public:
    TWProcClampSignal() = default;
    ~TWProcClampSignal() override = default;

    TWProcInfoBase& procInfo() override { return info; }
    void process(int frames) override;
    void clear() override {}

private:
    TWProcInfo<TWProcClampSignal> info;
};
