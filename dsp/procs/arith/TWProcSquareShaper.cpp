#include "dsp/procs/arith/TWProcSquareShaper.h"

#include "dsp/engine/TWProcFactory.h"
#include "dsp/procs/arith/TWSquareShaperTable.h"

#include <cmath>

namespace
{
const TWProcRegistration<TWProcSquareShaper> registration("square_shaper", {}, {"in", "fmax"}, {"out"});

constexpr int lastCurve = TWSquareShaperTable::numCurves - 2; // the highest lower neighbour
constexpr float lastIndex = float(TWSquareShaperTable::curveLength - 1);

// Linear interpolation of a curve at q in 0..63. Positions pushed a hair outside by rounding read
// the end elements, so the read never leaves the curve.
inline float readCurve(const float* e, float q)
{
    if (!(q > 0.0f))
        return e[0];
    if (q >= lastIndex)
        return e[TWSquareShaperTable::curveLength - 1];
    const int j = static_cast<int>(q);
    const float f = q - static_cast<float>(j);
    return e[j] + (e[j + 1] - e[j]) * f;
}

inline float shape(const float* e, float position)
{
    const float u = readCurve(e, position);
    return readCurve(e, (u + 1.0f) * 31.5f);
}
} // namespace

TWProcSquareShaper::TWProcSquareShaper() : table(TWSquareShaperTable::get()) {}

void TWProcSquareShaper::process(int frames)
{
    const TWSignal* in = getInput(1);
    const TWSignal* fmax = getInput(2);
    float* y = getOutput(1)->data;
    const float sr = static_cast<float>(getContextSampleRate());
    for (int i = 0; i < frames; ++i)
    {
        const float x = in->data[i & in->mask];
        const float f = fmax->data[i & fmax->mask];
        if (x != x || f != f) // NaN in, NaN out, and no table index made from it
        {
            y[i] = x + f;
            continue;
        }
        const float position = x < -1.0f ? 0.0f : ((x < 1.0f ? x : 1.0f) + 1.0f) * 31.5f;

        const float divisor = f >= 1.0f ? (f < sr ? f : sr) : 1.0f;
        const float v = (std::sqrt(sr / divisor) - 1.0f) * 0.5f - 1.0f;
        int k = 0;
        float g = 0.0f;
        if (v >= 0.0f) // a NaN v (no context) takes curve 0 too
        {
            const float limited = v < float(lastCurve) ? v : float(lastCurve);
            k = static_cast<int>(limited);
            g = limited - static_cast<float>(k);
        }
        const float a = shape(table.curve(k), position);
        const float b = shape(table.curve(k + 1), position);
        y[i] = a + (b - a) * g;
    }
}
