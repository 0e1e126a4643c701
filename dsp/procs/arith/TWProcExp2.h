#pragma once

#include "dsp/engine/TWProc.h"
#include "dsp/engine/TWProcInfo.h"

// 2^in. A constant input gives the exact library power as a constant; a full input goes through the
// four-lane approximation.
class TWProcExp2 : public TWProc
{
public:
    TWProcExp2() = default;
    ~TWProcExp2() override = default;

    TWProcInfoBase& procInfo() override { return info; }
    void process(int frames) override;
    void clear() override {}

private:
    TWProcInfo<TWProcExp2> info;
};
