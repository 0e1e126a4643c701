#pragma once

#include "dsp/engine/TWProc.h"
#include "dsp/engine/TWProcInfo.h"

class TWSquareShaperTable;

// Bends an input in -1..1 toward a square wave: each sample goes twice through one curve of the
// shared table (the curve of the curve), and through the next curve, and the two are crossfaded.
// "fmax" against the sample rate picks the pair: the higher fmax, the fewer harmonics; fmax at the
// sample rate or above passes the input (clamped to -1..1).
class TWProcSquareShaper : public TWProc
{
public:
    TWProcSquareShaper();
    ~TWProcSquareShaper() override = default;

    TWProcInfoBase& procInfo() override { return info; }
    void process(int frames) override;
    void clear() override {}

private:
    TWProcInfo<TWProcSquareShaper> info;
    const TWSquareShaperTable& table; // built with the first proc, off the audio thread
};
