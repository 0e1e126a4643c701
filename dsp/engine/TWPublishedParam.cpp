#include "dsp/engine/TWPublishedParam.h"

TWPublishedParam::TWPublishedParam(const TWPath& path, TWSymbol param, TWSymbol a, int i) : alias(a), index(i)
{
    targets.push_back({path, param});
}

void TWPublishedParam::addTarget(const TWPath& path, TWSymbol param) { targets.push_back({path, param}); }

void TWPublishedParam::setRange(double lo, double hi, double step, bool isLogRange, double zt)
{
    low = static_cast<float>(lo);
    high = static_cast<float>(hi);
    interval = static_cast<float>(step);
    log = isLogRange;
    zeroThreshold = static_cast<float>(zt);
    if (log && low == 0.0f)
    {
        low = static_cast<float>(step);
        if (zt == 0.0)
            zeroThreshold = static_cast<float>(step);
    }
}

float TWPublishedParam::setValue(float v)
{
    const float stored = v <= zeroThreshold ? 0.0f : v;
    value.store(stored, std::memory_order_relaxed);
    return stored;
}
