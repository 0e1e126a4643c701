#pragma once

#include "dsp/engine/TWProc.h"
#include "dsp/engine/TWProcInfo.h"

// One-zero, one-pole high-pass that removes the constant part of a signal: the difference of
// successive inputs fed back through a pole at R = cos(2 pi f / sr), just inside the unit circle.
class TWProcDCBlocker : public TWProc
{
public:
    TWProcDCBlocker();
    ~TWProcDCBlocker() override = default;

    TWProcInfoBase& procInfo() override { return info; }
    // Computes R for the prepared sample rate and prints it (the audio thread never prints).
    int resize() override;
    void process(int frames) override;
    void clear() override;

    // Recomputes R from "f" and the sample rate.
    void doParams();

    double getR() const { return R; }

private:
    TWProcInfo<TWProcDCBlocker> info;
    double R = 0.0;
    float x1 = 0.0f;
    float y1 = 0.0f;
};
