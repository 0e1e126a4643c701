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

    // Recomputes k and the gain from the params.
    void doParams();

    float getK() const { return k; }

private:
    TWProcInfo<TWProcOnepole> info;
    float k = 0.0f;
    float gain = 1.0f;
    float y = 0.0f;
};
