/*
 * Keeps one process-wide map from proc class key to creator function and builds procs from it.
 * Registrations fill the map during static initialisation. create() looks a key up, calls its
 * creator and hands the new proc its context. getKeys() and dump() list the keys in map order, and
 * declareName() and declareNames() fill a class's name maps for the registration templates.
 */
#include "dsp/engine/TWProcFactory.h"

#include "foundation/TWDiagnosticLog.h"
#include "foundation/TWModuleObjects.h"

#include <cstring>
#include <new>

TWProcFactory& TWProcFactory::theFactory()
{
    // Function-local static made on the first call, so a registration from any source file finds
    // the factory whatever the static initialisation order.
    static TWProcFactory* factory = TWModuleObjects::keep(new TWProcFactory());
    return *factory;
}

void TWProcFactory::registerFn(TWSymbol key, TWProcCreator creator) { registry[key] = creator; }

TWProcPtr TWProcFactory::create(TWSymbol key, TWDSPContext* context)
{
    auto it = registry.find(key);
    if (it == registry.end())
    {
        TWDiagnosticPrint() << "TWProcFactory::create: class " << key << " not found!!";
        return nullptr;
    }
    TWProcPtr proc;
    try
    {
        proc = it->second();
    }
    catch (const std::bad_alloc&)
    {
        // Proc operations report failures as codes, never as exceptions: the caller turns null into
        // newProcErr.
        TWDiagnosticPrint() << "TWProcFactory::create: class " << key << " could not be allocated!!";
        return nullptr;
    }
    // A creator that returns null gives null with no message, and setContext is skipped.
    if (proc)
        proc->setContext(context);
    return proc;
}

std::vector<TWSymbol> TWProcFactory::getKeys() const
{
    std::vector<TWSymbol> keys;
    keys.reserve(registry.size());
    for (const auto& entry : registry)
        keys.push_back(entry.first);
    return keys;
}

void TWProcFactory::dump() const
{
    TWDiagnosticPrint() << "---------------------------------------\n";
    TWDiagnosticPrint() << "TWProc registry: " << registry.size() << " members\n";
    for (const auto& entry : registry)
        TWDiagnosticPrint() << entry.first << "\n";
}

void declareName(TWClassNameMap& map, std::atomic<bool>& variable, const char* name)
{
    // Order matters: {"x", "*"} adds x at index 1 and ends variable, while {"*", "x"} ends fixed,
    // because x clears the mark that "*" set.
    if (std::strcmp(name, "*") == 0)
    {
        variable.store(true, std::memory_order_relaxed);
        return;
    }
    variable.store(false, std::memory_order_relaxed);
    map.addIndexedName(TWSymbol(name));
}

void declareNames(TWClassNameMap& map, std::atomic<bool>& variable, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        declareName(map, variable, name);
}
