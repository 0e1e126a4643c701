#include "dsp/procs/filters/TWProcVactrol.h"

#include "dsp/engine/TWProcFactory.h"

#include <cmath>

namespace
{
const TWSymbol kDecay("decay");

const TWProcRegistration<TWProcVactrol> registration("vactrol", {"decay"}, {"in"}, {"out"});

// One-pole coefficient for a time constant of t seconds (0.16 / t, as the cell's curves were fitted).
float coefficient(float s, float t) { return std::sin(s * ((0.16f / t) * 6.2831855f)); }
} // namespace

TWProcVactrol::TWProcVactrol() { setParam(kDecay, 1.0f); }

void TWProcVactrol::doParams()
{
    float decay = getParam(kDecay);
    // Below 0 the fall times reach zero or turn negative: an infinite or unstable coefficient.
    if (!(decay > 0.0f))
        decay = 0.0f;
    const float s = getContextInvSampleRate();
    rise = coefficient(s, decay * 0.0001f + 0.0001f);
    fastFall = coefficient(s, decay * 0.01f + 0.0005f);
    slowFall = coefficient(s, decay + 0.05f);
    kneeLevel = 0.5f;
    kneeSlope = 2.0f;
}

void TWProcVactrol::process(int frames)
{
    if (takeParamsChanged())
        doParams();

    const TWSignal* in = getInput(1);
    float* out = getOutput(1)->data;
    float state = y;
    for (int i = 0; i < frames; ++i)
    {
        const float d = in->data[i & in->mask] - state;
        float g;
        if (d < 0.0f)
        {
            const float k = (kneeLevel - state) * kneeSlope;
            const float b = k < 0.0f ? 0.0f : (k < 1.0f ? k : 1.0f);
            g = (1.0f - b) * fastFall + b * slowFall;
        }
        else
        {
            g = rise;
        }
        state = state + g * d;
        out[i] = state;
    }
    y = state;
}
