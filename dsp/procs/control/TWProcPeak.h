#pragma once

#include "dsp/engine/TWProc.h"

// "peak": follows the signed input's maxima, jumping up to any input above the level and otherwise
// decaying exponentially with the time constant "time" (seconds).
class TWProcPeak : public TWProc
{
public:
    TWProcPeak();

    TWProcInfoBase& procInfo() override { return info; }
    void process(int frames) override;
    // Level to 0 and a fresh coefficient.
    void clear() override;

    float getCoefficient() const { return k; }

private:
    void doParams();

    TWProcInfo<TWProcPeak> info;
    float y = 0.0f;
    float k = 0.0f; // fraction of the level lost per sample
};
