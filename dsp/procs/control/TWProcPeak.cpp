/*
 * Keeps a peak level y that jumps to any higher input sample and otherwise loses the fraction k of
 * itself each sample; doParams derives k from "time", and clear resets y and recomputes k.
 */
#include "dsp/procs/control/TWProcPeak.h"

#include "dsp/engine/TWProcFactory.h"
#include "foundation/TWDSPUtils.h"

namespace
{
const TWSymbol kTime("time");
const TWProcRegistration<TWProcPeak> registration("peak", {"time"}, {"in"}, {"out"});
} // namespace

TWProcPeak::TWProcPeak() { setParam(kTime, 0.25f); }

void TWProcPeak::doParams()
{
    takeParamsChanged();
    // k = 2π / (sampleRate · time): 0.25 s at 48000 Hz gives 6.2832 / 12000, about 0.000524 of the
    // level lost per sample.
    k = (twoPi * getContextInvSampleRate()) / getParam(kTime);
}

void TWProcPeak::process(int frames)
{
    if (getParamsChanged())
        doParams();
    const TWSignal* in = getInput(1);
    TWSignal* out = getOutput(1);
    const float* x = in->data;
    const int32_t mask = in->mask;
    float* o = out->data;
    for (int i = 0; i < frames; ++i)
    {
        const float v = x[i & mask];
        if (v > y)
            y = v;
        else
            y = y - y * k;
        o[i] = y;
    }
}

void TWProcPeak::clear()
{
    y = 0.0f;
    doParams();
}
