#include "dsp/procs/filters/TWProcUpsample.h"

#include "dsp/engine/TWProcFactory.h"
#include "foundation/TWDSPUtils.h"
#include "foundation/TWDiagnosticLog.h"

namespace
{
const TWSymbol kRatio("ratio");

const TWProcRegistration<TWProcUpsample> registration("upsample", {"ratio", "order"}, {"in"}, {"out"});
} // namespace

void TWProcUpsample::setup()
{
    const uint32_t r = toU32Sat(getParam(kRatio));
    // 0 and 1 copy. Any other ratio that is not a power of two would index past the input, and the
    // downsampler on the way out has no design above 16.
    refused = r > maxRatio || (r & (r - 1)) != 0;
    shift = refused ? 0 : static_cast<uint32_t>(ilog2(r));
    if (refused)
        TWDiagnosticPrint() << "TWProcUpsample::setup: ratio " << r << " of " << getName()
                            << " is not a power of two up to " << maxRatio << "; its output is silent\n";
}

void TWProcUpsample::process(int frames)
{
    const TWSignal* in = getInput(1);
    TWSignal* outSignal = getOutput(1);
    float* out = outSignal->data;

    if (refused)
    {
        outSignal->mask = 0;
        out[0] = 0.0f;
        return;
    }
    if (in->mask == 0)
    {
        outSignal->mask = 0;
        out[0] = in->data[0];
        return;
    }

    outSignal->mask = -1;
    const float* x = in->data;
    const uint32_t xm = static_cast<uint32_t>(in->mask);
    const uint32_t xSize = static_cast<uint32_t>(in->size);
    const uint32_t s = shift;
    for (int i = 0; i < frames; ++i)
    {
        const uint32_t k = (static_cast<uint32_t>(i) >> s) & xm;
        out[i] = k < xSize ? x[k] : 0.0f;
    }
}
