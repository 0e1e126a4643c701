#include "dsp/engine/TWPublishedOutput.h"

// Both pairs start equal, as in a container that does not resample.
TWPublishedOutput::TWPublishedOutput(const TWProcPtr& p, int pIndex, int containerIndex)
    : index(containerIndex), proc(p), procIndex(pIndex), namedProc(p), namedIndex(pIndex)
{
}
