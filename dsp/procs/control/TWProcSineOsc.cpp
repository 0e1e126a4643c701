#include "dsp/procs/control/TWProcSineOsc.h"

#include "dsp/engine/TWProcFactory.h"

#include <algorithm>
#include <cmath>

namespace
{
// "gain" and "phase" are accepted for descriptions that set them; the oscillator does not use them.
const TWProcRegistration<TWProcSineOsc> registration("sine_osc", {"gain"}, {"frequency", "phase"}, {"out"});
} // namespace

void TWProcSineOsc::process(int frames)
{
    const TWSignal* in = getInput(1);
    TWSignal* outSignal = getOutput(1);
    const float sr = static_cast<float>(getContextSampleRate());
    const float invSr = getContextInvSampleRate();
    const float lo = sr * -0.5f;
    const float hi = sr * 0.5f;
    const float knee = sr * 0.3f;
    const float negKnee = sr * -0.3f;
    const float slope = invSr * -5.0f;
    const float A = foldBound;
    const float K = phasePeriod;
    const float threeA = 3.0f * A;
    const float* x = in->data;
    const int32_t mask = in->mask;
    float* out = outSignal->data;

    for (int i = 0; i < frames; ++i)
    {
        const float v = x[i & mask];
        const float f = v < lo ? lo : (hi < v ? hi : v);
        phase = (f * K) * invSr + phase;
        // A bounded frequency moves the phase by at most half a period, so the loops below take a
        // turn or two; a phase pushed far out by an inconsistent context is brought back first.
        if (!(std::fabs(phase) < 64.0f * K))
            phase = std::fmod(phase, K);
        while (phase > threeA)
            phase = phase - K;
        while (-A > phase)
            phase = phase + K;
        const float t = phase > A ? (A + A) - phase : phase;
        float g = 1.0f;
        if (f > knee)
            g = std::max((negKnee + f) * slope + 1.0f, 0.0f);
        out[i] = g * ((t - (t * t) * t) * outputScale);
    }
}
