// JUCE's VST 2.4 wrapper, compiled here rather than on its own, so that both entry points it exports
// (VSTPluginMain and main) make their effect through the block slicer, which stands in front of the
// effect and of the host before either sees the other.
//
// The wrapper defines `pluginEntryPoint (Vst2::audioMasterCallback audioMaster)`, and each entry point
// returns `pluginEntryPoint (audioMaster)`. The macro tells the two apart by the first token of its
// argument: the definition becomes juceEntryPoint, and the calls go to frontedEntryPoint, which calls it.
// Should JUCE's text change, this stops compiling rather than leaving the slicer out (the static_assert
// below, or an undeclared TW_ENTRY_ name).

#include "module/TWModuleLifetime.h"
#include "plugin/TWVstBlockSlicer.h"

#include <type_traits>

namespace Vst2
{
struct AEffect;
}

template <typename Host>
Vst2::AEffect* frontedEntryPoint(Host host);

#define pluginEntryPoint(argument) TW_ENTRY_##argument)
#define TW_ENTRY_Vst2 juceEntryPoint(Vst2
#define TW_ENTRY_audioMaster frontedEntryPoint(audioMaster
#include <juce_audio_plugin_client/juce_audio_plugin_client_VST2.cpp>
#undef pluginEntryPoint
#undef TW_ENTRY_Vst2
#undef TW_ENTRY_audioMaster

static_assert(std::is_same_v<decltype(&juceEntryPoint), Vst2::AEffect* (*)(Vst2::audioMasterCallback)>,
              "JUCE's entry point was not renamed: the slicer would be left out");

// JUCE's Vst2::AEffect and the slicer's AEffect are one structure from the same interface header, seen
// in two namespaces; so are their host callbacks.
template <typename Host>
Vst2::AEffect* frontedEntryPoint(Host host)
{
    if (!TWModuleLifetime::canMakeEffects())
        return nullptr;
    const TWVstBlockSlicer::EntryPoint juceEntry = [](TWVstBlockSlicer::HostCallback callback)
    {
        return reinterpret_cast<::AEffect*>(
            juceEntryPoint(reinterpret_cast<Vst2::audioMasterCallback>(callback)));
    };
    return reinterpret_cast<Vst2::AEffect*>(
        TWVstBlockSlicer::makeEffect(reinterpret_cast<TWVstBlockSlicer::HostCallback>(host), juceEntry));
}
