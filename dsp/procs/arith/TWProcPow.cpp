#include "dsp/procs/arith/TWProcPow.h"

#include "dsp/engine/TWProcFactory.h"
#include "dsp/procs/arith/TWFastExp2.h"

namespace
{
const TWProcRegistration<TWProcPow> registration("pow", {}, {"base", "exponent"}, {"out"});
} // namespace

// A constant (or unconnected) exponent is read through its mask and spread over the lanes.
void TWProcPow::process(int frames)
{
    const TWSignal* exponent = getInput(2);
    fastExp2Block(exponent->data, exponent->mask, getOutput(1)->data, frames);
}
