#pragma once

#include "dsp/engine/TWProc.h"
#include "dsp/engine/TWProcInfo.h"

#include <cstdint>

// Raises the rate of "in" by "ratio" with a zero-order hold: each input sample is repeated ratio
// times. Only 1 and the powers of two up to 16 are held; setup refuses any other ratio with a
// message, and the proc then puts out silence. A resampling container puts one on each published
// input.
class TWProcUpsample : public TWProc
{
public:
    static constexpr uint32_t maxRatio = 16;

    TWProcUpsample() = default;

    TWProcInfoBase& procInfo() override { return info; }
    // Adopts "ratio"; prints a message and refuses one it cannot hold.
    void setup() override;
    // frames is the count of output samples.
    void process(int frames) override;
    void clear() override {}

    uint32_t getShift() const { return shift; }
    bool isRefused() const { return refused; }

private:
    TWProcInfo<TWProcUpsample> info;
    uint32_t shift = 0;
    bool refused = false;
};
