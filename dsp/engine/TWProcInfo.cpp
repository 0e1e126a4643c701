#include "dsp/engine/TWProcInfo.h"

void TWProcClassInfo::setParam(SymbolMappedArray& store, TWSymbol name, float value)
{
    // Known names never take the map's lock.
    if (variableParams.load(std::memory_order_relaxed) && paramMap.indexOf(name) == 0)
        paramMap.addIfMissing(name);
    store[name].store(value, std::memory_order_relaxed);
}

float TWProcClassInfo::getParam(SymbolMappedArray& store, TWSymbol name)
{
    if (variableParams.load(std::memory_order_relaxed) && paramMap.indexOf(name) == 0)
    {
        // A name first met by a read is stored as 0 (unless another thread added it meanwhile).
        bool added = false;
        paramMap.addIfMissing(name, &added);
        if (added)
            store[name].store(0.0f, std::memory_order_relaxed);
    }
    return store[name].load(std::memory_order_relaxed);
}
