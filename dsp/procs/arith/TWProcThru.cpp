/*
 * Copies the input to the output bit for bit, repeating a masked input's elements across the
 * frames.
 */
#include "dsp/procs/arith/TWProcThru.h"

#include "dsp/engine/TWProcFactory.h"

#include <cstring>

namespace
{
const TWProcRegistration<TWProcThru> registration("thru", {}, {"in"}, {"out"});
} // namespace

void TWProcThru::process(int frames)
{
    const TWSignal* x = getInput(1);
    TWSignal* y = getOutput(1);
    // Set before the early return, so even a zero-frame vector marks the output full.
    y->mask = -1;
    if (frames <= 0)
        return;
    // Copied as bytes so NaN payloads, signed zeros and denormals pass unchanged.
    const float* src = x->data;
    float* dst = y->data;
    const int32_t xm = x->mask;
    // A full input goes over in one block copy.
    if (xm == -1)
    {
        std::memmove(dst, src, static_cast<size_t>(frames) * sizeof(float));
        return;
    }
    for (int i = 0; i < frames; ++i)
        std::memcpy(dst + i, src + (i & xm), sizeof(float));
}
