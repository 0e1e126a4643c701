/*
 * Declares the subtract proc, which keeps only its info and has nothing to clear because it
 * carries no state between vectors.
 */
#pragma once

#include "dsp/engine/TWProc.h"
#include "dsp/engine/TWProcInfo.h"

// Input 1 minus input 2, frame by frame.
class TWProcSubtract : public TWProc
{
public:
    TWProcSubtract() = default;
    ~TWProcSubtract() override = default;

    TWProcInfoBase& procInfo() override { return info; }
    void process(int frames) override;
    void clear() override {}

private:
    TWProcInfo<TWProcSubtract> info;
};
