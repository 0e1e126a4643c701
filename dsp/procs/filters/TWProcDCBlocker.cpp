/*
 * Updates the DC blocker's coefficient and runs y[n] = x[n] - x[n-1] + R y[n-1]. The feedback
 * product is formed in double and rounded back to float. resize computes R and logs it; process
 * recomputes it only after a parameter change.
 */
#include "dsp/procs/filters/TWProcDCBlocker.h"

#include "dsp/engine/TWProcFactory.h"
#include "foundation/TWDiagnosticLog.h"

#include <cmath>

namespace
{
const TWSymbol fName("f");

const TWProcRegistration<TWProcDCBlocker> registration("dc_blocker", {"f"}, {"in"}, {"out"});
} // namespace

TWProcDCBlocker::TWProcDCBlocker() { setParam(fName, 20.0f); }

void TWProcDCBlocker::doParams()
{
    const float f = getParam(fName);
    const float sr = static_cast<float>(getContextSampleRate());
    // For the default 20 Hz at 48 kHz, a is about 0.002618 and R about 0.9999966, a pole very
    // close to 1.
    const float a = (f * 6.2831855f) / sr;
    R = std::cos(static_cast<double>(a));
}

int TWProcDCBlocker::resize()
{
    doParams();
    TWDiagnosticPrint() << "**************\n";
    TWDiagnosticPrint() << "DC Blocker: coeff R = ";
    TWDiagnosticPrint() << R << "\n";
    return 0;
}

void TWProcDCBlocker::clear()
{
    x1 = 0.0f;
    y1 = 0.0f;
}

void TWProcDCBlocker::process(int frames)
{
    if (takeParamsChanged())
        doParams();

    const TWSignal* in = getInput(1);
    const float* x = in->data;
    const int32_t xm = in->mask;
    float* out = getOutput(1)->data;
    const double r = R;
    // The state is carried in locals and stored at the end, so the next block continues the
    // recursion.
    float px = x1;
    float py = y1;
    for (int i = 0; i < frames; ++i)
    {
        const float xi = x[i & xm];
        const float d = xi - px;
        const float y = static_cast<float>(static_cast<double>(d) + static_cast<double>(py) * r);
        out[i] = y;
        px = xi;
        py = y;
    }
    x1 = px;
    y1 = py;
}
