#pragma once

#include "dsp/engine/TWProc.h"
#include "dsp/engine/TWProcInfo.h"
#include "foundation/TWSignal.h"

#include <cstdint>

// Outputs its input one vector (the context's vector size) later, through a ring of twice the vector
// size plus one, rounded up to a power of two.
class TWProcOneVectorDelay : public TWProc
{
public:
    TWProcOneVectorDelay();
    ~TWProcOneVectorDelay() override;

    TWProcInfoBase& procInfo() override { return info; }
    // Sizes the ring from the context's vector size and says what it did; memErr when it cannot.
    int resize() override;
    void process(int frames) override;
    void clear() override;

private:
    TWProcInfo<TWProcOneVectorDelay> info;
    TWSignal ring;
    uint32_t length = 0; // twice the vector size the ring was sized for; 0 while unsized
    uint32_t writeIndex = 0;
    uint32_t mLengthMask = 127; // the default 128-sample ring until the first resize
};
