#include "dsp/procs/arith/TWProcClamp.h"

#include "dsp/engine/TWProcFactory.h"

namespace
{
const TWSymbol minName("min");
const TWSymbol maxName("max");

const TWProcRegistration<TWProcClamp> registration("clamp", {"min", "max"}, {"in"}, {"out"});

// Strict comparisons in this order: lo above hi gives lo below lo and hi otherwise; NaN x stays NaN.
inline float clampValue(float x, float lo, float hi) { return x < lo ? lo : (hi < x ? hi : x); }
} // namespace

void TWProcClamp::process(int frames)
{
    const float lo = getParam(minName);
    const float hi = getParam(maxName);
    const TWSignal* in = getInput(1);
    TWSignal* out = getOutput(1);
    if (in->mask == 0)
    {
        out->mask = 0;
        out->data[0] = clampValue(in->data[0], lo, hi);
        return;
    }
    out->mask = -1;
    const float* x = in->data;
    float* y = out->data;
    for (int i = 0; i < frames; ++i)
        y[i] = clampValue(x[i], lo, hi);
}
