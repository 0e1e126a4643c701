/*
 * Holds a published parameter's range, default and targets, stored as finite floats. The value is
 * a relaxed atomic that setValue snaps to 0 at or below the zero threshold.
 */
#include "dsp/engine/TWPublishedParam.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

TWPublishedParam::TWPublishedParam(const TWPath& path, TWSymbol param, TWSymbol a, int i) : alias(a), index(i)
{
    // The constructor's target is the first; addTarget appends further ones.
    targets.push_back({path, param});
}

void TWPublishedParam::addTarget(const TWPath& path, TWSymbol param) { targets.push_back({path, param}); }

namespace
{
// The float nearest to v that is a number: beyond a float's range its largest finite value; NaN gives 0.
float finiteFloat(double v)
{
    if (std::isnan(v))
        return 0.0f;
    return static_cast<float>(std::clamp(v, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
}
} // namespace

void TWPublishedParam::setRange(double lo, double hi, double step, bool isLogRange, double zt)
{
    low = finiteFloat(lo);
    high = finiteFloat(hi);
    interval = finiteFloat(step);
    log = isLogRange;
    zeroThreshold = finiteFloat(zt);
    // For example, with low 0 and interval 0.01 the range starts at 0.01, and the threshold
    // becomes 0.01 only if zt was passed as exactly 0.
    if (log && low == 0.0f)
    {
        low = interval;
        if (zt == 0.0)
            zeroThreshold = interval;
    }
}

void TWPublishedParam::setDefault(float v) { defaultValue = finiteFloat(v); }

float TWPublishedParam::heldToRange(float v) const
{
    // Reversed ends still work: with low 1 and high 0, v = 2 gives 1.
    return std::clamp(v, std::min(low, high), std::max(low, high));
}

float TWPublishedParam::setValue(float v)
{
    // With the default threshold of -131072, only values at or below that are stored as 0.
    const float stored = v <= zeroThreshold ? 0.0f : v;
    value.store(stored, std::memory_order_relaxed);
    return stored;
}
