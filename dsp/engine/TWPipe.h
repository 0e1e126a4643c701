#pragma once

#include "dsp/engine/TWProc.h"

// A connection between two procs of a container: output outputIndex of source feeds input
// inputIndex of destination (both 1-based). Compiling joins pipes to inputs.
class TWPipe
{
public:
    TWPipe(const TWProcPtr& src, int output, const TWProcPtr& dest, int input);

    TWProcPtr source;
    int outputIndex;
    TWProcPtr destination;
    int inputIndex;
};
