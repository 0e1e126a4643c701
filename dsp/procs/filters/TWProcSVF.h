#pragma once

#include "dsp/engine/TWProc.h"
#include "dsp/engine/TWProcInfo.h"

// State-variable filter run four times per sample, with cutoff, q and mix read at audio rate. "mix"
// blends the negated high-pass output toward band-pass (mix 1) or low-pass (mix -1).
class TWProcSVF : public TWProc
{
public:
    TWProcSVF() = default;

    TWProcInfoBase& procInfo() override { return info; }
    void process(int frames) override;
    void clear() override;

    float getLow() const { return low; }
    float getBand() const { return band; }

private:
    TWProcInfo<TWProcSVF> info;
    float low = 0.0f;
    float band = 0.0f;
};
