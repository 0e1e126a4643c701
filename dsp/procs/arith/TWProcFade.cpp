#include "dsp/procs/arith/TWProcFade.h"

#include "dsp/engine/TWProcFactory.h"

namespace
{
const TWProcRegistration<TWProcFade> registration("fade", {}, {"in1", "in2", "mix"}, {"out"});
} // namespace

// The difference is formed first: mix 0 gives in1 exactly, mix 1 gives in2 only up to rounding.
void TWProcFade::process(int frames)
{
    const TWSignal* a = getInput(1);
    const TWSignal* b = getInput(2);
    const TWSignal* mix = getInput(3);
    float* y = getOutput(1)->data;
    for (int i = 0; i < frames; ++i)
    {
        const float x1 = a->data[i & a->mask];
        const float x2 = b->data[i & b->mask];
        const float m = mix->data[i & mix->mask];
        const float d = x2 - x1;
        const float q = d * m;
        y[i] = x1 + q;
    }
}
