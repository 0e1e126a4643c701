#pragma once

#include "dsp/engine/TWProc.h"
#include "dsp/engine/TWProcInfo.h"
#include "dsp/procs/filters/TWHalfBandFilter.h"
#include "foundation/TWRatio.h"

#include <array>

// Lowers the rate of "in" by "ratio" (1, 2, 4, 8 or 16): one half-band stage per halving, each
// passing on every second result. "order" and "steep" choose the stages' common design. A
// resampling container puts one on each published output.
class TWProcDownsample : public TWProc
{
public:
    static constexpr int numStages = 4;

    TWProcDownsample();

    TWProcInfoBase& procInfo() override { return info; }
    // Adopts "ratio" as 1/r.
    void setup() override;
    // frames is the count of input samples; one output per r of them, then silence up to frames.
    void process(int frames) override;
    // The stages keep their state; only a param change restarts them.
    void clear() override {}

    const TWRatio& getRatio() const { return ratio; }
    const TWHalfBandFilter& getStage(int k) const { return stages[static_cast<size_t>(k)]; }

private:
    TWProcInfo<TWProcDownsample> info;
    TWRatio ratio{1, 1};
    std::array<TWHalfBandFilter, numStages> stages;
};
