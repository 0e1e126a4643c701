#pragma once

#include "dsp/engine/TWProc.h"
#include "dsp/engine/TWProcInfo.h"
#include "foundation/TWSignal.h"

#include <cstdint>

// Schroeder allpass section: a whole-sample delay line with feedback gain g around it and
// feedforward gain -g past it, (z^-D - g) / (1 - g z^-D). The ring is a power of two addressed
// through a mask; it is sized only when the graph is prepared, never while processing.
class TWProcAllpass : public TWProc
{
public:
    TWProcAllpass();
    ~TWProcAllpass() override = default;

    TWProcInfoBase& procInfo() override { return info; }
    int resize() override;
    void process(int frames) override;
    void clear() override;

    uint32_t getDelayLength() const { return delayLength; }
    uint32_t getMask() const { return mask; }
    int32_t getBufferSize() const { return buffer.size; }

private:
    // Delay in whole samples for the current "time" and sample rate.
    uint32_t delayForTime();

    TWProcInfo<TWProcAllpass> info;
    TWSignal buffer;
    uint32_t writeIndex = 0;
    uint32_t mask = 0;
    uint32_t delayLength = 0;
    float gain = 0.5f;
    bool ringReady = false; // false until resize has sized the ring; the proc then outputs silence
};
