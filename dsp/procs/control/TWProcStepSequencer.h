#pragma once

#include "dsp/engine/TWProc.h"

#include <cstdint>

// "sequencer": up to 16 steps driven by an external clock phase (one ramp from 0 to 1 per step).
// Outputs the gliding step value, a gate pulse scaled by the step's pulse level, a value and pulse
// that lag by set numbers of steps, and the current step index. Plays once or in a loop, restarts on
// a rising trigger, and can switch to a second clock and trigger pair.
class TWProcStepSequencer : public TWProc
{
public:
    static constexpr unsigned maxSteps = 16;

    TWProcStepSequencer();

    TWProcInfoBase& procInfo() override { return info; }
    void process(int frames) override;
    void clear() override;

    bool isStopped() const { return stopped; }
    uint32_t getStep() const { return step; }
    float getPhase() const { return phase; }

private:
    void doParams();

    TWProcInfo<TWProcStepSequencer> info;
    float pulseLevels[maxSteps] = {};
    float stepValues[maxSteps] = {};
    float scaledValues[maxSteps] = {};
    uint32_t stepCount = maxSteps;
    const uint32_t entryCount = maxSteps;
    float pulseWidth = 0.0f;
    float pulseDelay = 0.0f;
    float valueDelay = 0.0f;
    float glide = 0.0f;
    float invGlide = 0.0f;
    bool quantize = false;
    float rangeScale = 0.0f;
    float previousTrigger = 0.0f;
    float previousOffset = 0.0f;
    bool sync = false;
    bool loop = true;
    bool trig = false;
    bool stopped = false;
    float phase = 0.0f;
    float previousClock = 0.0f;
    uint32_t step = 0;
};
