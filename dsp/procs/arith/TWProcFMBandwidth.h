#pragma once

#include "dsp/engine/TWProc.h"
#include "dsp/engine/TWProcInfo.h"

// Frequency-modulation bandwidth estimate c + m (i + ln(i + 1)), in double precision per frame.
class TWProcFMBandwidth : public TWProc
{
public:
    TWProcFMBandwidth() = default;
    ~TWProcFMBandwidth() override = default;

    TWProcInfoBase& procInfo() override { return info; }
    void process(int frames) override;
    void clear() override {}

private:
    TWProcInfo<TWProcFMBandwidth> info;
};
