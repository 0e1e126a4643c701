#pragma once

#include "dsp/engine/TWProc.h"

// "envelope": a gated delay / attack / decay / sustain / release generator with a repeat time. Every
// time and the sustain level are input signals read at each sample; each segment is a one-pole move
// toward a goal 0.05 beyond its target and ends when the level reaches or crosses the target. The
// output is twice the level times a velocity factor.
class TWProcEnvelope : public TWProc
{
public:
    enum State
    {
        idle = 0,
        delay = 1,
        attack = 2,
        decay = 3,
        sustain = 4,
        release = 5
    };

    TWProcEnvelope();

    TWProcInfoBase& procInfo() override { return info; }
    void process(int frames) override;
    void clear() override;

    State getState() const { return state; }

private:
    TWProcInfo<TWProcEnvelope> info;
    float target = 1.0f;
    float delayCounter = 0.0f;
    float delayIncrement = 0.0f;
    float delayRate = 0.0f;
    float repeatCounter = 0.0f;
    float repeatRate = 0.0f;
    float sustainLevel = 0.0f;
    float attackCoef = 0.0f;
    float decayCoef = 0.0f;
    float releaseCoef = 0.0f;
    float zeroCoef = 0.0f;
    float goal = 0.0f;
    float previousGate = 0.0f;
    float level = 0.0f;
    float previousLevel = 0.0f;
    float velocity = 1.0f;
    // The running segment's coefficient, followed (not copied) so it tracks its time input.
    const float* coef = &zeroCoef;
    State state = idle;
};
