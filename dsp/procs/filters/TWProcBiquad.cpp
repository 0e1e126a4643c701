#include "dsp/procs/filters/TWProcBiquad.h"

#include "dsp/engine/TWProcFactory.h"
#include "foundation/TWDSPUtils.h"

namespace
{
const TWSymbol modeName("mode");

const TWProcRegistration<TWProcBiquad> registration("biquad", {"mode"}, {"in", "frequency", "q"}, {"out"});
} // namespace

int TWProcBiquad::resize()
{
    const int n = getContextVectorSize();
    bool ok = true;
    for (TWSignal* s : {&b0, &b1, &b2, &a1, &a2})
        ok = (s->setDims(n) != nullptr) && ok;
    return ok ? 0 : memErr;
}

bool TWProcBiquad::hasCoeffStorage() const { return b0.data && b1.data && b2.data && a1.data && a2.data; }

void TWProcBiquad::clear() { x1 = x2 = y1 = y2 = 0.0f; }

void TWProcBiquad::calcCoeffs(int frames)
{
    const uint32_t m = toU32Sat(getParam(modeName));
    const TWSignal* fs = getInput(2);
    const TWSignal* qs = getInput(3);
    const float kw = 6.2831855f * getContextInvSampleRate();
    // The cubic sine turns negative a little above 0.41 x the sample rate, where the filter would
    // go unstable; 0.4 x keeps it positive and the cosine inside (-1, 1).
    const float maxFrequency = 0.4f * static_cast<float>(getContextSampleRate());

    int n;
    int32_t coeffMask;
    if (fs->mask != 0 || qs->mask != 0)
    {
        coeffMask = -1;
        n = frames;
    }
    else
    {
        coeffMask = 0;
        n = 1;
    }
    for (TWSignal* s : {&b0, &b1, &b2, &a1, &a2})
        s->mask = coeffMask;
    if (n < 1 || !hasCoeffStorage())
        return;
    if (n > b0.size)
        n = b0.size;

    const float* f = fs->data;
    const int32_t fm = fs->mask;
    const float* q = qs->data;
    const int32_t qm = qs->mask;
    for (int i = 0; i < n; ++i)
    {
        float fr = f[i & fm];
        if (!(fr > 10.0f))
            fr = 10.0f;
        if (fr > maxFrequency)
            fr = maxFrequency;
        float qv = q[i & qm];
        // A divisor 0.05 + q at or below 0 gives infinite or negative damping.
        if (!(qv >= 0.0f))
            qv = 0.0f;

        const float w = fr * kw;
        const float w2 = w * w;
        const float cw = (-0.5f * w2) * (-0.083333328f * w2 + 1.0f) + 1.0f;
        const float sw = (w * w2) * (-0.15f) + w;
        const float alpha = (sw * 0.5f) * (1.0f / (0.05f + qv));
        const float o = 1.0f / (alpha + 1.0f);

        float nb0, nb1, nb2;
        if (m == 1)
        {
            nb0 = 0.5f * (1.0f + cw);
            nb1 = -(1.0f + cw);
            nb2 = nb0;
        }
        else if (m == 2)
        {
            nb0 = alpha;
            nb1 = 0.0f;
            nb2 = -alpha;
        }
        else
        {
            nb1 = 1.0f - cw;
            nb0 = 0.5f * (1.0f - cw);
            nb2 = nb0;
        }
        const float na1 = cw * (-2.0f);
        const float na2 = 1.0f - alpha;

        b0.data[i] = nb0 * o;
        b1.data[i] = nb1 * o;
        b2.data[i] = nb2 * o;
        a1.data[i] = na1 * o;
        a2.data[i] = na2 * o;
    }
}

void TWProcBiquad::process(int frames)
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
    const float* c0 = b0.data;
    const float* c1 = b1.data;
    const float* c2 = b2.data;
    const float* d1 = a1.data;
    const float* d2 = a2.data;
    const int32_t cm = b0.mask;
    float sx1 = x1, sx2 = x2, sy1 = y1, sy2 = y2;
    for (int i = 0; i < frames; ++i)
    {
        const int j = i & cm;
        const float xi = x[i & xm];
        const float y = xi * c0[j] + sx1 * c1[j] + c2[j] * sx2 - d1[j] * sy1 - d2[j] * sy2;
        sx2 = sx1;
        sx1 = xi;
        sy2 = sy1;
        sy1 = y;
        out[i] = y;
    }
    x1 = sx1;
    x2 = sx2;
    y1 = sy1;
    y2 = sy2;
}
