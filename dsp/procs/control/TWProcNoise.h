#pragma once

#include "dsp/engine/TWProc.h"

// "noise": white noise, uniform in [-gain, gain), drawn from the library's shared random sequence.
class TWProcNoise : public TWProc
{
public:
    TWProcInfoBase& procInfo() override { return info; }
    void process(int frames) override;
    // The shared sequence is never reseeded.
    void clear() override {}

private:
    TWProcInfo<TWProcNoise> info;
};
