/*
 * Registers "divide" and fills the output with in1 / in2, picking one of three lane loops by which
 * input is constant, so a constant operand is spread once rather than loaded per group.
 */
#include "dsp/procs/arith/TWProcDivide.h"

#include "dsp/engine/TWProcFactory.h"
#include "dsp/procs/arith/TWLanes.h"

namespace
{
const TWProcRegistration<TWProcDivide> registration("divide", {}, {"in1", "in2"}, {"out"});

template <bool C1, bool C2>
void divide(const float* n, const float* d, float* out, int frames)
{
    const TWLanes v1 = TWLanes::spread(n[0]);
    const TWLanes v2 = TWLanes::spread(d[0]);
    // Rounds down to a multiple of four, e.g. 10 frames give 8 lane frames and 2 tail frames.
    const int whole = frames & ~3;
    for (int i = 0; i < whole; i += 4)
    {
        const TWLanes x1 = C1 ? v1 : TWLanes::load(n + i);
        const TWLanes x2 = C2 ? v2 : TWLanes::load(d + i);
        (x1 / x2).store(out + i);
    }
    // Frames after the last whole group: the same quotient, one lane at a time.
    for (int i = whole; i < frames; ++i)
        out[i] = (C1 ? n[0] : n[i]) / (C2 ? d[0] : d[i]);
}
} // namespace

void TWProcDivide::process(int frames)
{
    const TWSignal* in1 = getInput(1);
    const TWSignal* in2 = getInput(2);
    TWSignal* out = getOutput(1);
    out->mask = -1;
    const bool c1 = in1->mask == 0;
    const bool c2 = in2->mask == 0;
    if (c1 && c2)
    {
        out->data[0] = in1->data[0] / in2->data[0];
        // Only frame 0 was written, so mask 0 makes readers repeat it over the block.
        out->mask = 0;
        return;
    }
    // The constant case has already returned, so even an empty block updates a constant output.
    if (frames <= 0)
        return;
    if (c1)
        divide<true, false>(in1->data, in2->data, out->data, frames);
    else if (c2)
        divide<false, true>(in1->data, in2->data, out->data, frames);
    else
        divide<false, false>(in1->data, in2->data, out->data, frames);
}
