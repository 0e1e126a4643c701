#pragma once

#include "dsp/engine/TWProc.h"
#include "foundation/TWSymbol.h"

// A container input published under an alias: the container's input of number index maps onto
// input procIndex of proc. When the container resamples, proc is the resampler in between and
// namedProc / namedIndex are the proc and input the description names; otherwise both pairs are
// the same.
class TWPublishedInput
{
public:
    TWPublishedInput(const TWProcPtr& p, int pIndex, int containerIndex);

    TWSymbol alias; // set by the container right after construction
    int index;      // 1-based among the container's published inputs
    TWProcPtr proc; // the proc the container feeds
    int procIndex;  // its input index
    TWProcPtr namedProc;
    int namedIndex;
};
