/*
 * Registers "pan" and splits each frame into a right share g x, with g = (pan + 1) / 2, and a left
 * share x - g x.
 */
#include "dsp/procs/arith/TWProcPan.h"

#include "dsp/engine/TWProcFactory.h"

namespace
{
const TWProcRegistration<TWProcPan> registration("pan", {}, {"in", "pan"}, {"out_l", "out_r"});
} // namespace

void TWProcPan::process(int frames)
{
    takeParamsChanged(); // no params: nothing to recompute
    const TWSignal* in = getInput(1);
    const TWSignal* pan = getInput(2);
    float* left = getOutput(1)->data;
    float* right = getOutput(2)->data;
    for (int i = 0; i < frames; ++i)
    {
        const float x = in->data[i & in->mask];
        const float p = pan->data[i & pan->mask];
        const float h = p * 0.5f;
        const float g = h + 0.5f;
        const float r = g * x;
        // Left is the remainder, so left + right gives x up to rounding; e.g. pan 0.5, x 1: g
        // 0.75, right 0.75, left 0.25. Pan beyond ±1 gives one negative side.
        left[i] = x - r;
        right[i] = r;
    }
}
