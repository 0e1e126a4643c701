#include "dsp/procs/arith/TWProcMultiplyAdd.h"

#include "dsp/engine/TWProcFactory.h"
#include "dsp/procs/arith/TWLanes.h"

namespace
{
const TWProcRegistration<TWProcMultiplyAdd> registration("multiply_add", {}, {"m1", "m2", "a1"}, {"out"});

// One loop per constancy pattern, chosen once per call. A constant input is spread over the lanes.
template <bool C1, bool C2, bool C3>
void multiplyAdd(const float* m1, const float* m2, const float* a1, float* out, int frames)
{
    const TWLanes v1 = TWLanes::spread(m1[0]);
    const TWLanes v2 = TWLanes::spread(m2[0]);
    const TWLanes v3 = TWLanes::spread(a1[0]);
    const int whole = frames & ~3;
    for (int i = 0; i < whole; i += 4)
    {
        const TWLanes x1 = C1 ? v1 : TWLanes::load(m1 + i);
        const TWLanes x2 = C2 ? v2 : TWLanes::load(m2 + i);
        const TWLanes x3 = C3 ? v3 : TWLanes::load(a1 + i);
        (x1 * x2 + x3).store(out + i);
    }
    // The frames after the last whole group get the same lane arithmetic, so no stale samples
    // are left in the output when a block is not a multiple of four.
    for (int i = whole; i < frames; ++i)
    {
        const float p = (C1 ? m1[0] : m1[i]) * (C2 ? m2[0] : m2[i]);
        out[i] = p + (C3 ? a1[0] : a1[i]);
    }
}

using MultiplyAddFn = void (*)(const float*, const float*, const float*, float*, int);
const MultiplyAddFn multiplyAddCases[8] = {
    multiplyAdd<false, false, false>, multiplyAdd<false, false, true>, multiplyAdd<false, true, false>,
    multiplyAdd<false, true, true>,   multiplyAdd<true, false, false>, multiplyAdd<true, false, true>,
    multiplyAdd<true, true, false>,   multiplyAdd<true, true, true>,
};
} // namespace

void TWProcMultiplyAdd::process(int frames)
{
    const TWSignal* m1 = getInput(1);
    const TWSignal* m2 = getInput(2);
    const TWSignal* a1 = getInput(3);
    TWSignal* out = getOutput(1);
    out->mask = -1;

    const bool c1 = m1->mask == 0;
    const bool c2 = m2->mask == 0;
    const bool c3 = a1->mask == 0;

    // A constant zero multiplier yields a1 exactly, whatever the other multiplier holds.
    if ((c1 && m1->data[0] == 0.0f) || (c2 && m2->data[0] == 0.0f))
    {
        if (c3)
        {
            out->data[0] = a1->data[0];
            out->mask = 0;
            return;
        }
        for (int i = 0; i < frames; ++i)
            out->data[i] = a1->data[i & a1->mask];
        return;
    }
    if (c1 && c2 && c3)
    {
        const float p = m1->data[0] * m2->data[0];
        out->data[0] = p + a1->data[0];
        out->mask = 0;
        return;
    }
    if (frames <= 0)
        return;
    multiplyAddCases[(c1 ? 4 : 0) | (c2 ? 2 : 0) | (c3 ? 1 : 0)](m1->data, m2->data, a1->data, out->data,
                                                                 frames);
}
