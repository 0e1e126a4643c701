#include "dsp/engine/TWPublishedInput.h"

// Both pairs start equal, as in a container that does not resample.
TWPublishedInput::TWPublishedInput(const TWProcPtr& p, int pIndex, int containerIndex)
    : index(containerIndex), proc(p), procIndex(pIndex), namedProc(p), namedIndex(pIndex)
{
}
