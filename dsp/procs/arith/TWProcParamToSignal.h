#pragma once

#include "dsp/engine/TWProc.h"
#include "dsp/engine/TWProcInfo.h"
#include "foundation/TWChangeList.h"

// Turns its param "in" into the signal "out": each new value is reached by a linear glide of
// 0.01 s from wherever the output stands; while nothing glides the output is a constant signal.
class TWProcParamToSignal : public TWProc
{
public:
    TWProcParamToSignal() = default;
    ~TWProcParamToSignal() override = default;

    TWProcInfoBase& procInfo() override { return info; }
    int resize() override;
    void process(int frames) override;
    // The glide goes on: the output keeps the value it has reached.
    void clear() override {}
    // The output stands at 0 again, so the next block glides from 0 to "in", as after the first prepare.
    void startFresh() override { changes.restart(); }

    const TWChangeList& getChangeList() const { return changes; }

private:
    TWProcInfo<TWProcParamToSignal> info;
    TWChangeList changes;
};
