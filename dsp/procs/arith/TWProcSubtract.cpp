#include "dsp/procs/arith/TWProcSubtract.h"

#include "dsp/engine/TWProcFactory.h"

namespace
{
const TWProcRegistration<TWProcSubtract> registration("subtract", {}, {"in1", "in2"}, {"out"});
} // namespace

// Every frame is written and the mask left full, also when both inputs are constant.
void TWProcSubtract::process(int frames)
{
    const TWSignal* a = getInput(1);
    const TWSignal* b = getInput(2);
    float* y = getOutput(1)->data;
    const float* ad = a->data;
    const float* bd = b->data;
    const int32_t am = a->mask;
    const int32_t bm = b->mask;
    for (int i = 0; i < frames; ++i)
        y[i] = ad[i & am] - bd[i & bm];
}
