/*
 * Declares the stateless "multiply" processor: clear has nothing to reset, and procInfo hands the
 * engine its info member.
 */
#pragma once

#include "dsp/engine/TWProc.h"
#include "dsp/engine/TWProcInfo.h"

// Product of two signals, frame by frame.
class TWProcMultiply : public TWProc
{
public:
    TWProcMultiply() = default;
    ~TWProcMultiply() override = default;

    TWProcInfoBase& procInfo() override { return info; }
    void process(int frames) override;
    void clear() override {}

private:
    TWProcInfo<TWProcMultiply> info;
};
