#include "foundation/TWChangeList.h"

#include "foundation/TWDSPUtils.h"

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
    lastValue = value;
    if (count >= capacity)
        return;
    if (count > 0 && toU32Sat(times.data[count - 1]) == static_cast<uint32_t>(frameOffset))
        --count;
    values.data[count] = value;
    times.data[count] = static_cast<float>(frameOffset);
    ++count;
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

float TWChangeList::glideStep()
{
    if (glideCounter > 0)
    {
        --glideCounter;
        const int32_t k = glideSamples - glideCounter;
        currentValue =
            startValue + (static_cast<float>(k) * inverseGlideSamples) * (targetValue - startValue);
    }
    return currentValue;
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
        {
            for (uint32_t i = 0; i < n; ++i)
                out[i] = glideStep();
        }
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
        for (; position < d; ++position)
            out[position] = glideStep();
        const float v = values.data[k];
        if (!(skipZero && v == 0.0f))
        {
            startValue = currentValue;
            targetValue = v;
            glideCounter = glideSamples;
        }
    }
    for (; position < n; ++position)
        out[position] = glideStep();
    count = 0;
}
