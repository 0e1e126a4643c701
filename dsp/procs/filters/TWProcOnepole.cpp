#include "dsp/procs/filters/TWProcOnepole.h"

#include "dsp/engine/TWProcFactory.h"

namespace
{
const TWSymbol timeName("time");
const TWSymbol frequencyName("frequency");
const TWSymbol gainName("gain");

const TWProcRegistration<TWProcOnepole> registration("onepole", {"time", "frequency", "gain"}, {"in"},
                                                     {"out"});
} // namespace

TWProcOnepole::TWProcOnepole()
{
    setParam(timeName, 0.01f);
    setParam(frequencyName, 1.0f / getParam(timeName));
    setParam(gainName, 1.0f);
}

void TWProcOnepole::doParams()
{
    const float time = getParam(timeName);
    const float f = getParam(frequencyName);
    const float inv = getContextInvSampleRate();
    const float period = 1.0f / f;
    const float t = (period < time) ? period : time;
    gain = getParam(gainName);
    float kk = 0.16f / t;
    kk = kk * 6.2831855f;
    kk = kk * inv;
    // Above 1 the filter overshoots and from 2 on it diverges (a high "frequency" at a low host
    // rate); a NaN param passes the input straight through.
    if (!(kk == kk))
        kk = 1.0f;
    else if (kk < 0.0f)
        kk = 0.0f;
    else if (kk > 1.0f)
        kk = 1.0f;
    k = kk;
}

void TWProcOnepole::process(int frames)
{
    if (takeParamsChanged())
        doParams();

    const TWSignal* in = getInput(1);
    TWSignal* out = getOutput(1);
    const float* x = in->data;
    const int32_t xm = in->mask;
    float* o = out->data;
    const float kk = k;
    const float g = gain;
    float s = y;
    for (int i = 0; i < frames; ++i)
    {
        s = (x[i & xm] - s) * kk + s;
        o[i] = s * g;
    }
    y = s;
}
