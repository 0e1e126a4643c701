/*
 * Glides the output in a straight line to each new input value. doParams turns "time" into a ramp
 * length in samples. Whenever the input changes, process sets a fresh per-sample step and then
 * stops exactly on the target once a step reaches or passes it.
 */
#include "dsp/procs/control/TWProcGlide.h"

#include "dsp/engine/TWProcFactory.h"
#include "foundation/TWDSPUtils.h"

namespace
{
const TWSymbol kTime("time");
const TWProcRegistration<TWProcGlide> registration("glide", {"time"}, {"in"}, {"out"});

inline int signOf(float x) { return x > 0.0f ? 1 : (x == 0.0f ? 0 : -1); }
} // namespace

TWProcGlide::TWProcGlide() { setParam(kTime, 1.0f); }

void TWProcGlide::doParams()
{
    const float sr = static_cast<float>(getContextSampleRate());
    // E.g. a time of 0.1 at 48000 Hz gives 0.101 s, so 4848 samples, and each step covers a 4848th
    // of the distance.
    const float seconds = static_cast<float>(static_cast<double>(getParam(kTime)) + 0.001);
    // NaN and negative lengths give 0: the glide then follows its input at once.
    rampLength = toU32Sat(seconds * sr);
    invLength = 1.0f / static_cast<float>(rampLength);
}

void TWProcGlide::process(int frames)
{
    if (takeParamsChanged())
        doParams();
    const TWSignal* in = getInput(1);
    TWSignal* out = getOutput(1);
    const float* x = in->data;
    const int32_t mask = in->mask;
    float* y = out->data;

    for (int i = 0; i < frames; ++i)
    {
        const float v = x[i & mask];
        if (!(v == target))
        {
            target = v;
            // The step is taken from where the output stands now, so a change mid-glide starts a
            // new full-length ramp from the current value.
            step = (v - current) * invLength;
            gliding = true;
        }
        if (gliding)
        {
            // Testing the side of the target instead of the distance catches a last step that
            // overshoots, which then lands exactly.
            const int before = signOf(current - target);
            current = current + step;
            if (signOf(current - target) != before)
            {
                // Reached or passed the target: land on it exactly.
                current = target;
                gliding = false;
            }
        }
        y[i] = current;
    }
}

void TWProcGlide::clear()
{
    current = 0.0f;
    target = 0.0f;
    step = 0.0f;
    gliding = false;
}
