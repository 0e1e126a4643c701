#include "dsp/procs/filters/TWProcDelayInput.h"

#include "dsp/engine/TWProcFactory.h"
#include "foundation/TWDSPUtils.h"

#include <algorithm>
#include <cstring>

namespace
{
const TWSymbol kLength("length");
const TWProcRegistration<TWProcDelayInput> registration("delay_input", {"length"}, {"in"}, {});

// TWSignal holds at most 2^30 floats; a longer line is refused rather than sized wrongly.
constexpr uint32_t maxRingSamples = 1u << 30;
} // namespace

TWProcDelayInput::TWProcDelayInput() { setParam(kLength, 0.1f); }

TWProcDelayInput::~TWProcDelayInput() = default;

int TWProcDelayInput::resize()
{
    const float sr = context != nullptr ? static_cast<float>(context->sampleRate) : -1.0f;
    const uint32_t n = toU32Sat(getParam(kLength) * sr);
    if (n > maxRingSamples || ring.setDims(static_cast<int>(n)) == nullptr)
    {
        ring.setDims(-1); // no storage: the line and its taps then stay silent
        mask = 0;
        return memErr;
    }
    mask = static_cast<uint32_t>(ring.size) - 1u;
    return noErr;
}

void TWProcDelayInput::process(int frames)
{
    float* r = ring.data;
    if (r == nullptr || frames <= 0)
        return;
    const TWSignal* in = getInput(1);
    const float* x = in->data;
    const int32_t m = in->mask;
    if (m == -1 || m == 0)
    {
        // Whole runs up to the ring's end: the same slots and values as one masked write per sample.
        const uint32_t size = mask + 1u;
        uint32_t w = writeIndex & mask;
        int done = 0;
        while (done < frames)
        {
            const int n =
                static_cast<int>(std::min<uint32_t>(static_cast<uint32_t>(frames - done), size - w));
            if (m == 0)
                std::fill(r + w, r + w + n, x[0]);
            else
                std::memcpy(r + w, x + done, sizeof(float) * static_cast<size_t>(n));
            done += n;
            w = (w + static_cast<uint32_t>(n)) & mask;
        }
        writeIndex = w;
        return;
    }
    uint32_t w = writeIndex;
    for (int i = 0; i < frames; ++i)
    {
        w &= mask;
        r[w] = x[i & m];
        ++w;
    }
    writeIndex = w;
}

void TWProcDelayInput::clear()
{
    ring.clear();
    writeIndex = 0;
}
