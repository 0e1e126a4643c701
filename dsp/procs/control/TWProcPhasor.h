#pragma once

#include "dsp/engine/TWProc.h"

// "phasor": a ramp from 0 to 1 once per period of "frequency" on "out", the period on "period".
class TWProcPhasor : public TWProc
{
public:
    TWProcInfoBase& procInfo() override { return info; }
    void process(int frames) override;
    void clear() override { phase = 0.0f; }

private:
    TWProcInfo<TWProcPhasor> info;
    float phase = 0.0f;
};
