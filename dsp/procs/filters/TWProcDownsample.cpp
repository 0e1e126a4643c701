#include "dsp/procs/filters/TWProcDownsample.h"

#include "dsp/engine/TWProcFactory.h"
#include "foundation/TWDSPUtils.h"

#include <algorithm>

namespace
{
const TWSymbol kRatio("ratio");
const TWSymbol kOrder("order");
const TWSymbol kSteep("steep");

const TWProcRegistration<TWProcDownsample> registration("downsample", {"ratio", "order", "steep"}, {"in"},
                                                        {"out"});
} // namespace

TWProcDownsample::TWProcDownsample()
{
    setParam(kRatio, 1.0f);
    setParam(kOrder, 2.0f);
    setParam(kSteep, 0.0f);
}

void TWProcDownsample::setup() { ratio.set(1, toU32Sat(getParam(kRatio))); }

void TWProcDownsample::process(int frames)
{
    if (takeParamsChanged())
    {
        const uint32_t order = toU32Sat(getParam(kOrder));
        const bool steep = toU32Sat(getParam(kSteep)) != 0;
        for (TWHalfBandFilter& stage : stages)
            stage.design(order, steep);
    }

    const TWSignal* in = getInput(1);
    TWSignal* outSignal = getOutput(1);
    float* out = outSignal->data;
    const uint32_t outSize = static_cast<uint32_t>(outSignal->size);
    const uint32_t r = ratio.denominator;
    const uint32_t n = frames > 0 ? static_cast<uint32_t>(frames) : 0;

    int levels;
    switch (r)
    {
    case 1:
        levels = 0;
        break;
    case 2:
        levels = 1;
        break;
    case 4:
        levels = 2;
        break;
    case 8:
        levels = 3;
        break;
    case 16:
        levels = 4;
        break;
    default:
        // No design for this ratio: silence over the frames rather than whatever the buffer held.
        for (uint32_t i = 0; i < n && i < outSize; ++i)
            out[i] = 0.0f;
        return;
    }

    // A last group running past the frames of a short vector reads 0 there: past them the input's
    // buffer holds another signal's samples (a constant's element 0 stands for every position).
    const float* x = in->data;
    const uint32_t xm = static_cast<uint32_t>(in->mask);
    const uint32_t xEnd = std::min(static_cast<uint32_t>(std::max(in->size, 0)), xm == 0 ? 1u : n);
    auto read = [x, xm, xEnd](uint32_t p)
    {
        const uint32_t k = p & xm;
        return k < xEnd ? x[k] : 0.0f;
    };

    if (levels == 0)
    {
        for (uint32_t i = 0; i < n && i < outSize; ++i)
            out[i] = read(i);
        return;
    }

    // Depth first: a stage's odd results go straight on to the stage below, which therefore sees
    // its inputs in the same order as if each stage ran over the whole group at once.
    const int top = levels - 1;
    uint32_t j = 0;
    for (; j * r < n && j < outSize; ++j)
    {
        for (uint32_t m = 0; m < r; ++m)
        {
            float y = stages[static_cast<size_t>(top)].process(read(j * r + m));
            uint32_t position = m;
            int s = top;
            while ((position & 1u) != 0)
            {
                if (s == 0)
                {
                    out[j] = y;
                    break;
                }
                --s;
                position >>= 1;
                y = stages[static_cast<size_t>(s)].process(y);
            }
        }
    }
    // The rest of the frames is silence rather than whatever shared the output's buffer.
    for (; j < n && j < outSize; ++j)
        out[j] = 0.0f;
}
