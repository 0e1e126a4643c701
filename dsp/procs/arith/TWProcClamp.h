#pragma once

#include "dsp/engine/TWProc.h"
#include "dsp/engine/TWProcInfo.h"

// The input limited to the params "min" and "max", read at every block. A constant input gives a
// constant output.
class TWProcClamp : public TWProc
{
public:
    TWProcClamp() = default;
    ~TWProcClamp() override = default;

    TWProcInfoBase& procInfo() override { return info; }
    void process(int frames) override;
    void clear() override {}

private:
    TWProcInfo<TWProcClamp> info;
};
