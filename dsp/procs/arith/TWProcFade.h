/*
 * Declares the stateless "fade" processor: clear has nothing to reset, and procInfo hands the
 * engine its info member.
 */
#pragma once

#include "dsp/engine/TWProc.h"
#include "dsp/engine/TWProcInfo.h"

// Linear crossfade in1 + (in2 - in1) mix, unclamped.
class TWProcFade : public TWProc
{
public:
    TWProcFade() = default;
    ~TWProcFade() override = default;

    TWProcInfoBase& procInfo() override { return info; }
    void process(int frames) override;
    void clear() override {}

private:
    TWProcInfo<TWProcFade> info;
};
