#include "dsp/procs/filters/TWProcLopassGate.h"

#include "dsp/engine/TWProcFactory.h"
#include "foundation/TWDSPUtils.h"

#include <cmath>
#include <limits>

namespace
{
const TWSymbol kMode("mode");

const TWProcRegistration<TWProcLopassGate> registration("lopass_gate", {"mode"}, {"in", "level"}, {"out"});
} // namespace

int TWProcLopassGate::resize()
{
    const int n = getContextVectorSize();
    bool ok = true;
    for (TWSignal* s : {&b0, &b1, &b2, &a1, &a2, &gain})
        ok = (s->setDims(n) != nullptr) && ok;
    return ok ? 0 : memErr;
}

bool TWProcLopassGate::hasCoeffStorage() const
{
    return b0.data && b1.data && b2.data && a1.data && a2.data && gain.data;
}

void TWProcLopassGate::clear()
{
    lastConstantLevel = std::numeric_limits<float>::quiet_NaN();
    x1 = x2 = y1 = y2 = 0.0f;
    levelWasConstant = false;
}

float TWProcLopassGate::gateGain(float level)
{
    const float u = 50.0f * level;
    if (u < 0.0f)
        return 0.0f;
    const float v = u < 1.0f ? u : 1.0f;
    return 3.0f * (v * v) - 2.0f * ((v * v) * v);
}

float TWProcLopassGate::gateCutoff(float level, float maxFrequency)
{
    const double linear = static_cast<double>(2000.0f * level);
    const double exponent = static_cast<double>(20.0f * level);
    const float f = static_cast<float>(linear + 10.0 * std::pow(2.0, exponent));
    if (f < 10.0f)
        return 10.0f;
    return f < maxFrequency ? f : maxFrequency;
}

void TWProcLopassGate::calcCoeffs(int frames)
{
    const float mode = getParam(kMode);
    const float t = 6.2831855f * getContextInvSampleRate();
    const float fmax = static_cast<float>(getContextSampleRate()) * 0.45f;
    const TWSignal* levelSignal = getInput(2);
    const float* level = levelSignal->data;
    const int32_t lm = levelSignal->mask;
    const bool constant = lm == 0;

    const bool gate = toU32Sat(mode) == 1;

    // A change of constancy also recomputes element 0: it may hold the first sample of the last
    // full vector rather than the constant. So does a change of formulas, or a new mode would not be
    // heard while the level stays the same.
    int n;
    if (constant)
    {
        const bool changed = !(level[0] == lastConstantLevel) || !levelWasConstant || gate != lastGate;
        n = changed ? 1 : 0;
        lastConstantLevel = level[0];
    }
    else
    {
        n = frames;
    }
    lastGate = gate;

    // The masks follow the level on every call: clear and resize leave them as they were, so a flag
    // telling when they change would miss a vector level right after a reset.
    const int32_t m = constant ? 0 : -1;
    for (TWSignal* s : {&b0, &b1, &b2, &a1, &a2, &gain})
        s->mask = m;
    levelWasConstant = constant;

    if (!hasCoeffStorage())
        return;
    if (n > gain.size)
        n = gain.size;

    for (int i = 0; i < n; ++i)
    {
        const float lv = level[i & lm];
        if (!gate)
        {
            b0.data[i] = 1.0f;
            b1.data[i] = 0.0f;
            b2.data[i] = 0.0f;
            a1.data[i] = 0.0f;
            a2.data[i] = 0.0f;
            gain.data[i] = lv;
            continue;
        }
        gain.data[i] = gateGain(lv);
        const float w = gateCutoff(lv, fmax) * t;
        const float cs = std::cos(w);
        const float sn = std::sin(w);
        const float alpha = sn * 0.5f * 1.4285715f;
        const float o = 1.0f / (1.0f + alpha);
        b0.data[i] = 0.5f * (1.0f - cs) * o;
        b1.data[i] = (1.0f - cs) * o;
        b2.data[i] = b0.data[i];
        a1.data[i] = -2.0f * cs * o;
        a2.data[i] = (1.0f - alpha) * o;
    }
}

void TWProcLopassGate::process(int frames)
{
    calcCoeffs(frames);

    const TWSignal* in = getInput(1);
    float* out = getOutput(1)->data;
    if (!hasCoeffStorage())
    {
        for (int i = 0; i < frames; ++i)
            out[i] = 0.0f;
        return;
    }

    const float* x = in->data;
    const int32_t xm = in->mask;
    const int32_t cm = gain.mask;
    if (cm != 0 && frames > gain.size)
        frames = gain.size; // never more than the coefficients were sized for
    float sx1 = x1, sx2 = x2, sy1 = y1, sy2 = y2;
    for (int i = 0; i < frames; ++i)
    {
        const int j = i & cm;
        const float xg = x[i & xm] * gain.data[j];
        const float y =
            b0.data[j] * xg + b1.data[j] * sx1 + b2.data[j] * sx2 - a1.data[j] * sy1 - a2.data[j] * sy2;
        sx2 = sx1;
        sx1 = xg;
        sy2 = sy1;
        sy1 = y;
        out[i] = y;
    }
    x1 = sx1;
    x2 = sx2;
    y1 = sy1;
    y2 = sy2;
}
