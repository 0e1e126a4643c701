#include "dsp/procs/arith/TWProcDxDt.h"

#include "dsp/engine/TWProcFactory.h"

namespace
{
const TWProcRegistration<TWProcDxDt> registration("dxdt", {}, {"in"}, {"out"});
} // namespace

// The difference of two scaled samples, not the rate times the difference: the rounding differs.
void TWProcDxDt::process(int frames)
{
    const TWSignal* in = getInput(1);
    float* y = getOutput(1)->data;
    const float sr = static_cast<float>(getContextSampleRate());
    const float* x = in->data;
    const int32_t m = in->mask;
    float prev = previous;
    for (int i = 0; i < frames; ++i)
    {
        const float p = sr * x[i & m];
        y[i] = p - prev;
        prev = p;
    }
    previous = prev;
}
