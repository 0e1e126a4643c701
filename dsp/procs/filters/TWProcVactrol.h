#pragma once

#include "dsp/engine/TWProc.h"
#include "dsp/engine/TWProcInfo.h"

// Asymmetric one-pole follower after an opto-coupled resistor cell: it rises quickly and falls in
// two stages, fast while the output is high and slowly as it nears zero. "decay" scales all three
// time constants.
class TWProcVactrol : public TWProc
{
public:
    TWProcVactrol();

    TWProcInfoBase& procInfo() override { return info; }
    void process(int frames) override;
    void clear() override { y = 0.0f; }

    // Recomputes the coefficients from "decay" and the context's rate.
    void doParams();

    float getRise() const { return rise; }
    float getFastFall() const { return fastFall; }
    float getSlowFall() const { return slowFall; }

private:
    TWProcInfo<TWProcVactrol> info;
    float rise = 0.0f;
    float fastFall = 0.0f;
    float slowFall = 0.0f;
    float kneeLevel = 0.0f;
    float kneeSlope = 0.0f;
    float y = 0.0f;
};
