#include "dsp/procs/filters/TWProcSVF.h"

#include "dsp/engine/TWProcFactory.h"
#include "foundation/TWDSPUtils.h"

#include <cmath>

namespace
{
const TWProcRegistration<TWProcSVF> registration("svf", {}, {"in", "frequency", "q", "mix"}, {"out"});
} // namespace

void TWProcSVF::clear()
{
    low = 0.0f;
    band = 0.0f;
}

void TWProcSVF::process(int frames)
{
    const TWSignal* in = getInput(1);
    const TWSignal* fs = getInput(2);
    const TWSignal* qs = getInput(3);
    const TWSignal* ms = getInput(4);
    float* out = getOutput(1)->data;
    const float halfRate = static_cast<float>(getContextSampleRate()) * 0.5f;

    float L = low;
    float B = band;
    for (int i = 0; i < frames; ++i)
    {
        const float f = fs->data[i & fs->mask];
        const float q = qs->data[i & qs->mask];
        const float x = in->data[i & in->mask];
        const float m = ms->data[i & ms->mask];

        // A NaN frequency counts as the upper limit.
        const float fe = f < 1.0f ? 1.0f : (f < halfRate ? f : halfRate);
        const float d = fe * pi * getContextInvSampleRate() * 0.25f;
        const float k = 2.0f * (d - 0.15f * ((d * d) * d));
        // Negative damping (q above 1) would grow without bound.
        float r = 1.0f - q;
        if (!(r > 0.0f))
            r = 0.0f;

        float H = 0.0f;
        for (int pass = 0; pass < 4; ++pass)
        {
            L = L + k * B;
            H = x - L - r * B;
            B = B + k * H;
        }
        const float S = m > 0.0f ? B : (m < 0.0f ? L : 0.0f);
        out[i] = -H + (S + H) * std::fabs(m);
    }
    low = L;
    band = B;
}
