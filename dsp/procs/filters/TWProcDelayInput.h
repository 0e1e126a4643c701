#pragma once

#include "dsp/engine/TWProc.h"
#include "dsp/engine/TWProcInfo.h"
#include "foundation/TWSignal.h"

#include <cstdint>

// The write side of a named delay line: records its input into a power-of-two ring of "length"
// seconds. Read taps ("delay_output") find the line by name in the same container and read the ring
// directly, which lets a graph close a feedback loop without a cycle of pipes.
class TWProcDelayInput : public TWProc
{
public:
    TWProcDelayInput();
    ~TWProcDelayInput() override;

    TWProcInfoBase& procInfo() override { return info; }
    // Sizes the ring from "length" and the context's rate; memErr when no ring can hold it.
    int resize() override;
    void process(int frames) override;
    void clear() override;

    // What a tap reads: the ring's samples (null when it has none) and its size less one.
    const float* getRingData() const { return ring.data; }
    uint32_t getRingMask() const { return ring.size > 0 ? static_cast<uint32_t>(ring.size) - 1u : 0u; }

private:
    TWProcInfo<TWProcDelayInput> info;
    TWSignal ring;
    uint32_t writeIndex = 0;
    uint32_t mask = 127; // the default 128-sample ring until the first resize
};
