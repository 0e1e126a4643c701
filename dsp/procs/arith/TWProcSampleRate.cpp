/*
 * Registers "sample_rate" with no inputs and writes the context rate and its reciprocal into frame
 * 0 of two outputs, whatever the frame count.
 */
#include "dsp/procs/arith/TWProcSampleRate.h"

#include "dsp/engine/TWProcFactory.h"

namespace
{
const TWProcRegistration<TWProcSampleRate> registration("sample_rate", {}, {}, {"out", "inv_out"});
} // namespace

void TWProcSampleRate::process(int)
{
    TWSignal* out = getOutput(1);
    out->data[0] = static_cast<float>(getContextSampleRate());
    // Mask 0 marks the output constant, so readers repeat frame 0.
    out->mask = 0;
    TWSignal* inv = getOutput(2);
    inv->data[0] = getContextInvSampleRate(); // the context's stored value, not recomputed
    inv->mask = 0;
}
