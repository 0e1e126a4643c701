#pragma once

#include "dsp/engine/TWProc.h"

// "sine_osc": a sine of amplitude 1 at "frequency", made from a triangle-folded phase shaped by
// t - t^3, faded out between 0.3 and 0.5 times the sample rate.
class TWProcSineOsc : public TWProc
{
public:
    TWProcInfoBase& procInfo() override { return info; }
    void process(int frames) override;
    void clear() override { phase = 0.0f; }

private:
    TWProcInfo<TWProcSineOsc> info;
    float phase = 0.0f;
    const float foldBound = 0.57735026f;  // 1/sqrt(3): where t - t^3 has its extremes
    const float phasePeriod = 2.3094010f; // 4/sqrt(3): one cycle of the folded phase
    const float outputScale = 2.5980761f; // 3 sqrt(3) / 2: brings the extremes to +-1
};
