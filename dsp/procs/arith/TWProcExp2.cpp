#include "dsp/procs/arith/TWProcExp2.h"

#include "dsp/engine/TWProcFactory.h"
#include "dsp/procs/arith/TWFastExp2.h"

#include <cmath>

namespace
{
const TWProcRegistration<TWProcExp2> registration("exp2", {}, {"in"}, {"out"});
} // namespace

// A constant input costs one exact power per block; a full one runs the four-lane approximation,
// so the value shifts slightly when an input switches between the two kinds.
void TWProcExp2::process(int frames)
{
    const TWSignal* in = getInput(1);
    TWSignal* out = getOutput(1);
    if (in->mask == 0)
    {
        out->data[0] = static_cast<float>(std::pow(2.0, static_cast<double>(in->data[0])));
        out->mask = 0;
        return;
    }
    out->mask = -1;
    fastExp2Block(in->data, -1, out->data, frames);
}
