/*
 * First-order low-pass with an output gain. doParams turns "time" and "frequency" into the step
 * fraction k, using the shorter of time and 1 / frequency. process and processPair recompute k
 * only after a param change, and each carries its state y over between calls. processPair runs two
 * instances in one loop, each with its own input, output, k, gain and state.
 */
#include "dsp/procs/filters/TWProcOnepole.h"

#include "dsp/engine/TWProcFactory.h"

#include <typeinfo>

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
    // With the default time of 0.01 the frequency is 100, so by default neither param is the
    // shorter.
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
    // Example: t 0.01 at 48000 Hz gives 0.16 / 0.01 = 16, times 2π = 100.53, times 1/48000 =
    // 0.0021.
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

bool TWProcOnepole::canPairWith(const TWProc& other) const { return typeid(other) == typeid(TWProcOnepole); }

void TWProcOnepole::processPair(TWProc& otherProc, int frames)
{
    // The static_cast depends on canPairWith having matched this exact class by typeid.
    auto& other = static_cast<TWProcOnepole&>(otherProc);
    if (takeParamsChanged())
        doParams();
    if (other.takeParamsChanged())
        other.doParams();

    const TWSignal* inA = getInput(1);
    const TWSignal* inB = other.getInput(1);
    const float* xa = inA->data;
    const float* xb = inB->data;
    const int32_t ma = inA->mask;
    const int32_t mb = inB->mask;
    float* oa = getOutput(1)->data;
    float* ob = other.getOutput(1)->data;
    // Locals keep the loop off the members. The states are written back once, after the loop.
    const float ka = k, kb = other.k;
    const float ga = gain, gb = other.gain;
    float sa = y, sb = other.y;
    // The two recursions are independent: each one's latency hides the other's.
    for (int i = 0; i < frames; ++i)
    {
        sa = step(sa, xa[i & ma], ka);
        sb = step(sb, xb[i & mb], kb);
        oa[i] = sa * ga;
        ob[i] = sb * gb;
    }
    y = sa;
    other.y = sb;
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
        s = step(s, x[i & xm], kk);
        o[i] = s * g;
    }
    y = s;
}
