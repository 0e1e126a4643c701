#pragma once

#include "dsp/engine/TWProc.h"
#include "dsp/engine/TWProcInfo.h"

// Crossfade by "distort" from the input toward the soft clip 1.5x - 0.5x^3, unclamped.
class TWProcCubicDistort : public TWProc
{
public:
    TWProcCubicDistort() = default;
    ~TWProcCubicDistort() override = default;

    TWProcInfoBase& procInfo() override { return info; }
    void process(int frames) override;
    void clear() override {}

private:
    TWProcInfo<TWProcCubicDistort> info;
};
