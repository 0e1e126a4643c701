#include "dsp/procs/arith/TWProcFMBandwidth.h"

#include "dsp/engine/TWProcFactory.h"

#include <cmath>

namespace
{
const TWProcRegistration<TWProcFMBandwidth> registration("fm_bandwidth", {}, {"c", "m", "i"}, {"out"});
} // namespace

// i = -1 takes the log of 0: the IEEE infinity (or NaN) is the result, as for any math primitive.
void TWProcFMBandwidth::process(int frames)
{
    const TWSignal* c = getInput(1);
    const TWSignal* m = getInput(2);
    const TWSignal* idx = getInput(3);
    float* y = getOutput(1)->data;
    for (int n = 0; n < frames; ++n)
    {
        const float vc = c->data[n & c->mask];
        const float vm = m->data[n & m->mask];
        const float vi = idx->data[n & idx->mask];
        const float a = vi + 1.0f;
        const double l = std::log(static_cast<double>(a));
        const double r = static_cast<double>(vc) + static_cast<double>(vm) * (static_cast<double>(vi) + l);
        y[n] = static_cast<float>(r);
    }
}
