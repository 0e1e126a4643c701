#include "dsp/procs/filters/TWProcSVF.h"

#include "dsp/engine/TWProcFactory.h"
#include "dsp/procs/filters/TWSVFCore.h"

namespace
{
// Damping of q -1: critical damping, stable at every cutoff up to half the sample rate.
constexpr float maxDamping = 2.0f;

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

        const float k = svfTuning(f, 1.0f, halfRate, getContextInvSampleRate());
        // Damping is held where the four passes stay stable: below 0 (q above 1) the output grows
        // without bound, and above about 2.2 (q below -1.2) it diverges near half the sample rate.
        float r = 1.0f - q;
        if (!(r > 0.0f))
            r = 0.0f;
        else if (r > maxDamping)
            r = maxDamping;

        float H = 0.0f;
        for (int pass = 0; pass < 4; ++pass)
        {
            L = L + k * B;
            H = x - L - r * B;
            B = B + k * H;
        }
        out[i] = svfMix(H, B, L, m);
    }
    low = L;
    band = B;
}
