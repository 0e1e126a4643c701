#include "dsp/procs/filters/TWProcAllpass.h"

#include "dsp/engine/TWProcFactory.h"
#include "foundation/TWDSPUtils.h"

#include <algorithm>
#include <cstring>

namespace
{
const TWSymbol timeName("time");
const TWSymbol gainName("gain");

// The ring never grows beyond this many samples (about 25 minutes at 44.1 kHz); longer delays
// fail to prepare instead of reaching sizes the power-of-two rounding cannot hold.
constexpr uint32_t maxDelay = (1u << 26) - 1;

const TWProcRegistration<TWProcAllpass> registration("allpass", {"time", "gain"}, {"in"}, {"out"});
} // namespace

TWProcAllpass::TWProcAllpass()
{
    setParam(timeName, 0.25f);
    setParam(gainName, 0.5f);
    gain = 0.5f;
}

uint32_t TWProcAllpass::delayForTime()
{
    const float sr = static_cast<float>(static_cast<uint32_t>(getContextSampleRate()));
    return toU32Sat(getParam(timeName) * sr);
}

int TWProcAllpass::resize()
{
    const uint32_t d = delayForTime();
    ringReady = d <= maxDelay && buffer.setDims(static_cast<int>(d) + 1) != nullptr;
    if (!ringReady)
    {
        mask = 0;
        delayLength = 0;
        return memErr;
    }
    delayLength = d;
    mask = static_cast<uint32_t>(buffer.size) - 1;
    return 0;
}

void TWProcAllpass::process(int frames)
{
    if (takeParamsChanged())
    {
        gain = getParam(gainName);
        // The ring keeps its size until the next prepare: a longer delay is held at the longest the
        // ring can give. A new delay starts from silence; a gain change alone keeps the contents.
        const uint32_t d = std::min(delayForTime(), mask);
        if (d != delayLength)
        {
            delayLength = d;
            buffer.clear();
        }
    }

    const TWSignal* in = getInput(1);
    TWSignal* out = getOutput(1);
    const float* x = in->data;
    const int32_t xm = in->mask;
    float* y = out->data;

    if (!ringReady)
    {
        for (int i = 0; i < frames; ++i)
            y[i] = 0.0f;
        return;
    }

    float* ring = buffer.data;
    const uint32_t m = mask;
    const uint32_t d = delayLength;
    const float g = gain;
    uint32_t wi = writeIndex;
    // A delay at least as long as the block never reads what this call writes: read each run of the
    // ring before writing it, so the loop has no dependency between samples and vectorises.
    if (xm == -1 && d >= static_cast<uint32_t>(frames) && d <= m)
    {
        float v[128];
        int done = 0;
        while (done < frames)
        {
            const uint32_t w = wi & m;
            const uint32_t r = (w - d) & m;
            uint32_t n = static_cast<uint32_t>(frames - done);
            n = std::min(n, m + 1 - w);
            n = std::min(n, m + 1 - r);
            n = std::min(n, 128u);
            std::memcpy(v, ring + r, n * sizeof(float));
            float* __restrict out = y + done;
            float* __restrict dst = ring + w;
            const float* __restrict src = x + done;
            for (uint32_t i = 0; i < n; ++i)
            {
                const float u = g * v[i] + src[i];
                out[i] = v[i] - g * u;
                dst[i] = u;
            }
            done += static_cast<int>(n);
            wi = w + n;
        }
        writeIndex = wi;
        return;
    }
    for (int i = 0; i < frames; ++i)
    {
        const uint32_t w = wi & m;
        const float v = ring[(w - d) & m];
        const float u = g * v + x[i & xm];
        y[i] = v - g * u;
        ring[w] = u;
        wi = w + 1;
    }
    writeIndex = wi;
}

void TWProcAllpass::clear()
{
    buffer.clear();
    writeIndex = 0;
}
