#pragma once

#include "dsp/engine/TWParamGroupList.h"
#include "foundation/TWPath.h"
#include "foundation/TWSymbol.h"

#include <atomic>
#include <vector>

// A parameter a container publishes to the host and the editor: its alias and index, its range and
// default, its group, and the (proc path, param) targets a new value is sent to. Range, default,
// group and targets are set while building; the value is set on the host or message thread while the
// audio thread may run, so it is a relaxed atomic.
class TWPublishedParam
{
public:
    struct Target
    {
        TWPath path; // relative to the owning container
        TWSymbol param;
    };

    TWPublishedParam(const TWPath& path, TWSymbol param, TWSymbol alias, int index);
    TWPublishedParam(const TWPublishedParam&) = delete;
    TWPublishedParam& operator=(const TWPublishedParam&) = delete;

    void addTarget(const TWPath& path, TWSymbol param);
    // A log range whose low is 0 starts at the interval instead (and so does a zero threshold of 0).
    // Range and default are stored as finite floats: NaN as 0, values beyond a float's range as its
    // largest.
    void setRange(double low, double high, double interval, bool log, double zeroThreshold);

    // v held to the range, its ends taken in either order.
    float heldToRange(float v) const;
    float getValue() const { return value.load(std::memory_order_relaxed); }
    // Stores v, or 0 when v is at or below the zero threshold; returns what was stored.
    float setValue(float v);
    float getDefault() const { return defaultValue; }
    void setDefault(float v);
    // group := the list's current group.
    void setGroup(const TWParamGroupList& list) { group = list.getCurrent(); }

    TWSymbol getAlias() const { return alias; }
    int getIndex() const { return index; }
    float getLow() const { return low; }
    float getHigh() const { return high; }
    float getInterval() const { return interval; }
    float getZeroThreshold() const { return zeroThreshold; }
    bool isLog() const { return log; }
    int getUnit() const { return unit; }
    int getGroup() const { return group; }
    const std::vector<Target>& getTargets() const { return targets; }

private:
    std::vector<Target> targets;
    std::atomic<float> value{0.0f};
    TWSymbol alias;
    int index;
    float low = 0.0f;
    float high = 1.0f;
    float interval = 0.01f;
    float zeroThreshold = -131072.0f;
    bool log = false;
    float defaultValue = 0.0f;
    int unit = 0;
    int group = -1;
};
