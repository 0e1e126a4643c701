#include "dsp/procs/control/TWProcPhasor.h"

#include "dsp/engine/TWProcFactory.h"

namespace
{
// "mode" and "reset" are accepted for descriptions that set them; the ramp does not use them.
const TWProcRegistration<TWProcPhasor> registration("phasor", {"mode"}, {"frequency", "reset"},
                                                    {"out", "period"});
} // namespace

void TWProcPhasor::process(int frames)
{
    const TWSignal* in = getInput(1);
    TWSignal* outSignal = getOutput(1);
    TWSignal* periodSignal = getOutput(2);
    const float sr = static_cast<float>(getContextSampleRate());
    const float invSr = getContextInvSampleRate();
    const float half = sr * 0.5f;
    const float* x = in->data;
    const int32_t mask = in->mask;
    float* out = outSignal->data;
    float* period = periodSignal->data;

    for (int i = 0; i < frames; ++i)
    {
        float f = x[i & mask];
        // Bounded from above only; NaN becomes the bound too.
        if (!(f < half))
            f = half;
        phase = invSr * f + phase;
        if (phase > 1.0f)
            phase = phase - 1.0f;
        if (phase < 0.0f)
            phase = phase + 1.0f;
        out[i] = phase;
        period[i] = 1.0f / f;
    }
}
