#include "dsp/procs/control/TWProcNoise.h"

#include "dsp/engine/TWProcFactory.h"
#include "foundation/TWDSPUtils.h"

namespace
{
const TWSymbol kGain("gain");
const TWProcRegistration<TWProcNoise> registration("noise", {"gain"}, {}, {"out"});
} // namespace

void TWProcNoise::process(int frames)
{
    TWSignal* out = getOutput(1);
    out->mask = -1;
    const float g = getParam(kGain);
    float* y = out->data;
    // One draw per sample, also with a gain of 0, so every user of the sequence sees the same order.
    for (int i = 0; i < frames; ++i)
        y[i] = randBipolar() * g;
}
