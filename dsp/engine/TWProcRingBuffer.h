#pragma once

#include "dsp/engine/TWProc.h"
#include "dsp/engine/TWProcInfo.h"
#include "foundation/TWElementRing.h"
#include "foundation/TWSignal.h"

#include <mutex>

// The tap of a published monitor signal: copies each vector of its input "in" into a lock-free ring
// on the audio thread; readToSignal empties the ring into a signal on the reading thread. Params:
// "length" (seconds of ring), "mode" (0: start at an upward zero crossing, else the newest samples).
class TWProcRingBuffer : public TWProc
{
public:
    TWProcRingBuffer();

    TWProcInfoBase& procInfo() override { return info; }
    // Sizes and empties the ring for "length" seconds at the context's rate.
    int resize() override;
    void process(int frames) override;
    void clear() override {}

    // Moves up to n samples from the ring into destination (stride > 1: only the positions offset,
    // offset + stride, ...); returns the number of samples taken. Never on the audio thread.
    int readToSignal(TWSignal& destination, unsigned n, unsigned stride, unsigned offset);

    int getRingSize() const { return ring.getElementCount(); }

private:
    TWProcInfo<TWProcRingBuffer> info;
    TWSignal storage;
    TWSignal discard;
    TWSignal interleave;
    TWElementRing ring;
    // Held while the ring is re-made and while it is read, never by process(): a read on the message
    // thread cannot meet a prepare that frees the storage.
    std::mutex readerLock;
};
