#include "dsp/procs/arith/TWProcMultiply.h"

#include "dsp/engine/TWProcFactory.h"

namespace
{
const TWProcRegistration<TWProcMultiply> registration("multiply", {}, {"in1", "in2"}, {"out"});
} // namespace

// Every frame is written and the mask left full, also when both inputs are constant.
void TWProcMultiply::process(int frames)
{
    const TWSignal* a = getInput(1);
    const TWSignal* b = getInput(2);
    float* y = getOutput(1)->data;
    const float* ad = a->data;
    const float* bd = b->data;
    const int32_t am = a->mask;
    const int32_t bm = b->mask;
    // Plain loops for the common mask pairs, which the compiler vectorises.
    if (am == -1 && bm == -1)
    {
        for (int i = 0; i < frames; ++i)
            y[i] = ad[i] * bd[i];
        return;
    }
    if (am == -1 && bm == 0)
    {
        const float b0 = bd[0];
        for (int i = 0; i < frames; ++i)
            y[i] = ad[i] * b0;
        return;
    }
    for (int i = 0; i < frames; ++i)
        y[i] = ad[i & am] * bd[i & bm];
}
