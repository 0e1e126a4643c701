#include "dsp/procs/arith/TWProcParamToSignal.h"

#include "dsp/engine/TWProcFactory.h"

namespace
{
const TWSymbol inName("in");

constexpr float glideSeconds = 0.01f;

const TWProcRegistration<TWProcParamToSignal> registration("param_to_sig", {"in"}, {}, {"out"});
} // namespace

int TWProcParamToSignal::resize()
{
    const int failed = changes.setDims(getContextVectorSize());
    changes.setSampleRate(getContextSampleRate());
    changes.setGlideTime(glideSeconds);
    return failed ? memErr : 0;
}

void TWProcParamToSignal::process(int frames)
{
    TWSignal* out = getOutput(1);
    // The flag is taken before "in" is read: a value set after the read raises it again and is
    // queued at the next block, never lost.
    if (takeParamsChanged())
        changes.addChange(getParam(inName), 0);
    changes.writeToSignal(*out, 0, frames < 0 ? 0u : static_cast<unsigned>(frames), false);
}
