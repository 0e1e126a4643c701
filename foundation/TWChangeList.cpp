#include "foundation/TWChangeList.h"

#include "foundation/TWDSPUtils.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

int TWChangeList::setDims(int n)
{
    const bool valuesOk = values.setDims(n) != nullptr;
    const bool timesOk = times.setDims(n) != nullptr;
    if (!valuesOk || !timesOk)
    {
        // Without both queues no change can be held.
        capacity = 0;
        count = 0;
        return 1;
    }
    capacity = static_cast<uint32_t>(n);
    if (count > capacity)
        count = capacity;
    return 0;
}

void TWChangeList::setSampleRate(int sr)
{
    sampleRate = sr;
    recalcGlide();
}

void TWChangeList::setGlideTime(float seconds)
{
    glideTime = seconds;
    recalcGlide();
}

void TWChangeList::recalcGlide()
{
    const int32_t old = glideSamples;
    const float product = glideTime * static_cast<float>(sampleRate);
    // A product outside the int32 range (or NaN) counts as the most negative value: a one-sample glide.
    const int32_t n =
        (product >= -2147483648.0f && product < 2147483648.0f) ? static_cast<int32_t>(product) : INT32_MIN;
    if (n < 1)
    {
        glideSamples = 1;
        inverseGlideSamples = 1.0f;
    }
    else
    {
        glideSamples = n;
        inverseGlideSamples = 1.0f / static_cast<float>(n);
    }
    // A running glide keeps its relative progress.
    const float progress =
        static_cast<float>(glideSamples) * (static_cast<float>(glideCounter) / static_cast<float>(old));
    const int32_t counter = toI32Sat(progress);
    glideCounter = counter > 0 ? counter : 0;
}

void TWChangeList::addChange(float value, int frameOffset)
{
    // A glide never holds a non-finite value: NaN is no target, an infinity stands for the largest
    // finite value of its sign.
    if (std::isnan(value))
        return;
    value = std::clamp(value, -FLT_MAX, FLT_MAX);
    lastValue = value;
    if (count >= capacity)
        return;
    if (count > 0 && toU32Sat(times.data[count - 1]) == static_cast<uint32_t>(frameOffset))
        --count;
    values.data[count] = value;
    times.data[count] = static_cast<float>(frameOffset);
    ++count;
}

void TWChangeList::restart()
{
    count = 0;
    glideCounter = 0;
    lastValue = currentValue = startValue = targetValue = 0.0f;
    wide = false;
}

void TWChangeList::zero()
{
    count = 0;
    lastValue = 0.0f;
    if (capacity > 0)
    {
        values.data[0] = 0.0f;
        times.data[0] = 0.0f;
        count = 1;
    }
}

inline void TWChangeList::renderGlide(float* out, uint32_t from, uint32_t to)
{
    // One step per sample while the glide runs, then the value it holds. The state stays in locals:
    // out could alias the members.
    int32_t counter = glideCounter;
    float current = currentValue;
    const float start = startValue;
    const float target = targetValue;
    const float inverse = inverseGlideSamples;
    const int32_t samples = glideSamples;
    uint32_t i = from;
    if (!wide)
    {
        const float span = target - start;
        for (; i < to && counter > 0; ++i)
        {
            --counter;
            current = start + (static_cast<float>(samples - counter) * inverse) * span;
            out[i] = current;
        }
    }
    else
    {
        for (; i < to && counter > 0; ++i)
        {
            --counter;
            const float t = static_cast<float>(samples - counter) * inverse;
            const float v = (1.0f - t) * start + t * target;
            // The last step lands on the target, as does a sum rounded just past the range.
            current = counter == 0 || !std::isfinite(v) ? target : v;
            out[i] = current;
        }
    }
    for (; i < to; ++i)
        out[i] = current;
    glideCounter = counter;
    currentValue = current;
}

void TWChangeList::startGlide(float target)
{
    startValue = currentValue;
    targetValue = target;
    glideCounter = glideSamples;
    // Ends so far apart that their difference could overflow, or would swamp the target when added
    // back, are blended instead, and the glide ends on the target itself.
    constexpr float wideValue = 1e30f;
    wide = !(std::fabs(startValue) < wideValue && std::fabs(targetValue) < wideValue);
}

void TWChangeList::writeToSignal(TWSignal& output, unsigned startOffset, unsigned frames, bool skipZero)
{
    uint32_t n = frames;
    const uint32_t queueWidth = values.width > 0 ? static_cast<uint32_t>(values.width) : 0u;
    const uint32_t outputWidth = output.width > 0 ? static_cast<uint32_t>(output.width) : 0u;
    if (queueWidth < n)
        n = queueWidth;
    if (outputWidth < n)
        n = outputWidth;
    float* out = output.data;

    if (count == 0)
    {
        if (glideCounter < 1)
        {
            output.mask = 0;
            if (output.size > 0)
                out[0] = currentValue;
        }
        else
            renderGlide(out, 0, n);
        return;
    }

    output.mask = -1;
    uint32_t position = 0;
    uint32_t k = 0;
    while (k < count && toU32Sat(times.data[k]) < startOffset)
        ++k;
    for (; k < count; ++k)
    {
        const uint32_t d = toU32Sat(times.data[k]) - startOffset;
        if (d >= n)
            break;
        if (position < d)
        {
            renderGlide(out, position, d);
            position = d;
        }
        const float v = values.data[k];
        if (!(skipZero && v == 0.0f))
            startGlide(v);
    }
    renderGlide(out, position, n);
    count = 0;
}
