#include "dsp/procs/arith/TWProcAbs.h"

#include "dsp/engine/TWProcFactory.h"

#include <cmath>

namespace
{
const TWProcRegistration<TWProcAbs> registration("abs", {}, {"in"}, {"out"});
} // namespace

// |trunc(x)| equals the magnitude of x truncated to an int wherever that fits, and stays defined
// beyond: huge values keep their magnitude, infinities give +inf and NaN stays NaN.
void TWProcAbs::process(int frames)
{
    const TWSignal* in = getInput(1);
    float* y = getOutput(1)->data;
    const float* x = in->data;
    const int32_t m = in->mask;
    for (int i = 0; i < frames; ++i)
        y[i] = std::fabs(std::trunc(x[i & m]));
}
