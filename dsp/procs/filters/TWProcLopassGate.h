#pragma once

#include "dsp/engine/TWProc.h"
#include "dsp/engine/TWProcInfo.h"
#include "foundation/TWSignal.h"

// A gain stage and a biquad, both steered by "level". With "mode" 1 a low-pass gate: the gain opens
// along a smooth step as the level rises to 0.02 while the cutoff climbs exponentially from 10 Hz.
// Any other mode is a plain amplifier by the level. The coefficients are signals: one set for the
// whole vector (mask 0) while the level is constant, one set per sample (mask -1) otherwise.
class TWProcLopassGate : public TWProc
{
public:
    TWProcLopassGate() = default;

    TWProcInfoBase& procInfo() override { return info; }
    int resize() override;
    void process(int frames) override;
    void clear() override;

    // Fills the coefficient signals for this vector and sets their masks.
    void calcCoeffs(int frames);

    // The gate's gain and its cutoff in Hz for a level (mode 1), the cutoff limited to maxFrequency.
    static float gateGain(float level);
    static float gateCutoff(float level, float maxFrequency);

    const TWSignal& getB0() const { return b0; }
    const TWSignal& getB1() const { return b1; }
    const TWSignal& getB2() const { return b2; }
    const TWSignal& getA1() const { return a1; }
    const TWSignal& getA2() const { return a2; }
    const TWSignal& getGain() const { return gain; }

private:
    bool hasCoeffStorage() const;

    TWProcInfo<TWProcLopassGate> info;
    TWSignal b0, b1, b2, a1, a2, gain;
    // NaN after clear, so that the next constant level is computed whatever its value.
    float lastConstantLevel = 0.0f;
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
    bool levelWasConstant = false;
    // Whether the coefficients were last computed with the gate's formulas.
    bool lastGate = false;
};
