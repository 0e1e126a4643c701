/*
 * Builds a scale's step ratios, turns them into a table of pitch ratios spanning many periods, and
 * looks keys up through the key map. Changes to the ratios only mark the table dirty; noteToRatio
 * rebuilds it on its next call.
 */
#include "foundation/TWScale.h"

#include <cmath>

TWScale::TWScale()
{
    setTwelveEqual();
    setDefaultKeyMap();
    recalcRatios();
}

void TWScale::clear()
{
    ratios.assign(1, 1.0);
    dirty = true;
}

void TWScale::addRatio(unsigned n, unsigned d)
{
    if (d == 0)
        return;
    ratios.push_back(static_cast<double>(n) / static_cast<double>(d));
    dirty = true;
}

void TWScale::addCents(double cents)
{
    ratios.push_back(std::pow(2.0, cents / 1200.0));
    dirty = true;
}

void TWScale::setTwelveEqual()
{
    clear();
    for (int k = 1; k <= 12; ++k)
        addCents(100.0 * k);
}

void TWScale::setDefaultKeyMap()
{
    referenceKey = 69;
    const bool hasSteps = ratios.size() >= 2;
    for (int k = 0; k < numKeys; ++k)
        keyMap[k] = hasSteps ? k : referenceKey;
}

void TWScale::recalcRatios()
{
    const int s = static_cast<int>(ratios.size()) - 1;
    const double first = ratios.empty() ? 1.0 : ratios[0];
    if (s < 1)
    {
        // No steps to build on: every entry is the first ratio.
        for (double& entry : pitchTable)
            entry = first;
    }
    else
    {
        const double period = ratios[static_cast<size_t>(s)];
        for (int i = -69; i < tableSize - 69; ++i)
        {
            // Floor division, so that negative steps fall into the periods below.
            int q = i / s;
            if (i % s != 0 && i < 0)
                --q;
            // With 12 steps, i = -1 gives q = -1 and r = 11, so the entry is ratios[11] divided by
            // the period: 2^(-100/1200) in twelve-tone equal.
            const int r = i - q * s;
            // Index i + 69 puts step 0, ratio ratios[0], at entry 69.
            pitchTable[i + 69] = std::pow(period, q) * ratios[static_cast<size_t>(r)];
        }
    }
    dirty = false;
}

double TWScale::noteToRatio(int key)
{
    if (dirty)
        recalcRatios();
    if (key < 0)
        key = 0;
    if (key > numKeys - 1)
        key = numKeys - 1;
    return pitchTable[keyMap[key]];
}
