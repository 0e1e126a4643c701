#pragma once

#include "dsp/engine/TWProc.h"
#include "dsp/engine/TWProcInfo.h"

// First-order low-pass with an output gain: each sample moves the state the fraction k of the way
// to the input. The speed comes from "time" or from "frequency" (as 1 / frequency), whichever is
// shorter.
class TWProcOnepole : public TWProc
{
public:
    TWProcOnepole();
    ~TWProcOnepole() override = default;

    TWProcInfoBase& procInfo() override { return info; }
    void process(int frames) override;
    void clear() override { y = 0.0f; }
    // Pairs with any other one-pole (of this very class).
    bool canPairWith(const TWProc& other) const override;
    void processPair(TWProc& other, int frames) override;

    // Recomputes k and the gain from the params.
    void doParams();

    float getK() const { return k; }

private:
    // One sample: the state moves the fraction k of the way to the input.
    static float step(float state, float x, float k) { return (x - state) * k + state; }

    TWProcInfo<TWProcOnepole> info;
    float k = 0.0f;
    float gain = 1.0f;
    float y = 0.0f;
};
