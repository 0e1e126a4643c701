/*
 * Registers "fade_bipolar" and, per frame, picks in3 or in1 by the sign of mix and crossfades from
 * in2 toward it by the magnitude of mix.
 */
#include "dsp/procs/arith/TWProcFadeBipolar.h"

#include "dsp/engine/TWProcFactory.h"

#include <cmath>

namespace
{
const TWProcRegistration<TWProcFadeBipolar> registration("fade_bipolar", {}, {"in1", "in2", "in3", "mix"},
                                                         {"out"});
} // namespace

// Both side inputs are always weighted (the unselected one by 0), so an infinity on the unselected
// side still gives NaN.
void TWProcFadeBipolar::process(int frames)
{
    const TWSignal* s1 = getInput(1);
    const TWSignal* s2 = getInput(2);
    const TWSignal* s3 = getInput(3);
    const TWSignal* mix = getInput(4);
    float* y = getOutput(1)->data;
    for (int i = 0; i < frames; ++i)
    {
        const float x1 = s1->data[i & s1->mask];
        const float x2 = s2->data[i & s2->mask];
        const float x3 = s3->data[i & s3->mask];
        const float m = mix->data[i & mix->mask];
        // At mix 0 both weights are 0 and the difference is scaled by 0, giving in2; e.g. mix
        // -0.25, x1 4, x2 0: wn 1, s 4, d 4, e 1, y 1.
        const float wp = m > 0.0f ? 1.0f : 0.0f;
        const float wn = m < 0.0f ? 1.0f : 0.0f;
        const float p3 = wp * x3;
        const float p1 = wn * x1;
        const float s = p3 + p1;
        const float d = s - x2;
        const float e = d * std::fabs(m);
        // A NaN mix fails both comparisons, so s is 0 but the NaN magnitude still makes y NaN.
        y[i] = x2 + e;
    }
}
