#pragma once

#include "dsp/engine/SymbolMappedArray.h"
#include "dsp/engine/TWClassNameMap.h"
#include "foundation/TWModuleObjects.h"
#include "foundation/TWSymbol.h"

#include <atomic>
#include <cstdint>

// The part of a proc class's info that belongs to the class: made on first use (so a registration
// in any source file finds it during static initialisation) and never destroyed.
struct TWProcClassInfo
{
    TWClassNameMap paramMap;
    TWClassNameMap inputMap;
    TWClassNameMap outputMap;
    std::atomic<bool> variableParams{false};
    std::atomic<bool> variableInputs{false};
    std::atomic<bool> variableOutputs{false};
    TWSymbol className; // the registration key; set at static initialisation only

    // The param access of every TWProcInfo<T>: a class with variable params adds a new name first
    // (a read of a new name then stores 0 in its slot).
    void setParam(SymbolMappedArray& store, TWSymbol name, float value);
    float getParam(SymbolMappedArray& store, TWSymbol name);
};

// How procs and containers see a proc's class and params.
class TWProcInfoBase
{
public:
    virtual ~TWProcInfoBase() = default;
    virtual void setParam(TWSymbol name, float value) = 0;
    virtual float getParam(TWSymbol name) = 0;
    virtual const TWProcNameMap& getClassParamMap() const = 0;
    virtual const TWProcNameMap& getClassInputMap() const = 0;
    virtual const TWProcNameMap& getClassOutputMap() const = 0;
    virtual bool hasVariableParams() const = 0;
    virtual bool hasVariableInputs() const = 0;
    virtual bool hasVariableOutputs() const = 0;
    virtual TWSymbol getClassName() const = 0;
};

// The info of proc class T: T's class part (static, filled by T's registration) and this proc's
// param store. Every proc class embeds one and returns it from procInfo().
template <class T>
class TWProcInfo : public TWProcInfoBase
{
public:
    TWProcInfo() : params(&classInfo().paramMap) {}

    void setParam(TWSymbol name, float value) override { classInfo().setParam(params, name, value); }
    float getParam(TWSymbol name) override { return classInfo().getParam(params, name); }
    const TWProcNameMap& getClassParamMap() const override { return classInfo().paramMap.get(); }
    const TWProcNameMap& getClassInputMap() const override { return classInfo().inputMap.get(); }
    const TWProcNameMap& getClassOutputMap() const override { return classInfo().outputMap.get(); }
    bool hasVariableParams() const override
    {
        return classInfo().variableParams.load(std::memory_order_relaxed);
    }
    bool hasVariableInputs() const override
    {
        return classInfo().variableInputs.load(std::memory_order_relaxed);
    }
    bool hasVariableOutputs() const override
    {
        return classInfo().variableOutputs.load(std::memory_order_relaxed);
    }
    TWSymbol getClassName() const override { return classInfo().className; }

    SymbolMappedArray& getParamStore() { return params; }

    // The class part, reachable without an instance (registration, tests).
    static TWProcClassInfo& classInfo()
    {
        static TWProcClassInfo* info = TWModuleObjects::keep(new TWProcClassInfo());
        return *info;
    }

private:
    SymbolMappedArray params;
};
