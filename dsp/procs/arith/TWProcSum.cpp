#include "dsp/procs/arith/TWProcSum.h"

#include "dsp/engine/TWProcFactory.h"

#include <algorithm>

namespace
{
const TWProcRegistration<TWProcSum> registration("sum", {}, {"*"}, {"out"});
} // namespace

// Inputs that no connection feeds read the null input (0), so gaps in the numbering add nothing. Only
// the frames of this vector are written: past them the output keeps what it held.
void TWProcSum::process(int frames)
{
    const unsigned count = getNumInputs();
    TWSignal* out = getOutput(1);
    float* y = out->data;
    std::fill_n(y, std::clamp(frames, 0, out->size), 0.0f);
    for (unsigned n = 1; n <= count; ++n)
    {
        const TWSignal* in = getInput(n);
        const float* x = in->data;
        const int32_t m = in->mask;
        for (int i = 0; i < frames; ++i)
            y[i] += x[i & m];
    }
}
