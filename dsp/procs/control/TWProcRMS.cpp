/*
 * Smooths the squared input with a one-pole filter, whose coefficient doParams derives from "time"
 * when params have changed, and outputs the square root of the running mean square.
 */
#include "dsp/procs/control/TWProcRMS.h"

#include "foundation/TWDiagnosticLog.h"

#include "dsp/engine/TWProcFactory.h"
#include "foundation/TWDSPUtils.h"

#include <cmath>

namespace
{
const TWSymbol kTime("time");
const TWProcRegistration<TWProcRMS> registration("rms", {"time"}, {"in"}, {"out"});
} // namespace

TWProcRMS::TWProcRMS() { setParam(kTime, 0.33f); }

void TWProcRMS::doParams()
{
    // k = sin(2π / (time · sampleRate)); 0.33 s at 48000 Hz gives 2π / 15840, about 0.000397.
    k = sinf(getContextInvSampleRate() * ((1.0f / getParam(kTime)) * twoPi));
    // Queued: this runs on the audio thread.
    TWDiagnosticLog::post(TWDiagnosticLine() << "RMS coeff: " << static_cast<double>(k) << "\n");
}

void TWProcRMS::process(int frames)
{
    if (takeParamsChanged())
        doParams();
    const TWSignal* in = getInput(1);
    TWSignal* out = getOutput(1);
    const float* x = in->data;
    const int32_t mask = in->mask;
    float* o = out->data;
    const float w = 1.0f - k;
    for (int i = 0; i < frames; ++i)
    {
        const float v = x[i & mask];
        y = y * k;
        // y becomes k·y + (1 − k)·v², so a constant input v settles at y = v² and the output at
        // |v|.
        y = (w * v) * v + y;
        o[i] = std::sqrt(y);
    }
}
