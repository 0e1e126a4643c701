/*
 * Registers "clamp_signal" and limits each frame of "in" to the matching frames of "min" and
 * "max", reading a constant input through its mask.
 */
#include "dsp/procs/arith/TWProcClampSignal.h"

#include "dsp/engine/TWProcFactory.h"

namespace
{
const TWProcRegistration<TWProcClampSignal> registration("clamp_signal", {}, {"in", "min", "max"}, {"out"});
} // namespace

void TWProcClampSignal::process(int frames)
{
    const TWSignal* in = getInput(1);
    const TWSignal* lo = getInput(2);
    const TWSignal* hi = getInput(3);
    TWSignal* out = getOutput(1);
    // Every frame is written, so the output is marked full even when all three inputs are
    // constant.
    out->mask = -1;
    float* y = out->data;
    for (int i = 0; i < frames; ++i)
    {
        const float x = in->data[i & in->mask];
        const float l = lo->data[i & lo->mask];
        const float h = hi->data[i & hi->mask];
        // A NaN x fails both tests and passes through; if min exceeds max, max wins above min,
        // e.g. x 5, l 3, h 1 gives 1.
        y[i] = x < l ? l : (h < x ? h : x);
    }
}
