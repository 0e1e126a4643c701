// A host as Audacity loads effects: dlopen with RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND, from a program that
// writes to std::cout itself (so the program, not the C++ runtime, holds the std::cout that gets
// constructed). It takes one effect of the module through open, resume, processing, hostile states, save,
// bypass, suspend and close, announcing each step on std::cout, and exits 0 when every step went as a host
// expects; the test that runs it reads what both wrote.
//
//     tw_deep_bind_host <module>

#include "tests/support/HostileStates.h"

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <iostream>
#include <vector>

namespace
{
VstIntPtr host(AEffect*, int opcode, int, VstIntPtr, void*, float)
{
    switch (opcode)
    {
    case audioMasterVersion:
        return kVstVersion;
    case audioMasterGetSampleRate:
        return 44100;
    case audioMasterGetBlockSize:
        return 512;
    default:
        return 0;
    }
}

VstIntPtr dispatch(AEffect* effect, int opcode, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f)
{
    return effect->dispatcher(effect, opcode, 0, value, ptr, opt);
}

constexpr int setBypass = 44; // not numbered in fst.h

// Runs blocks of an impulse; the summed energy of what came out.
double process(AEffect* effect, int blocks)
{
    constexpr int frames = 512;
    std::vector<float> inL(frames), inR(frames), outL(frames), outR(frames);
    double energy = 0.0;
    for (int b = 0; b < blocks; ++b)
    {
        std::fill(inL.begin(), inL.end(), 0.0f);
        std::fill(inR.begin(), inR.end(), 0.0f);
        if (b == 0)
            inL[0] = inR[0] = 1.0f;
        float* ins[2] = {inL.data(), inR.data()};
        float* outs[2] = {outL.data(), outR.data()};
        effect->processReplacing(effect, ins, outs, frames);
        for (int i = 0; i < frames; ++i)
            energy += double(outL[(size_t)i]) * outL[(size_t)i] + double(outR[(size_t)i]) * outR[(size_t)i];
    }
    return energy;
}

int fail(const char* what)
{
    std::cout << "host: FAILED: " << what << std::endl;
    return 1;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return fail("usage: tw_deep_bind_host <module>");

    std::cout << "host: load" << std::endl;
    void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
    if (module == nullptr)
        return fail(dlerror());
    auto* entry = reinterpret_cast<AEffect* (*)(audioMasterCallback)>(dlsym(module, "VSTPluginMain"));
    if (entry == nullptr)
        return fail("no VSTPluginMain");
    AEffect* effect = entry(host);
    if (effect == nullptr || effect->magic != kEffectMagic)
        return fail("no effect");

    std::cout << "host: open" << std::endl;
    dispatch(effect, effOpen);
    for (int p = 0; p < effect->numParams; ++p)
        effect->setParameter(effect, p, 0.5f);
    dispatch(effect, effSetSampleRate, 0, nullptr, 44100.0f);
    dispatch(effect, effSetBlockSize, 512);

    std::cout << "host: resume" << std::endl;
    dispatch(effect, effMainsChanged, 1);

    std::cout << "host: process" << std::endl;
    const double energy = process(effect, 20);
    if (!(std::isfinite(energy) && energy > 0.0))
        return fail("no sound");

    std::cout << "host: hostile states" << std::endl;
    for (const auto& hostile : twtest::hostileStates())
    {
        juce::MemoryBlock chunk = twtest::wrapStateText(hostile.text);
        dispatch(effect, effSetChunk, (VstIntPtr)chunk.getSize(), chunk.getData());
    }

    std::cout << "host: save" << std::endl;
    void* saved = nullptr;
    const VstIntPtr size = dispatch(effect, effGetChunk, 0, &saved);
    if (size <= 0 || saved == nullptr)
        return fail("no chunk");

    std::cout << "host: bypass" << std::endl;
    dispatch(effect, setBypass, 1);
    process(effect, 2);
    dispatch(effect, setBypass, 0);
    if (!std::isfinite(process(effect, 2)))
        return fail("bad sound after the bypass");

    std::cout << "host: suspend" << std::endl;
    dispatch(effect, effMainsChanged, 0);

    std::cout << "host: close" << std::endl;
    dispatch(effect, effClose);
    dlclose(module);

    std::cout << "host: done" << std::endl;
    return 0;
}
