#pragma once

#include "dsp/engine/TWProc.h"

// "rms": a one-pole mean of the squared input, output as its square root; smoothing from "time".
class TWProcRMS : public TWProc
{
public:
    TWProcRMS();

    TWProcInfoBase& procInfo() override { return info; }
    void process(int frames) override;
    // Level to 0; the coefficient stays.
    void clear() override { y = 0.0f; }

    float getCoefficient() const { return k; }

private:
    void doParams();

    TWProcInfo<TWProcRMS> info;
    float k = 0.0f; // weight of the previous mean square
    float y = 0.0f; // running mean square
};
