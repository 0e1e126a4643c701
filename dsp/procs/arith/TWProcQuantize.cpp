#include "dsp/procs/arith/TWProcQuantize.h"

#include "dsp/engine/TWProcFactory.h"

#include <cmath>

namespace
{
const TWSymbol onName("on");

const TWProcRegistration<TWProcQuantize> registration("quantize", {"on"}, {"in"}, {"out"});
} // namespace

TWProcQuantize::TWProcQuantize() { setParam(onName, 1.0f); }

void TWProcQuantize::process(int frames)
{
    const float on = getParam(onName);
    const TWSignal* in = getInput(1);
    const float* x = in->data;
    const int32_t m = in->mask;
    float* y = getOutput(1)->data;
    if (on != 0.0f)
    {
        // trunc stands for the int round trip: the same within the int range, defined beyond it
        // (NaN and infinities pass); + 0 turns -0 into +0 as the round trip does.
        for (int i = 0; i < frames; ++i)
        {
            const float q = x[i & m] * 12.0f;
            const float n = std::trunc(q) + 0.0f;
            y[i] = n / 12.0f;
        }
        return;
    }
    for (int i = 0; i < frames; ++i)
        y[i] = x[i & m];
}
