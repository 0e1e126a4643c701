#pragma once

#include "dsp/engine/TWProc.h"

#include <cstdint>

// "debug": a probe for graph authors. About once per second of audio it prints one line about its
// input on standard output and, with "verbose" set, the whole block, through the diagnostic log (it runs
// on the audio thread). It has no outputs.
class TWProcDebug : public TWProc
{
public:
    TWProcInfoBase& procInfo() override { return info; }
    void process(int frames) override;
    // The frame counter survives a clear.
    void clear() override {}
    // The count starts again, as in a new probe.
    void startFresh() override { counter = 0; }

private:
    void doParams();
    void printBlock(const TWSignal* in, int frames) const;

    TWProcInfo<TWProcDebug> info;
    bool verbose = false;
    uint32_t counter = 0; // frames since the last line, plus the remainder above one second
};
