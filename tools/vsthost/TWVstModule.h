#pragma once

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <memory>
#include <string>

namespace twvst
{
// A loaded VST 2.4 plug-in module (the shared object). Keeps the library loaded while any effect made from it
// lives.
class TWVstModule
{
public:
    // Loads the module (a path, or a library name without a '/', as dlopen takes it) and finds its entry
    // point (VSTPluginMain, else main; or only the one named); on failure returns null and sets a one-line
    // error.
    static std::shared_ptr<TWVstModule> load(const std::string& path, std::string& error,
                                             const char* entryName = nullptr);
    ~TWVstModule();

    using EntryPoint = AEffect* (*)(audioMasterCallback);
    EntryPoint entryPoint() const { return entry; }
    const std::string& path() const { return modulePath; }

private:
    TWVstModule() = default;
    void* handle = nullptr;
    EntryPoint entry = nullptr;
    std::string modulePath;
};
} // namespace twvst
