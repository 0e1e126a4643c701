#pragma once

#include "dsp/engine/TWProc.h"
#include "dsp/engine/TWProcInfo.h"

// Sum of two signals, frame by frame.
class TWProcAdd : public TWProc
{
public:
    TWProcAdd() = default;
    ~TWProcAdd() override = default;

    TWProcInfoBase& procInfo() override { return info; }
    void process(int frames) override;
    void clear() override {}

private:
    TWProcInfo<TWProcAdd> info;
};
