/*
 * Registers "cubic_distort" and, per frame, moves x toward x(3 - x^2)/2 by the amount "distort",
 * each input read through its mask.
 */
#include "dsp/procs/arith/TWProcCubicDistort.h"

#include "dsp/engine/TWProcFactory.h"

namespace
{
const TWProcRegistration<TWProcCubicDistort> registration("cubic_distort", {}, {"in", "distort"}, {"out"});
} // namespace

void TWProcCubicDistort::process(int frames)
{
    const TWSignal* in = getInput(1);
    const TWSignal* dist = getInput(2);
    float* y = getOutput(1)->data;
    for (int i = 0; i < frames; ++i)
    {
        const float x = in->data[i & in->mask];
        const float d = dist->data[i & dist->mask];
        const float a = x * 0.5f;
        const float sq = x * x;
        const float b = 3.0f - sq;
        const float t = a * b;
        const float e = t - x;
        const float w = e * d;
        // d 0 returns x and d 1 returns t; e.g. x 0.5: a 0.25, b 2.75, t 0.6875, e 0.1875, so d 1
        // gives 0.6875.
        y[i] = x + w;
    }
}
