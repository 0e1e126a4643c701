#include "dsp/procs/control/TWProcDebug.h"

#include "dsp/engine/TWProcFactory.h"
#include "foundation/TWDiagnosticLog.h"

namespace
{
const TWSymbol kVerbose("verbose");
const TWProcRegistration<TWProcDebug> registration("debug", {"verbose"}, {"in"}, {});
} // namespace

void TWProcDebug::doParams()
{
    // NaN counts as set.
    verbose = getParam(kVerbose) != 0.0f;
}

// The lines are queued, not printed: this is the audio thread.
void TWProcDebug::process(int frames)
{
    // Without a context the second never ends.
    const uint32_t sr = context != nullptr ? static_cast<uint32_t>(context->sampleRate) : UINT32_MAX;
    if (takeParamsChanged())
        doParams();
    counter += static_cast<uint32_t>(frames);
    if (counter <= sr)
        return;

    const TWSignal* in = getInput(1);
    const float x = in->data[0];
    TWDiagnosticLine line;
    line << "debug signal " << name << " (" << static_cast<const void*>(in) << "), frames "
         << static_cast<unsigned>(frames) << " = " << static_cast<double>(x);
    if (in->mask == 0)
        line << "(const)";
    TWDiagnosticLog::post(line << "\n");
    counter -= sr;

    if (verbose)
        printBlock(in, frames);
}

void TWProcDebug::printBlock(const TWSignal* in, int frames) const
{
    TWDiagnosticLog::post(TWDiagnosticLine() << static_cast<unsigned>(frames) << " frames\n");
    // Eight values to a line, in two significant digits; the first is right-aligned in six characters.
    TWDiagnosticLine line;
    line << "[";
    const float* d = in->data;
    const int32_t mask = in->mask;
    if (frames > 0)
        line.number(static_cast<double>(d[0]), 2, 6) << " ";
    for (int i = 1; i < frames; ++i)
    {
        line.number(static_cast<double>(d[i & mask]), 2, 0) << " ";
        if ((i & 7) == 7 && i < frames - 1)
        {
            TWDiagnosticLog::post(line << "\n");
            line = TWDiagnosticLine();
        }
    }
    TWDiagnosticLog::post(line << "]\n\n");
}
