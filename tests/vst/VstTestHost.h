#pragma once

// What the tests of the built module share: the module, loaded once per test program, and a bare host for
// effects made straight through its entry point.

#include "TWVstPlugin.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace twvsttest
{
inline const std::shared_ptr<twvst::TWVstModule>& theModule()
{
    static const std::shared_ptr<twvst::TWVstModule> module = []
    {
        std::string error;
        auto m = twvst::TWVstModule::load(TW_VST_MODULE_PATH, error);
        EXPECT_NE(m, nullptr) << error;
        return m;
    }();
    return module;
}

// An effect made and opened through the headless host.
inline std::unique_ptr<twvst::TWVstPlugin> makePlugin()
{
    std::string error;
    auto plugin = twvst::TWVstPlugin::create(theModule(), error);
    EXPECT_NE(plugin, nullptr) << error;
    return plugin;
}

// A host that answers what JUCE's wrapper needs to make an effect, and its own rate and block size.
inline VstIntPtr bareHost(AEffect*, int opcode, int, VstIntPtr, void*, float)
{
    switch (opcode)
    {
    case audioMasterVersion:
        return kVstVersion;
    case audioMasterGetSampleRate:
        return 48000;
    case audioMasterGetBlockSize:
        return 512;
    default:
        return 0;
    }
}

inline VstIntPtr dispatch(AEffect* effect, int opcode, VstIntPtr value = 0, void* ptr = nullptr,
                          float opt = 0.0f)
{
    return effect->dispatcher(effect, opcode, 0, value, ptr, opt);
}

// An effect made straight through the module's entry point for the host, opened, its parameters halfway
// (so that it sounds) and resumed for the block size; null if none was made.
inline AEffect* makeRunningEffect(audioMasterCallback host, int blockSize)
{
    AEffect* effect = theModule()->entryPoint()(host);
    if (effect == nullptr)
        return nullptr;
    dispatch(effect, effOpen);
    for (int p = 0; p < effect->numParams; ++p)
        effect->setParameter(effect, p, 0.5f);
    dispatch(effect, effSetBlockSize, blockSize);
    dispatch(effect, effMainsChanged, 1);
    return effect;
}
} // namespace twvsttest
