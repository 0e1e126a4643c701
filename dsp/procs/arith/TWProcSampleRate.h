#pragma once

#include "dsp/engine/TWProc.h"
#include "dsp/engine/TWProcInfo.h"

// The context's sample rate and its stored reciprocal as two constant signals.
class TWProcSampleRate : public TWProc
{
public:
    TWProcSampleRate() = default;
    ~TWProcSampleRate() override = default;

    TWProcInfoBase& procInfo() override { return info; }
    void process(int frames) override;
    void clear() override {}

private:
    TWProcInfo<TWProcSampleRate> info;
};
