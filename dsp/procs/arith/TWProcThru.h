#pragma once

#include "dsp/engine/TWProc.h"
#include "dsp/engine/TWProcInfo.h"

// Copies its input; a constant input comes out as a full signal.
class TWProcThru : public TWProc
{
public:
    TWProcThru() = default;
    ~TWProcThru() override = default;

    TWProcInfoBase& procInfo() override { return info; }
    void process(int frames) override;
    void clear() override {}

private:
    TWProcInfo<TWProcThru> info;
};
