/*
 * Loads a VST 2 plug-in shared object with dlopen and looks up its entry point. It returns a
 * shared object that holds the handle, the entry point and the path. The destructor calls dlclose,
 * so the library stays loaded for as long as any shared owner lives.
 */
#include "TWVstModule.h"

#include "TWEscapedText.h"

#include <dlfcn.h>

namespace twvst
{
std::shared_ptr<TWVstModule> TWVstModule::load(const std::string& path, std::string& error,
                                               const char* entryName)
{
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        const char* why = dlerror();
        error = "cannot load module " + shown(path) + ": " +
                (why != nullptr ? escapedText(why) : "unknown reason");
        return nullptr;
    }
    // When a name is given, only that symbol is tried. The fallback to main applies only when no
    // name is given.
    auto entry =
        reinterpret_cast<EntryPoint>(dlsym(handle, entryName != nullptr ? entryName : "VSTPluginMain"));
    if (entry == nullptr && entryName == nullptr)
        entry = reinterpret_cast<EntryPoint>(dlsym(handle, "main"));
    if (entry == nullptr)
    {
        dlclose(handle);
        error = "module " + shown(path) + " has no VST entry point (VSTPluginMain or main)";
        return nullptr;
    }
    std::shared_ptr<TWVstModule> module(new TWVstModule());
    module->handle = handle;
    module->entry = entry;
    module->modulePath = path;
    return module;
}

TWVstModule::~TWVstModule()
{
    if (handle != nullptr)
        dlclose(handle);
}
} // namespace twvst
