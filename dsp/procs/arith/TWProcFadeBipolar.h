#pragma once

#include "dsp/engine/TWProc.h"
#include "dsp/engine/TWProcInfo.h"

// Three-way crossfade: mix 0 gives in2, positive mix moves toward in3, negative toward in1.
class TWProcFadeBipolar : public TWProc
{
public:
    TWProcFadeBipolar() = default;
    ~TWProcFadeBipolar() override = default;

    TWProcInfoBase& procInfo() override { return info; }
    void process(int frames) override;
    void clear() override {}

private:
    TWProcInfo<TWProcFadeBipolar> info;
};
