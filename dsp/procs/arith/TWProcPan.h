#pragma once

#include "dsp/engine/TWProc.h"
#include "dsp/engine/TWProcInfo.h"

// Linear (not constant-power) panner: pan -1 sends everything to out_l, 1 to out_r.
class TWProcPan : public TWProc
{
public:
    TWProcPan() = default;
    ~TWProcPan() override = default;

    TWProcInfoBase& procInfo() override { return info; }
    void process(int frames) override;
    void clear() override {}

private:
    TWProcInfo<TWProcPan> info;
};
