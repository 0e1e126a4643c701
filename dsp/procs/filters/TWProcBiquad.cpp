#include "dsp/procs/filters/TWProcBiquad.h"

#include "dsp/engine/TWProcFactory.h"
#include "foundation/TWDSPUtils.h"

#include <typeinfo>

namespace
{
const TWSymbol modeName("mode");

const TWProcRegistration<TWProcBiquad> registration("biquad", {"mode"}, {"in", "frequency", "q"}, {"out"});
} // namespace

int TWProcBiquad::resize()
{
    // ok comes last in the && so a failed signal does not short-circuit the setDims calls for the
    // rest.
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
    // A nonzero mask on either control gives one coefficient set per frame; when both are
    // constant, one set at index 0 serves the whole vector.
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
    // The masks are already set before this return, so hasCoeffStorage callers still see a
    // consistent layout; n < 1 means frames was zero or negative.
    if (n < 1 || !hasCoeffStorage())
        return;
    // Keeps writes inside storage if frames exceeds the vector size given to resize.
    if (n > b0.size)
        n = b0.size;

    const float* f = fs->data;
    const int32_t fm = fs->mask;
    const float* q = qs->data;
    const int32_t qm = qs->mask;
    for (int i = 0; i < n; ++i)
    {
        float fr = f[i & fm];
        // The negated test also sends NaN to the 10 Hz floor.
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
        // cw = 1 - w^2/2 + w^4/24 and sw = w - 0.15 w^3 stand for cos w and sin w. At 1 kHz and 48
        // kHz, w is about 0.13090, cw about 0.99145 and sw about 0.13056.
        const float cw = (-0.5f * w2) * (-0.083333328f * w2 + 1.0f) + 1.0f;
        const float sw = (w * w2) * (-0.15f) + w;
        // alpha = sin w / (2 (0.05 + q)); the 0.05 offset keeps the divisor positive at q = 0,
        // where the bandwidth is widest.
        const float alpha = (sw * 0.5f) * (1.0f / (0.05f + qv));
        // Every coefficient is divided by a0 = 1 + alpha, so the recursion runs with a0 = 1.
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
        // The denominator is the same in every mode: a1 = -2 cos w, a2 = 1 - alpha.
        const float na1 = cw * (-2.0f);
        const float na2 = 1.0f - alpha;

        b0.data[i] = nb0 * o;
        b1.data[i] = nb1 * o;
        b2.data[i] = nb2 * o;
        a1.data[i] = na1 * o;
        a2.data[i] = na2 * o;
    }
}

bool TWProcBiquad::canPairWith(const TWProc& other) const { return typeid(other) == typeid(TWProcBiquad); }

// Copied by value into the loops; PerSample picks at compile time between the pointers in c and
// the constant set in k.
struct TWProcBiquad::Run
{
    const float* x;
    int32_t xm;
    const float* c[5]; // b0, b1, b2, a1, a2, one element per sample
    float k[5];        // their element 0, the set for the whole vector when they are constant
    float x1, x2, y1, y2;

    template <bool PerSample>
    float next(int i)
    {
        const float b0 = PerSample ? c[0][i] : k[0];
        const float b1 = PerSample ? c[1][i] : k[1];
        const float b2 = PerSample ? c[2][i] : k[2];
        const float a1 = PerSample ? c[3][i] : k[3];
        const float a2 = PerSample ? c[4][i] : k[4];
        const float xi = x[i & xm];
        // A constant input (mask 0) repeats its element 0 through x[i & xm].
        const float y = xi * b0 + x1 * b1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = xi;
        y2 = y1;
        y1 = y;
        return y;
    }
};

TWProcBiquad::Run TWProcBiquad::startRun() const
{
    const TWSignal* in = getInput(1);
    // k reads element 0 of each coefficient signal, which calcCoeffs has filled once storage
    // exists.
    return {in->data,
            in->mask,
            {b0.data, b1.data, b2.data, a1.data, a2.data},
            {b0.data[0], b1.data[0], b2.data[0], a1.data[0], a2.data[0]},
            x1,
            x2,
            y1,
            y2};
}

void TWProcBiquad::endRun(const Run& r)
{
    x1 = r.x1;
    x2 = r.x2;
    y1 = r.y1;
    y2 = r.y2;
}

// The loops work on local copies of the runs, which the output stores cannot reach, so the state
// and the coefficients stay in registers.
template <bool PerSample>
void TWProcBiquad::filter(Run& r, float* out, int frames)
{
    Run a = r;
    for (int i = 0; i < frames; ++i)
        out[i] = a.next<PerSample>(i);
    r = a;
}

template <bool PerSampleA, bool PerSampleB>
void TWProcBiquad::filterPair(Run& ra, float* outA, Run& rb, float* outB, int frames)
{
    Run a = ra;
    Run b = rb;
    // The two recursions are independent: each one's latency hides the other's.
    for (int i = 0; i < frames; ++i)
    {
        const float ya = a.next<PerSampleA>(i);
        const float yb = b.next<PerSampleB>(i);
        outA[i] = ya;
        outB[i] = yb;
    }
    ra = a;
    rb = b;
}

void TWProcBiquad::process(int frames)
{
    calcCoeffs(frames);
    float* out = getOutput(1)->data;
    if (!hasCoeffStorage())
    {
        for (int i = 0; i < frames; ++i)
            out[i] = 0.0f;
        return;
    }
    Run r = startRun();
    // The mask calcCoeffs just set chooses the loop: -1 per sample, 0 one set.
    if (b0.mask != 0)
        filter<true>(r, out, frames);
    else
        filter<false>(r, out, frames);
    endRun(r);
}

void TWProcBiquad::processPair(TWProc& otherProc, int frames)
{
    // The cast depends on canPairWith having matched the exact type.
    auto& other = static_cast<TWProcBiquad&>(otherProc);
    // If either side lacks storage, each runs its own process, which writes zeros for the side
    // without it.
    if (!hasCoeffStorage() || !other.hasCoeffStorage())
    {
        process(frames);
        other.process(frames);
        return;
    }
    calcCoeffs(frames);
    other.calcCoeffs(frames);
    float* outA = getOutput(1)->data;
    float* outB = other.getOutput(1)->data;
    Run a = startRun();
    Run b = other.startRun();
    const bool perSampleA = b0.mask != 0;
    const bool perSampleB = other.b0.mask != 0;
    if (perSampleA && perSampleB)
        filterPair<true, true>(a, outA, b, outB, frames);
    else if (perSampleA)
        filterPair<true, false>(a, outA, b, outB, frames);
    else if (perSampleB)
        filterPair<false, true>(a, outA, b, outB, frames);
    else
        filterPair<false, false>(a, outA, b, outB, frames);
    endRun(a);
    other.endRun(b);
}
