/*
 * Delays its input by one vector of the context. resize sizes a ring from the vector size. Each
 * process call first writes all its frames into the ring, then reads back one vector behind where
 * the call began. writeIndex carries over between calls, and clear zeroes it along with the ring.
 * Until a resize succeeds, length stays 0 and the output is silence.
 */
#include "dsp/procs/filters/TWProcOneVectorDelay.h"

#include "dsp/engine/TWProcFactory.h"
#include "foundation/TWDiagnosticLog.h"

namespace
{
const TWProcRegistration<TWProcOneVectorDelay> registration("one_vector_delay", {}, {"in"}, {"out"});
} // namespace

TWProcOneVectorDelay::TWProcOneVectorDelay() = default;

TWProcOneVectorDelay::~TWProcOneVectorDelay() = default;

int TWProcOneVectorDelay::resize()
{
    const int32_t vectorSize = context != nullptr ? context->vectorSize : 0;
    if (vectorSize <= 0)
    {
        length = 0;
        TWDiagnosticPrint() << "TWProcOneVectorDelay::resize: bad context!\n";
        return noErr;
    }
    // Example: a vector of 64 gives a length of 128 and asks for a ring of 129. The mask then
    // comes from the size the ring actually got.
    length = 2u * static_cast<uint32_t>(vectorSize);
    TWDiagnosticPrint() << "TWProcOneVectorDelay::resize: " << length << "samples.\n";
    if (ring.setDims(static_cast<int>(length + 1u)) == nullptr)
    {
        mLengthMask = 0;
        return memErr;
    }
    mLengthMask = static_cast<uint32_t>(ring.size) - 1u;
    TWDiagnosticPrint() << "mLengthMask: " << mLengthMask << "\n";
    return noErr;
}

void TWProcOneVectorDelay::process(int frames)
{
    // No params: the ring was sized at prepare, so nothing here allocates.
    takeParamsChanged();
    TWSignal* out = getOutput(1);
    out->mask = -1;
    if (frames <= 0)
        return;
    float* y = out->data;
    float* r = ring.data;
    if (r == nullptr || mLengthMask == 0 || length == 0)
    {
        for (int i = 0; i < frames; ++i)
            y[i] = 0.0f;
        return;
    }

    // The whole call's input goes in first, so an output that shares the input's buffer is safe.
    const TWSignal* in = getInput(1);
    const float* x = in->data;
    const int32_t xm = in->mask;
    const uint32_t start = writeIndex;
    uint32_t w = start;
    for (int i = 0; i < frames; ++i)
    {
        w &= mLengthMask;
        r[w] = x[i & xm];
        ++w;
    }
    writeIndex = w;

    // back is the vector size. With a vector of 64 and start 300, output i reads slot (236 + i) &
    // mask, which the previous call wrote.
    const uint32_t back = length / 2u;
    for (int i = 0; i < frames; ++i)
        y[i] = r[(start + static_cast<uint32_t>(i) - back) & mLengthMask];
}

void TWProcOneVectorDelay::clear()
{
    ring.clear();
    writeIndex = 0;
}
