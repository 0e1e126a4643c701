#pragma once

#include "dsp/engine/TWProc.h"
#include "dsp/engine/TWProcInfo.h"

// Resonant state-variable filter run four times per sample, whose low state is softly saturated
// after every update. Cutoff, q and mix are read at audio rate; "mix" blends the negated high-pass
// output toward band-pass (1) or low-pass (-1). "mode" is stored and not used.
class TWProcZindraFilter : public TWProc
{
public:
    TWProcZindraFilter() = default;

    TWProcInfoBase& procInfo() override { return info; }
    void process(int frames) override;
    void clear() override;

    float getLow() const { return low; }
    float getBand() const { return band; }

private:
    TWProcInfo<TWProcZindraFilter> info;
    float low = 0.0f;
    float band = 0.0f;
};
