#pragma once

#include "dsp/engine/TWProc.h"
#include "dsp/engine/TWProcFactory.h"

// Small proc classes for the proc model tests. Each Tag gives a class of its own, so a test that needs
// fresh class maps declares its own tag.
template <class Tag>
class ModelTestProc : public TWProc
{
public:
    TWProcInfoBase& procInfo() override { return info; }
    void process(int frames) override
    {
        ++processCalls;
        if (takeParamsChanged())
            ++paramUpdates;
        (void)frames;
    }
    void clear() override { ++clearCalls; }
    int resize() override { return resizeResult; }

    TWProcInfo<ModelTestProc<Tag>> info;
    int processCalls = 0;
    int paramUpdates = 0;
    int clearCalls = 0;
    int resizeResult = 0;
};
