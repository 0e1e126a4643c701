#pragma once

#include "dsp/engine/TWProc.h"
#include "dsp/engine/TWProcInfo.h"
#include "foundation/TWSignal.h"

#include <cstdint>

// A self-contained delay line: each frame writes "in" into a power-of-two ring of "length" seconds and
// then reads it "delay" seconds back (whole samples; a delay of 0 passes the input through).
class TWProcDelay : public TWProc
{
public:
    TWProcDelay();
    ~TWProcDelay() override;

    TWProcInfoBase& procInfo() override { return info; }
    // Sizes the ring from "length" and the context's rate; memErr when no ring can hold it.
    int resize() override;
    void process(int frames) override;
    void clear() override;

private:
    TWProcInfo<TWProcDelay> info;
    TWSignal ring;
    uint32_t writeIndex = 0;
    uint32_t mask = 127; // the default 128-sample ring until the first resize
};
