/*
 * Stores the four endpoint values exactly as given, with no checks.
 */
#include "dsp/engine/TWPipe.h"

TWPipe::TWPipe(const TWProcPtr& src, int output, const TWProcPtr& dest, int input)
    : source(src), outputIndex(output), destination(dest), inputIndex(input)
{
}
