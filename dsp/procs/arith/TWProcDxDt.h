#pragma once

#include "dsp/engine/TWProc.h"
#include "dsp/engine/TWProcInfo.h"

// Time derivative in input units per second: sr x[i] - sr x[i - 1], the previous scaled sample
// carried over from block to block.
class TWProcDxDt : public TWProc
{
public:
    TWProcDxDt() = default;
    ~TWProcDxDt() override = default;

    TWProcInfoBase& procInfo() override { return info; }
    void process(int frames) override;
    void clear() override { previous = 0.0f; }

private:
    TWProcInfo<TWProcDxDt> info;
    float previous = 0.0f; // sample rate times the last input sample processed
};
