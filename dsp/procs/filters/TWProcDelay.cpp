/*
 * Runs a variable delay through a ring addressed with a mask. resize sizes the ring to "length"
 * seconds at the context sample rate. process writes each input sample, then reads the one lying
 * the delay input's seconds behind.
 */
#include "dsp/procs/filters/TWProcDelay.h"

#include "dsp/engine/TWProcFactory.h"
#include "foundation/TWDSPUtils.h"

namespace
{
const TWSymbol kLength("length");
const TWSymbol kOrder("order");
const TWProcRegistration<TWProcDelay> registration("delay", {"length", "order"}, {"in", "delay"}, {"out"});

// TWSignal holds at most 2^30 floats; a longer ring is refused rather than sized wrongly.
constexpr uint32_t maxRingSamples = 1u << 30;
} // namespace

TWProcDelay::TWProcDelay()
{
    setParam(kLength, 1.0f);
    setParam(kOrder, 0.0f);
}

TWProcDelay::~TWProcDelay() = default;

int TWProcDelay::resize()
{
    const float sr = context != nullptr ? static_cast<float>(context->sampleRate) : -1.0f;
    // Without a context sr is -1, so the product is negative and the saturating conversion gives
    // 0.
    const uint32_t n = toU32Sat(getParam(kLength) * sr);
    if (n > maxRingSamples || ring.setDims(static_cast<int>(n)) == nullptr)
    {
        ring.setDims(-1); // no storage: the proc then outputs silence
        mask = 0;
        return memErr;
    }
    // The mask needs ring.size to be a power of two, as setDims provides for every ring here.
    mask = static_cast<uint32_t>(ring.size) - 1u;
    return noErr;
}

void TWProcDelay::process(int frames)
{
    TWSignal* out = getOutput(1);
    float* y = out->data;
    float* r = ring.data;
    if (r == nullptr)
    {
        // Only element 0 is written and the mask set to 0, so readers see a constant zero for the
        // whole vector.
        y[0] = 0.0f;
        out->mask = 0;
        return;
    }
    const TWSignal* in = getInput(1);
    const TWSignal* delay = getInput(2);
    const float* x = in->data;
    const float* d = delay->data;
    const int32_t xm = in->mask;
    const int32_t dm = delay->mask;
    const float sr = context != nullptr ? static_cast<float>(context->sampleRate) : -1.0f;
    uint32_t w = writeIndex;
    for (int i = 0; i < frames; ++i)
    {
        w &= mask;
        // The write comes before the read, so a delay of 0 samples returns the current input.
        // Delays of a ring length or more wrap modulo the ring size.
        r[w] = x[i & xm];
        // Truncation equals floor here: every negative product gives 0 either way.
        const uint32_t h = toU32Sat(sr * d[i & dm]);
        y[i] = r[(w - h) & mask];
        ++w;
    }
    writeIndex = w;
}

void TWProcDelay::clear()
{
    ring.clear();
    // The contents are zeroed but the size and mask stay, so the next block needs no resize.
    writeIndex = 0;
}
