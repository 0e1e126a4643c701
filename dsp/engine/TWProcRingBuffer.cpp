/*
 * Builds a float ring whose length is a power of two, sized from "length" seconds at the context
 * rate. process fills it from "in" on the audio thread, and readToSignal drains it on another
 * thread. resize and readToSignal both hold readerLock, so a read never meets the storage being
 * replaced.
 */
#include "dsp/engine/TWProcRingBuffer.h"

#include "dsp/engine/TWProcFactory.h"
#include "foundation/TWDSPUtils.h"
#include "foundation/TWDiagnosticLog.h"

#include <algorithm>

namespace
{
const TWSymbol kLength("length");
const TWSymbol kMode("mode");
const TWProcRegistration<TWProcRingBuffer> registration("ringbuffer", {"length", "mode"}, {"in"}, {});

// Largest ring: about 6 minutes at 48 kHz.
constexpr int32_t maxRingSamples = 1 << 24;
} // namespace

TWProcRingBuffer::TWProcRingBuffer()
{
    // Mode 2 is nonzero, so by default a read keeps the newest samples.
    setParam(kLength, 0.01f);
    setParam(kMode, 2.0f);
}

int TWProcRingBuffer::resize()
{
    const float sr = static_cast<float>(getContextSampleRate());
    // Seconds to samples: truncated, clamped below at 0 (and to a sane maximum).
    const int32_t k = std::min(std::max(toI32Sat(getParam(kLength) * sr), 0), maxRingSamples);
    // The ring length is rounded to a power of two; for example, 0.01 s at 48 kHz gives k = 480
    // before that rounding.
    const int32_t size = 1 << bitsToContain(static_cast<uint32_t>(k));

    std::lock_guard<std::mutex> lock(readerLock);
    // On failure the ring is still initialised, with one element and no storage, and process and
    // readToSignal both stop when storage.data is null.
    if (storage.setDims(size) == nullptr)
    {
        ring.init(4, 1, nullptr);
        TWDiagnosticPrint() << "TWRingBuffer: allocate failed!\n";
        return memErr;
    }
    ring.init(4, size, storage.data);
    // discard and interleave have the ring's size, and readToSignal caps n by interleave.size, so
    // no read into them can exceed their length.
    if (interleave.setDims(size) == nullptr || discard.setDims(size) == nullptr)
    {
        TWDiagnosticPrint() << "TWRingBuffer: allocate failed!\n";
        return memErr;
    }
    return noErr;
}

void TWProcRingBuffer::process(int frames)
{
    const TWSignal* in = getInput(1);
    takeParamsChanged(); // "length" takes effect at the next prepare, "mode" at each read
    if (storage.data == nullptr || in == nullptr || frames <= 0)
        return;
    // A nonzero mask means one value per frame, capped at the signal's size; mask 0 is a constant,
    // written frames times.
    if (in->mask != 0)
        ring.write(in->data, std::min(frames, static_cast<int>(in->size)));
    else
        ring.writeConstant(in->data[0], frames);
}

int TWProcRingBuffer::readToSignal(TWSignal& destination, unsigned n, unsigned stride, unsigned offset)
{
    std::lock_guard<std::mutex> lock(readerLock);
    // A zero n or stride returns 0 without consuming anything from the ring.
    if (storage.data == nullptr || stride == 0 || n == 0)
        return 0;
    int available = ring.readAvailable();
    if (available == 0)
        return 0;
    n = std::min({n, static_cast<unsigned>(std::max(destination.size, 0)),
                  static_cast<unsigned>(std::max(interleave.size, 0))});
    if (n == 0)
        return 0;
    const int count = static_cast<int>(n);
    const uint32_t mode = toU32Sat(getParam(kMode));

    // With n = 100 and 450 available, one block of 100 is dropped, leaving 350; single samples are
    // then dropped until a non-negative sample follows a negative one, or until only 100 remain.
    if (mode == 0)
    {
        // Whole blocks first, then one sample at a time up to the first rise through zero.
        while (available >= 4 * count)
        {
            ring.read(discard.data, count);
            available = ring.readAvailable();
        }
        bool seenNegative = false;
        // Requiring n + 1 keeps at least n samples, so the final read still gets a full count.
        while (available >= count + 1)
        {
            float sample = 0.0f;
            ring.read(&sample, 1);
            available = ring.readAvailable();
            if (sample < 0.0f)
                seenNegative = true;
            else if (seenNegative)
                break;
        }
    }
    else if (available > count)
    {
        // With 300 available and n = 100, the oldest 200 are dropped.
        ring.read(discard.data, available - count); // keep exactly the newest n
    }

    if (stride == 1)
        return ring.read(destination.data, count);

    const int r = ring.read(interleave.data, count);
    // Only positions offset, offset + stride, and so on are written; the other destination slots
    // keep their old values.
    for (unsigned j = offset; j < n; j += stride)
        destination.data[j] = interleave.data[j];
    return r;
}
