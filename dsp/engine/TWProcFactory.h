#pragma once

#include "dsp/engine/TWProc.h"
#include "dsp/engine/TWProcInfo.h"
#include "foundation/TWSymbol.h"

#include <initializer_list>
#include <map>
#include <memory>
#include <vector>

class TWDSPContext;

// Makes a new proc of one class, held by a shared pointer.
using TWProcCreator = TWProcPtr (*)();

// The single registry from proc class key to creator. Procs are only ever created through it.
class TWProcFactory
{
public:
    // The factory, created on first call (also when that is a registration during static
    // initialisation) and kept as long as the code (TWModuleObjects).
    static TWProcFactory& theFactory();

    // registry[key] := creator; a second registration of a key replaces the first.
    void registerFn(TWSymbol key, TWProcCreator creator);
    // A new proc of the key's class with the given context; null (with a message) for an unknown key.
    TWProcPtr create(TWSymbol key, TWDSPContext* context);
    bool isRegistered(TWSymbol key) const { return registry.count(key) != 0; }
    // Every registered key, in registry order.
    std::vector<TWSymbol> getKeys() const;
    void dump() const;

private:
    TWProcFactory() = default;
    std::map<TWSymbol, TWProcCreator> registry;
};

// The creator of class T: a new T held by a shared pointer.
template <class T>
TWProcPtr twCreateProc()
{
    return TWProcPtr(new T());
}

// Enter names into one of a class's name maps, in order: "*" marks a variable count; any other name
// clears that mark and takes the next index (entries before + 1).
void declareName(TWClassNameMap& map, std::atomic<bool>& variable, const char* name);
void declareNames(TWClassNameMap& map, std::atomic<bool>& variable, std::initializer_list<const char*> names);

// Registers proc class T under a key, with the ordered names of its params, inputs and outputs: one
// static object per class, in the class's own .cpp. A name's 1-based position in its list is its index;
// the list {"*"} declares a variable count; an empty list declares nothing.
//
//     const TWProcRegistration<TWProcAllpass> registration("allpass", {"time", "gain"}, {"in"}, {"out"});
template <class T>
class TWProcRegistration
{
public:
    using Names = std::initializer_list<const char*>;

    explicit TWProcRegistration(const char* key)
    {
        const TWSymbol k(key);
        TWProcFactory::theFactory().registerFn(k, &twCreateProc<T>);
        TWProcInfo<T>::classInfo().className = k;
    }

    TWProcRegistration(const char* key, Names params, Names inputs, Names outputs) : TWProcRegistration(key)
    {
        TWProcClassInfo& info = TWProcInfo<T>::classInfo();
        declareNames(info.paramMap, info.variableParams, params);
        declareNames(info.inputMap, info.variableInputs, inputs);
        declareNames(info.outputMap, info.variableOutputs, outputs);
    }
};

// One declared name of class T, made after T's registration (the alternative to the name lists).
template <class T>
struct TWProcParamDecl
{
    explicit TWProcParamDecl(const char* name)
    {
        TWProcClassInfo& info = TWProcInfo<T>::classInfo();
        declareName(info.paramMap, info.variableParams, name);
    }
};

template <class T>
struct TWProcInputDecl
{
    explicit TWProcInputDecl(const char* name)
    {
        TWProcClassInfo& info = TWProcInfo<T>::classInfo();
        declareName(info.inputMap, info.variableInputs, name);
    }
};

template <class T>
struct TWProcOutputDecl
{
    explicit TWProcOutputDecl(const char* name)
    {
        TWProcClassInfo& info = TWProcInfo<T>::classInfo();
        declareName(info.outputMap, info.variableOutputs, name);
    }
};
