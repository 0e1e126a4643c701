#pragma once

#include "dsp/engine/TWProc.h"
#include "foundation/TWSymbol.h"

// A container output published under an alias: the container's output of number index maps onto
// output procIndex of proc. When the container resamples, proc is the resampler in between and
// namedProc / namedIndex are the proc and output the description names; otherwise both pairs are
// the same.
class TWPublishedOutput
{
public:
    TWPublishedOutput(const TWProcPtr& p, int pIndex, int containerIndex);

    TWSymbol alias; // set by the container right after construction
    int index;      // 1-based among the container's published outputs
    TWProcPtr proc; // the proc the container reads
    int procIndex;  // its output index
    TWProcPtr namedProc;
    int namedIndex;
};
